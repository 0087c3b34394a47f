/*
 * Parses ZIP archives held in memory, extracts one entry's content and rebuilds an archive around
 * a new content. ReadEntries finds the end record, walks the central directory and checks each
 * record against its local header, so the offsets it returns lie inside the archive. Extract
 * relies on those offsets without checking them again: its Entry must come from ReadEntries on the
 * same bytes. Replace parses the archive itself, splices the new data in, then patches CRC, sizes
 * and offsets in the copy. No state is kept between calls.
 */
#include "state/formats/StoredZip.h"

#include <algorithm>
#include <array>
#include <limits>

#include "state/Formats.h"
#include "state/formats/Bytes.h"
#include "state/formats/Zlib.h"

namespace SaveState::StoredZip {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t LocalSignature = 0x04034B50;
constexpr std::uint32_t CentralSignature = 0x02014B50;
constexpr std::uint32_t EndSignature = 0x06054B50;
// The fixed parts only: names, extra fields and comments follow them, with lengths stated in the
// record.
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t CentralHeaderSize = 46;
constexpr std::size_t EndRecordSize = 22;
// General purpose flags: encrypted (bit 0), data descriptor (bit 3).
constexpr std::uint16_t EncryptedFlag = 0x0001;
constexpr std::uint16_t DescriptorFlag = 0x0008;
constexpr std::uint16_t Stored = 0;
constexpr std::uint16_t Deflated = 8;

using Detail::Fits;
using Detail::Le16;
using Detail::Le32;
using Detail::SetLe32;

// Where the record starts (at) is also where the central directory has to stop.
struct EndRecord {
    std::size_t at;
    std::uint16_t entries;
    std::uint32_t directorySize;
    std::uint32_t directoryOffset;
};

// The end record: searched backwards, as a comment of up to 64 KiB may
// follow it; the comment must reach exactly to the end.
EndRecord FindEnd(Bytes archive)
{
    if (archive.size() < EndRecordSize)
        throw EStateFormat("ZIP end record missing");
    // The clamp keeps the subtraction from wrapping: 100 bytes give 100 - 100 = 0, 70,000 bytes
    // give 70,000 - 65,557 = 4,443.
    const std::size_t lowest = archive.size() - std::min(archive.size(), EndRecordSize + 0xFFFF);
    // Starts one past the last candidate because the test decrements: for 100 bytes the body sees
    // 78 down to 0, lowest included, and the unsigned index is never used after wrapping.
    for (std::size_t at = archive.size() - EndRecordSize + 1; at-- > lowest;) {
        if (Le32(archive, at) != EndSignature || at + EndRecordSize + Le16(archive, at + 20) != archive.size())
            continue;
        // Both disk numbers must be 0, and the entries on this disk must be as many as in the
        // whole archive.
        if (Le16(archive, at + 4) != 0 || Le16(archive, at + 6) != 0 || Le16(archive, at + 8) != Le16(archive, at + 10))
            throw EStateFormat("ZIP archive split over disks");
        return {at, Le16(archive, at + 10), Le32(archive, at + 12), Le32(archive, at + 16)};
    }
    throw EStateFormat("ZIP end record missing");
}

// A ZIP entry's deflated data: raw deflate, no zlib or gzip header.
constexpr int RawDeflate = -15;

// Fill reports Whole only when the stream ends with the input used up and the buffer full, so a
// wrong size is refused like corrupt data. The buffer is allocated at the stated size first, so
// the caller has to bound size.
std::vector<std::uint8_t> Inflate(Bytes packed, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    if (Detail::Inflater(RawDeflate).Fill(packed, out) != Detail::FillResult::Whole)
        throw EStateFormat("corrupt deflated ZIP entry");
    return out;
}

}  // namespace

