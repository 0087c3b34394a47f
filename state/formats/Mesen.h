#pragma once

// Mesen 2's .mss states: "MSS", the emulator's version (u32), the file
// format (u32: 4, or 3 with a 40-byte SHA-1 text after it), the console
// (u32, 0 = SNES), the screenshot (its byte size, width, height, scale,
// the compressed length and the zlib data), the ROM's file name (u32
// length, the name), then a flag byte: 1 when the body is a zlib stream
// (u32 unpacked size, u32 packed size, the stream, level 1), 0 when the
// body follows plain. The body is a list of entries: a NUL-terminated key
// (a dotted path), a u32 size, the data. All numbers little-endian.
//
// The decoded form Kestrove works on is the file with the body unpacked:
// the same header, the flag 0, the entries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace SaveState::Mesen {

// True when raw is an SNES state whose body is packed.
bool IsPacked(std::span<const std::uint8_t> raw);

// The decoded form. Throws EStateFormat for a damaged header or stream,
// sizes that disagree, bytes after the stream, or a body above limit.
std::vector<std::uint8_t> Decode(std::span<const std::uint8_t> raw, std::size_t limit);

// decoded packed again (level 1), with decoded's header and screenshot as
// they are. Throws EStateFormat when decoded is not a decoded state.
std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> decoded);

// Where an entry's data lies in the decoded state.
struct Entry {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The entry named key in a state whose body is plain; std::nullopt when the
// state is damaged or has no such entry, or more than one.
std::optional<Entry> FindEntry(std::span<const std::uint8_t> plain, std::string_view key);

}  // namespace SaveState::Mesen
