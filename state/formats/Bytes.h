#pragma once

// Little helpers the format files share for reading numbers and text out of
// bytes. Every read is in bounds: callers check with Fits first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "state/Formats.h"

namespace SaveState::Detail {

inline std::uint16_t Le16(ByteSpan b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t Le32(ByteSpan b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline std::uint64_t Le64(ByteSpan b, std::size_t at)
{
    return static_cast<std::uint64_t>(Le32(b, at)) | static_cast<std::uint64_t>(Le32(b, at + 4)) << 32;
}

inline std::uint32_t Be32(ByteSpan b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

inline void PutLe32(ByteVector& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutLe64(ByteVector& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A 32-bit little-endian value written over out[at, at + 4).
inline void SetLe32(ByteVector& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// True when b holds text at offset at.
inline bool HasAt(ByteSpan b, std::size_t at, std::string_view text)
{
    return at <= b.size() && b.size() - at >= text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// True when [at, at + length) lies inside a buffer of size bytes.
inline bool Fits(std::size_t size, std::size_t at, std::uint64_t length)
{
    return at <= size && length <= size - at;
}

inline bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

}  // namespace SaveState::Detail
