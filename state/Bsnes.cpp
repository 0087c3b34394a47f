/*
 * Unpacks and repacks bsnes states, either as a lone .bst or as an entry of a ZIP archive. The
 * archive functions pick an entry, extract it and hand its bytes to the .bst functions, so both
 * forms share one header check and one coding. Encoding needs the original bytes as well as the
 * new state, because the preview, and for archives the other entries, are carried over from there.
 * Damaged or unsuitable input ends in EStateFormat.
 */
#include "state/Bsnes.h"

#include "state/Formats.h"
#include "state/Rle.h"
#include "state/StoredZip.h"

namespace SaveState::Bsnes {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t BstSignature = 0x5A220000;
constexpr std::size_t BstHeaderSize = 12;
// The state is coded in bytes, runs of 4 and more.
constexpr std::size_t StateUnit = 1;
constexpr std::size_t StateMinRun = 4;

// The caller must have checked that four bytes exist at this offset. Each byte is widened before
// its shift, so the top one cannot run into a sign bit.
std::uint32_t Le32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Both members are views into the buffer given to SplitBst, which must outlive them.
struct BstParts {
    Bytes state;
    Bytes preview;
};

BstParts SplitBst(Bytes raw)
{
    if (raw.size() < BstHeaderSize || Le32(raw, 0) != BstSignature)
        throw EStateFormat("bsnes state header cut short");
    // Held in 64 bits so that the sum below cannot wrap: two lengths of 0x80000000 would add up to
    // 0 in 32 bits. The exact match then guarantees that both subspans lie inside raw.
    const std::uint64_t stateLength = Le32(raw, 4);
    const std::uint64_t previewLength = Le32(raw, 8);
    if (BstHeaderSize + stateLength + previewLength != raw.size())
        throw EStateFormat("bsnes state lengths do not match the file");
    return {raw.subspan(BstHeaderSize, stateLength), raw.subspan(BstHeaderSize + stateLength)};
}

bool IsBstName(const std::string& name)
{
    // The test is case-sensitive, and a name that is nothing but ".bst" does not count.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".bst") == 0;
}

// The chosen entry's index among all entries.
std::size_t ChooseEntry(const std::vector<StoredZip::Entry>& entries, const std::optional<std::string>& name)
{
    // The loop does not stop at a match, so the last one wins, also among entries of the same
    // name. With "Quick/Slot 1.bst" before "Quick/Undo.bst" and no name given, index 1 is chosen.
    // A given name need not end in ".bst".
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (name ? entries[i].name == *name : IsBstName(entries[i].name))
            chosen = i;
    if (!chosen)
        throw EStateFormat(name ? "no such state in the bsnes archive" : "bsnes archive without a state");
    return *chosen;
}

}  // namespace

bool IsBst(std::span<const std::uint8_t> raw)
{
    return raw.size() >= 4 && Le32(raw, 0) == BstSignature;
}

std::vector<std::uint8_t> DecodeBst(std::span<const std::uint8_t> raw)
{
    return Rle::Decode(SplitBst(raw).state, StateUnit, StateMinRun, MaxDecodedSize);
}

std::vector<std::uint8_t> EncodeBst(std::span<const std::uint8_t> state, std::span<const std::uint8_t> originalRaw)
{
    // Splitting the original first rejects a damaged one before any coding is done.
    const BstParts original = SplitBst(originalRaw);
    const std::vector<std::uint8_t> coded = Rle::Encode(state, StateUnit, StateMinRun);
    // Checked before the size is narrowed to the header's 32-bit field.
    if (coded.size() > MaxFileSize)
        throw EStateFormat("state too large");
    std::vector<std::uint8_t> out;
    out.reserve(BstHeaderSize + coded.size() + original.preview.size());
    PutLe32(out, BstSignature);
    // The order and meaning of these words must match what SplitBst reads. The first length is
    // that of the newly coded state; the preview's length is unchanged.
    PutLe32(out, static_cast<std::uint32_t>(coded.size()));
    PutLe32(out, static_cast<std::uint32_t>(original.preview.size()));
    out.insert(out.end(), coded.begin(), coded.end());
    out.insert(out.end(), original.preview.begin(), original.preview.end());
    return out;
}

bool IsZip(std::span<const std::uint8_t> raw)
{
    // An archive with no entries starts with a different record, so it gives false here.
    return raw.size() >= 4 && Le32(raw, 0) == 0x04034B50;
}

std::vector<std::string> BszEntries(std::span<const std::uint8_t> raw)
{
    std::vector<std::string> names;
    for (const StoredZip::Entry& entry : StoredZip::ReadEntries(raw))
        if (IsBstName(entry.name))
            names.push_back(entry.name);
    if (names.empty())
        throw EStateFormat("bsnes archive without a state");
    return names;
}

std::vector<std::uint8_t> DecodeBsz(std::span<const std::uint8_t> raw, const std::optional<std::string>& entry)
{
    const std::vector<StoredZip::Entry> entries = StoredZip::ReadEntries(raw);
    // A named entry that is no .bst gets this far, and is then turned down by the signature check
    // in DecodeBst.
    const std::vector<std::uint8_t> bst = StoredZip::Extract(raw, entries[ChooseEntry(entries, entry)], MaxFileSize);
    return DecodeBst(bst);
}

std::vector<std::uint8_t> EncodeBsz(std::span<const std::uint8_t> state, std::span<const std::uint8_t> originalRaw,
                                    const std::optional<std::string>& entry)
{
    const std::vector<StoredZip::Entry> entries = StoredZip::ReadEntries(originalRaw);
    const std::size_t index = ChooseEntry(entries, entry);
    // The old entry is unpacked only for its preview, which EncodeBst copies. The index counts all
    // entries, not just the .bst ones, as Replace is given the whole archive.
    const std::vector<std::uint8_t> bst = StoredZip::Extract(originalRaw, entries[index], MaxFileSize);
    return StoredZip::Replace(originalRaw, index, EncodeBst(state, bst));
}

}  // namespace SaveState::Bsnes