std::vector<Entry> ReadEntries(std::span<const std::uint8_t> archive)
{
    const EndRecord end = FindEnd(archive);
    // The directory must end exactly where the end record starts: at 500 with offset 400 needs
    // size 100. The first comparison keeps the subtraction from wrapping.
    if (end.directoryOffset > end.at || end.directorySize != end.at - end.directoryOffset)
        throw EStateFormat("ZIP central directory out of place");
    std::vector<Entry> entries;
    std::size_t at = end.directoryOffset;
    for (std::size_t i = 0; i < end.entries; ++i) {
        // The fixed part is checked before its fields are read; the whole record can be checked
        // only once its three lengths are known.
        if (!Fits(end.at, at, CentralHeaderSize) || Le32(archive, at) != CentralSignature)
            throw EStateFormat("ZIP central record damaged");
        Entry entry;
        const std::uint16_t flags = Le16(archive, at + 8);
        entry.method = Le16(archive, at + 10);
        entry.crc = Le32(archive, at + 16);
        entry.packedSize = Le32(archive, at + 20);
        entry.size = Le32(archive, at + 24);
        const std::size_t nameLength = Le16(archive, at + 28);
        // A 9-byte name with no extra field and no comment makes 46 + 9 = 55 bytes.
        const std::size_t recordLength =
            CentralHeaderSize + nameLength + Le16(archive, at + 30) + Le16(archive, at + 32);
        entry.localOffset = Le32(archive, at + 42);
        entry.centralOffset = at;
        if (!Fits(end.at, at, recordLength))
            throw EStateFormat("ZIP central record damaged");
        if ((flags & (EncryptedFlag | DescriptorFlag)) != 0 || (entry.method != Stored && entry.method != Deflated))
            throw EStateFormat("ZIP entry of a kind not taken");
        // Extract bounds size but copies packedSize bytes when stored, so the two must be equal
        // for its limit to hold.
        if (entry.method == Stored && entry.packedSize != entry.size)
            throw EStateFormat("stored ZIP entry with two sizes");
        entry.name.assign(reinterpret_cast<const char*>(archive.data() + at + CentralHeaderSize), nameLength);

        // The local header must agree with the central record.
        const std::size_t local = entry.localOffset;
        // The order matters: the range check comes before any read, and the name lengths are
        // compared before the names.
        if (!Fits(end.directoryOffset, local, LocalHeaderSize + nameLength) || Le32(archive, local) != LocalSignature ||
            Le16(archive, local + 6) != flags || Le16(archive, local + 8) != entry.method ||
            Le32(archive, local + 14) != entry.crc || Le32(archive, local + 18) != entry.packedSize ||
            Le32(archive, local + 22) != entry.size || Le16(archive, local + 26) != nameLength ||
            !std::equal(archive.begin() + static_cast<std::ptrdiff_t>(local + LocalHeaderSize),
                        archive.begin() + static_cast<std::ptrdiff_t>(local + LocalHeaderSize + nameLength),
                        archive.begin() + static_cast<std::ptrdiff_t>(at + CentralHeaderSize)))
            throw EStateFormat("ZIP local header damaged");
        // The extra field's length is read from the local header, as it may differ from the
        // central one. A header at 0 with a 9-byte name and no extra field puts the data at 39.
        entry.dataOffset = local + LocalHeaderSize + nameLength + Le16(archive, local + 28);
        if (!Fits(end.directoryOffset, entry.dataOffset, entry.packedSize))
            throw EStateFormat("ZIP entry past its archive");
        entries.push_back(std::move(entry));
        at += recordLength;
    }
    // The entry count and the directory's size must agree, with no bytes left between the last
    // record and the end record.
    if (at != end.at)
        throw EStateFormat("ZIP central directory damaged");

    // No two entries share bytes.
    std::vector<const Entry*> byOffset;
    for (const Entry& entry : entries)
        byOffset.push_back(&entry);
    // Pointers are sorted so that entries keeps the directory's order, which Replace's index
    // counts in. Comparing neighbours is then enough, and two records sharing one local header
    // fail too, as the data starts at least 30 bytes after it.
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i - 1]->dataOffset + byOffset[i - 1]->packedSize > byOffset[i]->localOffset)
            throw EStateFormat("ZIP entries overlap");
    return entries;
}

