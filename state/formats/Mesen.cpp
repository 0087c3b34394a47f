#include "state/formats/Mesen.h"

#include <cstring>
#include <string_view>

#include "state/Formats.h"
#include "state/formats/Bytes.h"
#include "state/formats/Zlib.h"

namespace SaveState::Mesen {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t OldFormat = 3;
constexpr std::uint32_t Format = 4;
constexpr std::size_t OldHashSize = 40;
constexpr std::uint32_t SnesConsole = 0;
// The level Mesen 2 packs its body with, as a zlib stream (compress2).
constexpr int BodyLevel = 1;
constexpr int ZlibStream = 15;

using Detail::Le32;
using Detail::PutLe32;
using Detail::SetLe32;

// Reads the header field by field; the offset of the flag byte, or
// std::nullopt where a field runs past the end or holds what no SNES state
// of a known format holds.
std::optional<std::size_t> FlagOffset(Bytes raw)
{
    std::size_t at = 0;
    const auto take = [&](std::size_t length) {
        if (length > raw.size() - at)
            return false;
        at += length;
        return true;
    };
    const auto word = [&](std::uint32_t& value) {
        if (!take(4))
            return false;
        value = Le32(raw, at - 4);
        return true;
    };
    std::uint32_t version = 0, format = 0, console = 0, unused = 0, screenshotLength = 0, nameLength = 0;
    if (raw.size() < 3 || std::memcmp(raw.data(), "MSS", 3) != 0)
        return std::nullopt;
    at = 3;
    if (!word(version) || !word(format) || (format != OldFormat && format != Format))
        return std::nullopt;
    if (format == OldFormat && !take(OldHashSize))
        return std::nullopt;
    if (!word(console) || console != SnesConsole)
        return std::nullopt;
    // Screenshot: byte size, width, height, scale, compressed length, data.
    for (int i = 0; i < 4; ++i)
        if (!word(unused))
            return std::nullopt;
    if (!word(screenshotLength) || !take(screenshotLength))
        return std::nullopt;
    if (!word(nameLength) || !take(nameLength) || at == raw.size())
        return std::nullopt;
    return at;
}

}  // namespace

bool IsPacked(std::span<const std::uint8_t> raw)
{
    const std::optional<std::size_t> flag = FlagOffset(raw);
    return flag && raw[*flag] == 1;
}

std::vector<std::uint8_t> Decode(std::span<const std::uint8_t> raw, std::size_t limit)
{
    const std::optional<std::size_t> flag = FlagOffset(raw);
    if (!flag || raw[*flag] != 1 || raw.size() - *flag < 9)
        throw EStateFormat("Mesen state header damaged");
    const std::size_t unpacked = Le32(raw, *flag + 1);
    const std::size_t packed = Le32(raw, *flag + 5);
    const std::size_t body = *flag + 9;
    if (unpacked > limit)
        throw EStateFormat("decoded state too large");
    if (packed != raw.size() - body)
        throw EStateFormat("Mesen body's length does not match the file");

    std::vector<std::uint8_t> out(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(*flag));
    out.push_back(0);
    out.resize(out.size() + unpacked);
    // The body is a zlib stream (header, deflate, Adler-32).
    const Detail::FillResult result =
        Detail::Inflater(ZlibStream)
            .Fill(raw.subspan(body, packed), std::span<std::uint8_t>(out).subspan(*flag + 1, unpacked));
    if (result != Detail::FillResult::Whole)
        throw EStateFormat(result == Detail::FillResult::SizesDiffer ? "Mesen body's sizes do not match its stream"
                                                                     : "corrupt or short Mesen body");
    return out;
}

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> decoded)
{
    const std::optional<std::size_t> flag = FlagOffset(decoded);
    if (!flag || decoded[*flag] != 0)
        throw EStateFormat("not a decoded Mesen state");
    const Bytes body = decoded.subspan(*flag + 1);
    if (body.size() > MaxDecodedSize)
        throw EStateFormat("state too large");
    std::vector<std::uint8_t> out(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(*flag));
    out.push_back(1);
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    PutLe32(out, 0);  // the packed size, once known
    const std::size_t start = out.size();
    Detail::Deflater(ZlibStream, BodyLevel).Append(body, out, body.size());
    SetLe32(out, start - 4, static_cast<std::uint32_t>(out.size() - start));
    return out;
}

std::optional<Entry> FindEntry(std::span<const std::uint8_t> plain, std::string_view key)
{
    const std::optional<std::size_t> flag = FlagOffset(plain);
    if (!flag || plain[*flag] != 0)
        return std::nullopt;
    // Every entry is walked, so that a body cut short after the one looked
    // for is refused too.
    std::optional<Entry> found;
    std::size_t at = *flag + 1;
    if (at == plain.size())
        return std::nullopt;
    while (at < plain.size()) {
        std::size_t end = at;
        while (end < plain.size() && plain[end] != 0) {
            // Mesen 2 takes keys of printable ASCII only.
            if (plain[end] <= ' ' || plain[end] >= 127)
                return std::nullopt;
            ++end;
        }
        if (end == at || plain.size() - end < 5)
            return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(plain.data() + at), end - at);
        const std::size_t length = Le32(plain, end + 1);
        const std::size_t data = end + 5;
        if (length > plain.size() - data)
            return std::nullopt;
        if (name == key) {
            if (found)
                return std::nullopt;
            found = Entry{data, length};
        }
        at = data + length;
    }
    return found;
}

}  // namespace SaveState::Mesen

// Mesen 2 (Core/Shared/SaveStateManager.cpp, Utilities/Serializer.cpp): a
// packed body is a coding around the state (Encode packs it again at level
// 1, header and screenshot as they were); the state itself, packed or not,
// keeps the work RAM in its entry "memoryManager.workRam"
// (Core/SNES/SnesMemoryManager.cpp) and the cartridge's battery RAM in
// "cart.saveRam" (Core/SNES/BaseCartridge.cpp, its whole size; absent for a
// cartridge without any), found by key.
namespace SaveState::Detail {

namespace {

class MesenCodec final : public Codec {
public:
    Compression compression() const override { return Compression::Mesen; }
    bool Detect(ByteSpan raw) const override { return Mesen::IsPacked(raw); }

    ByteVector Decode(ByteSpan raw, std::size_t, std::size_t limit) const override { return Mesen::Decode(raw, limit); }

    ByteVector Encode(ByteSpan, std::size_t, ByteSpan decoded) const override { return Mesen::Encode(decoded); }
};

class MesenContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Mesen; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "MSS"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        const std::optional<Mesen::Entry> ram = Mesen::FindEntry(content, "memoryManager.workRam");
        if (!ram || ram->length != WorkRamSize)
            return std::nullopt;
        RamLocation location{Emulator::Mesen, ram->offset, WorkRamSize};
        if (const std::optional<Mesen::Entry> battery = Mesen::FindEntry(content, "cart.saveRam")) {
            location.batteryOffset = battery->offset;
            location.batteryLength = battery->length;
        }
        return location;
    }
};

}  // namespace

const Codec& MesenPacked()
{
    static const MesenCodec codec;
    return codec;
}

const Container& Mesen()
{
    static const MesenContainer container;
    return container;
}

}  // namespace SaveState::Detail
