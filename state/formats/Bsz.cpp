// bsnes keeps the states of a game loaded from a file in one ZIP archive,
// <ROM name>.bsz (target-bsnes/program/states.cpp, nall/encode/zip.hpp):
// Quick/Slot 1.bst ... Quick/Slot 9.bst, Quick/Undo.bst, Quick/Redo.bst,
// Managed/<name>.bst, stored. bsnes writes an entry by writing the archive
// anew with that entry last, so the last .bst entry is the one written
// last: it is opened when nobody chooses. Its other entries (any name) are
// kept byte for byte, in their order.

#include "state/formats/Bytes.h"
#include "state/formats/StoredZip.h"

namespace SaveState::Detail {

namespace {

bool IsBstName(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".bst") == 0;
}

// Indexes of the .bst entries among all the archive's entries.
std::vector<std::size_t> BstEntries(const std::vector<StoredZip::Entry>& entries)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (IsBstName(entries[i].name))
            found.push_back(i);
    if (found.empty())
        throw EStateFormat("bsnes archive without a state");
    return found;
}

std::size_t Chosen(const std::vector<StoredZip::Entry>& entries, std::size_t entry)
{
    const std::vector<std::size_t> states = BstEntries(entries);
    if (entry >= states.size())
        throw EStateFormat("no such state in the bsnes archive");
    return states[entry];
}

class BszCodec final : public Codec {
public:
    Compression compression() const override { return Compression::Bsz; }
    bool Detect(ByteSpan raw) const override { return raw.size() >= 4 && Le32(raw, 0) == 0x04034B50; }

    std::vector<std::string> Entries(ByteSpan raw) const override
    {
        const std::vector<StoredZip::Entry> entries = StoredZip::ReadEntries(raw);
        std::vector<std::string> names;
        for (const std::size_t i : BstEntries(entries))
            names.push_back(entries[i].name);
        return names;
    }

    std::size_t DefaultEntry(ByteSpan raw) const override { return BstEntries(StoredZip::ReadEntries(raw)).size() - 1; }

    ByteVector Decode(ByteSpan raw, std::size_t entry, std::size_t limit) const override
    {
        const std::vector<StoredZip::Entry> entries = StoredZip::ReadEntries(raw);
        return StoredZip::Extract(raw, entries[Chosen(entries, entry)], std::min(limit, MaxFileSize));
    }

    ByteVector Encode(ByteSpan raw, std::size_t entry, ByteSpan decoded) const override
    {
        return StoredZip::Replace(raw, Chosen(StoredZip::ReadEntries(raw), entry), decoded);
    }
};

}  // namespace

const Codec& Bsz()
{
    static const BszCodec codec;
    return codec;
}

}  // namespace SaveState::Detail