std::vector<std::uint8_t> Extract(std::span<const std::uint8_t> archive, const Entry& entry, std::size_t maxSize)
{
    // Checked before anything is allocated, since size is only the archive's claim.
    if (entry.size > maxSize)
        throw EStateFormat("decoded state too large");
    const Bytes packed = archive.subspan(entry.dataOffset, entry.packedSize);
    std::vector<std::uint8_t> content =
        entry.method == Stored ? std::vector<std::uint8_t>(packed.begin(), packed.end()) : Inflate(packed, entry.size);
    if (Detail::Crc32(content) != entry.crc)
        throw EStateFormat("ZIP entry's CRC does not match");
    return content;
}

std::vector<std::uint8_t> Replace(std::span<const std::uint8_t> archive, std::size_t index,
                                  std::span<const std::uint8_t> content)
{
    const std::vector<Entry> entries = ReadEntries(archive);
    if (index >= entries.size())
        throw EStateFormat("no such ZIP entry");
    const Entry& chosen = entries[index];
    // The old packed size serves as the guess for the compressor's first buffer; it does not limit
    // the result.
    const std::vector<std::uint8_t> packed = chosen.method == Stored
                                                 ? std::vector<std::uint8_t>(content.begin(), content.end())
                                                 : Detail::Deflate(content, RawDeflate, chosen.packedSize);
    constexpr std::size_t Max32 = std::numeric_limits<std::uint32_t>::max();
    // Sizes and offsets are written as 32 bits, and the greatest value is itself refused because
    // ZIP64 uses it as a marker. The sum still counts the old data, so it bounds the new archive's
    // length and every moved offset.
    if (content.size() >= Max32 || packed.size() >= Max32 || archive.size() + packed.size() >= Max32)
        throw EStateFormat("ZIP archive too large");
    const std::uint32_t crc = Detail::Crc32(content);

    // The bytes before the chosen entry's data stay; its data changes
    // length, so every offset past it moves by the difference.
    const std::size_t oldEnd = chosen.dataOffset + chosen.packedSize;
    // With data at 39 and 100 bytes replaced by 120, offset 139 becomes 159 and offset 0 stays.
    // Subtracting first cannot wrap, as such an offset is at least packedSize.
    const auto moved = [&](std::size_t offset) {
        return offset >= oldEnd ? offset - chosen.packedSize + packed.size() : offset;
    };
    std::vector<std::uint8_t> out;
    out.reserve(archive.size() - chosen.packedSize + packed.size());
    out.insert(out.end(), archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(chosen.dataOffset));
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), archive.begin() + static_cast<std::ptrdiff_t>(oldEnd), archive.end());

    // The local header lies before its data, so its offset needs no moving.
    SetLe32(out, chosen.localOffset + 14, crc);
    SetLe32(out, chosen.localOffset + 18, static_cast<std::uint32_t>(packed.size()));
    SetLe32(out, chosen.localOffset + 22, static_cast<std::uint32_t>(content.size()));
    // Every record is patched, since the directory's order need not be the order of the data. The
    // directory lies after all data, so the records themselves always move.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t central = moved(entries[i].centralOffset);
        SetLe32(out, central + 42, static_cast<std::uint32_t>(moved(entries[i].localOffset)));
        if (i == index) {
            SetLe32(out, central + 16, crc);
            SetLe32(out, central + 20, static_cast<std::uint32_t>(packed.size()));
            SetLe32(out, central + 24, static_cast<std::uint32_t>(content.size()));
        }
    }
    // The directory's size and entry count stay valid because no record changes length; only its
    // offset is rewritten.
    const EndRecord end = FindEnd(archive);
    SetLe32(out, moved(end.at) + 16, static_cast<std::uint32_t>(moved(end.directoryOffset)));
    return out;
}

}  // namespace SaveState::StoredZip
