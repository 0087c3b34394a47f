#pragma once

// The ZIP archives bsnes keeps its states in (.bsz): read every entry,
// and write the archive again with one entry's content replaced. bsnes
// writes its entries stored (method 0) and reads deflated ones too; an
// entry keeps the method it had. Every other byte of the archive (the
// other entries' headers and data, their times, the comment) is kept as
// it was, in the same order; only the replaced entry's CRC and sizes and
// the offsets after it change.
//
// Not taken: ZIP64, archives split over disks, encrypted entries, entries
// with a data descriptor, methods other than 0 and 8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace SaveState::StoredZip {

struct Entry {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    // Offsets in the archive: the local header, the entry's data, the
    // central directory record.
    std::size_t localOffset = 0;
    std::size_t dataOffset = 0;
    std::size_t centralOffset = 0;
};

// The entries in the central directory's order. Throws EStateFormat for
// anything damaged or not taken: no end record, records past the end,
// local and central headers that disagree, overlapping entries.
std::vector<Entry> ReadEntries(std::span<const std::uint8_t> archive);

// One entry's content: stored bytes as they are, deflated ones inflated
// (at most maxSize bytes). The CRC is checked. Throws EStateFormat.
std::vector<std::uint8_t> Extract(std::span<const std::uint8_t> archive, const Entry& entry, std::size_t maxSize);

// The archive with entry index's content replaced by content (stored, or
// deflated again when it was deflated). Throws EStateFormat for an index
// out of range or sizes above 32 bits.
std::vector<std::uint8_t> Replace(std::span<const std::uint8_t> archive, std::size_t index,
                                  std::span<const std::uint8_t> content);

}  // namespace SaveState::StoredZip
