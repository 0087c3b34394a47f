#include "state/Formats.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "state/SaveStateLayout.h"

namespace SaveState {

namespace {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- bytes

std::uint32_t Le32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint64_t Le64(Bytes b, std::size_t at)
{
    return static_cast<std::uint64_t>(Le32(b, at)) | static_cast<std::uint64_t>(Le32(b, at + 4)) << 32;
}

std::uint32_t Be32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutLe64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// True when b holds text at offset at.
bool HasAt(Bytes b, std::size_t at, std::string_view text)
{
    return at <= b.size() && b.size() - at >= text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// True when [at, at + length) lies inside a buffer of size bytes.
bool Fits(std::size_t size, std::size_t at, std::uint64_t length)
{
    return at <= size && length <= size - at;
}

// ---------------------------------------------------------------- zlib

constexpr std::array<std::uint8_t, 2> GzipMagic{0x1F, 0x8B};
constexpr std::string_view RzipMagic{"#RZIPv\x01#", 8};
constexpr std::size_t RzipHeaderSize = 20;
// RetroArch's default chunk (libretro-common/streams/rzip_stream.c).
constexpr std::uint32_t RzipDefaultChunk = 131072;
// The level Snes9x, Mednafen (gzwrite) and RetroArch's RZIP write with.
constexpr int DeflateLevel = 6;

// One inflate stream, ended on every way out.
class Inflater {
public:
    // windowBits as for inflateInit2: 15 + 16 gzip, 15 zlib.
    explicit Inflater(int windowBits)
    {
        if (inflateInit2(&stream_, windowBits) != Z_OK)
            throw EStateFormat("cannot start the decompressor");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Reset()
    {
        if (inflateReset(&stream_) != Z_OK)
            throw EStateFormat("cannot restart the decompressor");
    }

    // Decodes one stream from input, appending to out. At most limit bytes
    // are appended: more is refused as too large (tooLarge) before it is
    // kept. Returns how many input bytes the stream used; the stream must
    // end inside input.
    std::size_t Decode(Bytes input, std::vector<std::uint8_t>& out, std::size_t limit, const char* tooLarge)
    {
        std::array<std::uint8_t, 64 * 1024> buffer;
        const std::size_t startSize = out.size();
        std::size_t offered = 0;  // input handed to zlib so far
        stream_.avail_in = 0;
        for (;;) {
            if (stream_.avail_in == 0 && offered < input.size()) {
                const std::size_t piece = std::min<std::size_t>(input.size() - offered, 1u << 30);
                stream_.next_in = const_cast<Bytef*>(input.data() + offered);
                stream_.avail_in = static_cast<uInt>(piece);
                offered += piece;
            }
            stream_.next_out = buffer.data();
            stream_.avail_out = static_cast<uInt>(buffer.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = buffer.size() - stream_.avail_out;
            if (produced > limit - (out.size() - startSize))
                throw EStateFormat(tooLarge);
            out.insert(out.end(), buffer.data(), buffer.data() + produced);
            if (result == Z_STREAM_END)
                return offered - stream_.avail_in;
            // With room for output, no progress means the input ran out.
            if (result == Z_BUF_ERROR)
                throw EStateFormat("compressed data ends early");
            if (result != Z_OK)
                throw EStateFormat("corrupt compressed data");
        }
    }

private:
    z_stream stream_{};
};

// Deflate's greatest expansion (zlib's "1032:1"): no stream of n bytes
// decodes to more than n times this.
constexpr std::size_t MaxInflateRatio = 1032;

// Room for what a stream of these bytes may decode to, as far as the
// stream's own claim goes (gzip's trailer, RZIP's header) but never beyond
// what the bytes could expand to nor MaxDecodedSize: reserved, so that the
// decoded state is not copied from buffer to growing buffer.
std::size_t DecodedCapacity(std::uint64_t claimed, std::size_t compressedSize)
{
    const std::uint64_t possible = static_cast<std::uint64_t>(compressedSize) * MaxInflateRatio;
    return static_cast<std::size_t>(std::min<std::uint64_t>({claimed, possible, MaxDecodedSize}));
}

// expected: about what the result will be (the original file's share for
// these bytes). The output starts a little above it and grows only if
// needed: deflateBound, the worst case, is the whole input and more, and
// zeroing that much in fresh pages for a state that compresses many times
// over costs a save more than its file's whole replacement.
std::vector<std::uint8_t> Deflate(Bytes input, int windowBits, std::size_t expected)
{
    z_stream stream{};
    if (deflateInit2(&stream, DeflateLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EStateFormat("cannot start the compressor");
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(input.size()));
    std::vector<std::uint8_t> out(std::min(bound, expected + expected / 8 + 4096));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::size_t written = 0;
    int result;
    for (;;) {
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(out.size() - written);
        result = deflate(&stream, Z_FINISH);
        written = out.size() - stream.avail_out;
        // Z_OK (or Z_BUF_ERROR) with the output full: more room, and go on.
        if (result == Z_STREAM_END || stream.avail_out != 0 || out.size() >= bound)
            break;
        out.resize(std::min(bound, out.size() * 2));
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw EStateFormat("compression failed");
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> DecodeGzip(Bytes raw)
{
    std::vector<std::uint8_t> out;
    // The last member's trailer ends with its decoded length (modulo 2^32):
    // the whole state's, when there is one member.
    if (raw.size() >= 4)
        out.reserve(DecodedCapacity(Le32(raw, raw.size() - 4), raw.size()));
    Inflater inflater(15 + 16);
    std::size_t at = 0;
    // gzread, which Snes9x and Mednafen read their states with, reads
    // members one after the other: a file of several members is one state.
    // Anything else after a member is refused.
    for (;;) {
        at += inflater.Decode(raw.subspan(at), out, MaxDecodedSize - out.size(), "decoded state too large");
        if (at == raw.size())
            return out;
        if (raw.size() - at < GzipMagic.size() || raw[at] != GzipMagic[0] || raw[at + 1] != GzipMagic[1])
            throw EStateFormat("data after the end of the gzip stream");
        inflater.Reset();
    }
}

struct RzipHeader {
    std::uint32_t chunkSize;
    std::uint64_t totalSize;
};

RzipHeader ReadRzipHeader(Bytes raw)
{
    if (raw.size() < RzipHeaderSize || !HasAt(raw, 0, RzipMagic))
        throw EStateFormat("RZIP header cut short");
    const RzipHeader header{Le32(raw, 8), Le64(raw, 12)};
    if (header.chunkSize == 0 || header.totalSize == 0)
        throw EStateFormat("RZIP header with a size of zero");
    return header;
}

std::vector<std::uint8_t> DecodeRzip(Bytes raw)
{
    const RzipHeader header = ReadRzipHeader(raw);
    // The total is only a claim: it refuses a bomb early, and room is
    // reserved for it only as far as the chunks could expand; the chunks
    // are decoded and counted.
    if (header.totalSize > MaxDecodedSize)
        throw EStateFormat("decoded state too large");
    std::vector<std::uint8_t> out;
    out.reserve(DecodedCapacity(header.totalSize, raw.size()));
    Inflater inflater(15);
    std::size_t at = RzipHeaderSize;
    while (out.size() < header.totalSize) {
        if (raw.size() - at < 4)
            throw EStateFormat("RZIP chunk header cut short");
        const std::uint32_t length = Le32(raw, at);
        at += 4;
        if (length == 0 || length > raw.size() - at)
            throw EStateFormat("RZIP chunk length past the end");
        const std::size_t before = out.size();
        const std::size_t limit = std::min<std::uint64_t>(header.chunkSize, header.totalSize - before);
        const std::size_t used = inflater.Decode(raw.subspan(at, length), out, limit, "RZIP chunk larger than stated");
        if (used != length)
            throw EStateFormat("data after the end of an RZIP chunk");
        if (out.size() == before)
            throw EStateFormat("empty RZIP chunk");
        at += length;
        inflater.Reset();
    }
    if (at != raw.size())
        throw EStateFormat("data after the last RZIP chunk");
    return out;
}

// expectedSize: the original file's, which an edit of a few bytes hardly
// changes.
std::vector<std::uint8_t> EncodeGzip(Bytes decoded, std::size_t expectedSize)
{
    return Deflate(decoded, 15 + 16, expectedSize);
}

std::vector<std::uint8_t> EncodeRzip(Bytes decoded, std::uint32_t chunkSize, std::size_t expectedSize)
{
    if (decoded.empty())
        throw EStateFormat("RZIP cannot hold an empty state");
    std::vector<std::uint8_t> out(RzipMagic.begin(), RzipMagic.end());
    out.reserve(expectedSize + expectedSize / 8 + 4096);
    PutLe32(out, chunkSize);
    PutLe64(out, decoded.size());
    for (std::size_t at = 0; at < decoded.size(); at += chunkSize) {
        const Bytes piece = decoded.subspan(at, std::min<std::size_t>(chunkSize, decoded.size() - at));
        // Each chunk about its share of the original file.
        const std::size_t expected =
            static_cast<std::size_t>(static_cast<double>(expectedSize) * piece.size() / decoded.size());
        const std::vector<std::uint8_t> chunk = Deflate(piece, 15, expected);
        PutLe32(out, static_cast<std::uint32_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// ---------------------------------------------------------------- containers

// Snes9x (snapshot.cpp): "#!s9xsnp:" and the version in four digits, a line
// feed, then blocks: a three-letter name, ':', the length in six digits
// (or, above 999,999, "--" and the length as 32 bits big-endian), ':', the
// data. Walks the blocks up to "RAM"; its offset in stream. The cartridge's
// battery RAM is the block "SRA" (the emulator's whole SRAM buffer, the
// cartridge's bytes first).
constexpr std::string_view Snes9xMagic = "#!s9xsnp:";
constexpr std::size_t Snes9xHeaderSize = 14;
constexpr std::size_t Snes9xBlockHeaderSize = 11;
constexpr int Snes9xNewestVersion = 12;

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

struct Found {
    std::size_t ram = 0;
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
};

std::optional<Found> Snes9xRam(Bytes stream)
{
    if (stream.size() < Snes9xHeaderSize || !HasAt(stream, 0, Snes9xMagic) || stream[13] != '\n')
        return std::nullopt;
    int version = 0;
    for (std::size_t i = 9; i < 13; ++i) {
        if (!IsDigit(stream[i]))
            return std::nullopt;
        version = version * 10 + (stream[i] - '0');
    }
    if (version < 1 || version > Snes9xNewestVersion)
        return std::nullopt;

    // Every block is walked to the end of the stream, so that a stream cut
    // short after its RAM block is refused too. What follows the last block
    // may only be zeros: a core's state buffer can be larger than its stream.
    std::optional<std::size_t> ram;
    Found battery;
    const auto found = [&ram, &battery]() -> std::optional<Found> {
        if (!ram)
            return std::nullopt;
        return Found{*ram, battery.batteryOffset, battery.batteryLength};
    };
    std::size_t at = Snes9xHeaderSize;
    const auto onlyZerosFrom = [&stream](std::size_t from) {
        return std::all_of(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end(),
                           [](std::uint8_t byte) { return byte == 0; });
    };
    while (at < stream.size()) {
        if (!Fits(stream.size(), at, Snes9xBlockHeaderSize))
            return onlyZerosFrom(at) ? found() : std::nullopt;
        const Bytes head = stream.subspan(at, Snes9xBlockHeaderSize);
        if (ram && head[0] == 0)
            return onlyZerosFrom(at) ? found() : std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            if (!(IsDigit(head[i]) || (head[i] >= 'A' && head[i] <= 'Z')))
                return std::nullopt;
        if (head[3] != ':' || head[10] != ':')
            return std::nullopt;
        std::uint32_t length = 0;
        if (head[4] == '-') {
            if (head[5] != '-')
                return std::nullopt;
            length = Be32(head, 6);
        } else {
            for (std::size_t i = 4; i < 10; ++i) {
                if (!IsDigit(head[i]))
                    return std::nullopt;
                length = length * 10 + (head[i] - '0');
            }
        }
        if (length == 0 || !Fits(stream.size(), at + Snes9xBlockHeaderSize, length))
            return std::nullopt;
        if (HasAt(head, 0, "RAM")) {
            if (length != WorkRamSize || ram)
                return std::nullopt;
            ram = at + Snes9xBlockHeaderSize;
        }
        if (HasAt(head, 0, "SRA"))
            battery = {0, at + Snes9xBlockHeaderSize, length};
        at += Snes9xBlockHeaderSize + length;
    }
    return found();
}

// bsnes-mercury (sfc/system/serialization.cpp): a 600-byte header, the
// signature "BST1", version 27, the ROM's SHA-256 in hex, a description and
// the profile, then the cartridge RAM and the rest at fixed sizes per
// profile. The core state's length tells the cartridge RAM's size; it
// follows the header.
constexpr std::size_t MercuryHeaderSize = 600;
constexpr std::uint32_t MercuryVersion = 27;
constexpr std::size_t MercuryHashAt = 8;
constexpr std::size_t MercuryProfileAt = 584;
constexpr std::size_t MercuryProfileSize = 16;
// Work RAM offset when the cartridge has no RAM.
constexpr std::size_t MercuryRamBase = 10915;

struct MercuryProfile {
    std::string_view name;
    std::size_t sizeWithoutSram;
};
constexpr std::array<MercuryProfile, 3> MercuryProfiles{{
    {"Accuracy", 289684},
    {"Balanced", 375848},
    {"Performance", 320941},
}};

bool IsHexDigit(std::uint8_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<Found> MercuryRam(Bytes core)
{
    if (core.size() < MercuryHeaderSize || !HasAt(core, 0, "BST1") || Le32(core, 4) != MercuryVersion)
        return std::nullopt;
    for (std::size_t i = MercuryHashAt; i < MercuryHashAt + 64; ++i)
        if (!IsHexDigit(core[i]))
            return std::nullopt;
    const Bytes profileField = core.subspan(MercuryProfileAt, MercuryProfileSize);
    const auto end = std::find(profileField.begin(), profileField.end(), std::uint8_t{0});
    if (end == profileField.end())
        return std::nullopt;
    const std::string_view profile(reinterpret_cast<const char*>(profileField.data()),
                                   static_cast<std::size_t>(end - profileField.begin()));
    for (const MercuryProfile& known : MercuryProfiles) {
        if (known.name != profile)
            continue;
        if (core.size() < known.sizeWithoutSram)
            return std::nullopt;
        const std::size_t sram = core.size() - known.sizeWithoutSram;
        if ((sram & (sram - 1)) != 0)  // 0 or a power of two
            return std::nullopt;
        const std::size_t ram = MercuryRamBase + sram;
        if (!Fits(core.size(), ram, WorkRamSize))
            return std::nullopt;
        return Found{ram, MercuryHeaderSize, sram};
    }
    return std::nullopt;
}

// A core state RetroArch saved: the Snes9x cores' stream or bsnes-mercury's.
std::optional<Found> CoreStateRam(Bytes core)
{
    if (HasAt(core, 0, Snes9xMagic))
        return Snes9xRam(core);
    return MercuryRam(core);
}

// RetroArch 1.9+ (tasks/task_save.c): "RASTATE", version 1, then blocks of
// a four-byte tag, the length as 32 bits little-endian and the data padded
// to 8 bytes; "MEM " holds the core's state, "END " closes.
std::optional<Found> RastateRam(Bytes content)
{
    if (content.size() < 8 || content[7] != 1)
        return std::nullopt;
    std::size_t at = 8;
    while (Fits(content.size(), at, 8)) {
        const std::uint32_t length = Le32(content, at + 4);
        const std::size_t data = at + 8;
        if (!Fits(content.size(), data, length))
            return std::nullopt;
        if (HasAt(content, at, "MEM ")) {
            const std::optional<Found> ram = CoreStateRam(content.subspan(data, length));
            if (!ram)
                return std::nullopt;
            return Found{data + ram->ram, data + ram->batteryOffset, ram->batteryLength};
        }
        if (HasAt(content, at, "END "))
            return std::nullopt;
        at = data + ((static_cast<std::size_t>(length) + 7) & ~std::size_t{7});
    }
    return std::nullopt;
}

// Mednafen (state.cpp): a 32-byte header ("MDFNSVST", time, version, the
// state's total length, the preview's width and height), the preview (3
// bytes a pixel), then sections of a 32-byte name and a 32-bit length, each
// holding variables: a name length byte, the name, a 32-bit length, data.
// All numbers little-endian.
constexpr std::size_t MednafenHeaderSize = 32;
constexpr std::size_t MednafenSectionHeaderSize = 36;
// bsnes v0.059 (Mednafen's "snes" core) starts its own state with 524 bytes
// (signature, version, CRC32, description) before the work RAM. The
// cartridge RAM follows the work RAM, the video RAM, OAM, CG RAM and the
// sound CPU's RAM, and the rest of the state after it has a fixed length.
constexpr std::size_t OmniCatRamAt = 524;
constexpr std::size_t OmniCatBatteryAt = 263724;
constexpr std::size_t OmniCatWithoutBattery = 299051;

// The variable name within section data; its data as an offset and length.
std::optional<std::pair<std::size_t, std::uint32_t>> MednafenVariable(Bytes section, std::string_view name)
{
    std::size_t at = 0;
    while (at < section.size()) {
        const std::size_t nameLength = section[at];
        if (!Fits(section.size(), at + 1, nameLength + 4))
            return std::nullopt;
        const std::string_view found(reinterpret_cast<const char*>(section.data() + at + 1), nameLength);
        const std::uint32_t length = Le32(section, at + 1 + nameLength);
        const std::size_t data = at + 1 + nameLength + 4;
        if (!Fits(section.size(), data, length))
            return std::nullopt;
        if (found == name)
            return std::make_pair(data, length);
        at = data + length;
    }
    return std::nullopt;
}

// snes_faust keeps the cartridge RAM in the section "CART", variable
// "&CartRAM[0]".
std::optional<Found> MednafenRam(Bytes content)
{
    if (content.size() < MednafenHeaderSize)
        return std::nullopt;
    const std::uint32_t version = Le32(content, 16);
    const std::uint32_t total = Le32(content, 20) & 0x7FFFFFFF;
    const std::uint64_t preview = std::uint64_t{Le32(content, 24)} * Le32(content, 28) * 3;
    if (version < 0x900 || total > content.size() || total < MednafenHeaderSize || preview > total - MednafenHeaderSize)
        return std::nullopt;
    const Bytes state = content.first(total);
    std::size_t at = MednafenHeaderSize + static_cast<std::size_t>(preview);
    // The work RAM, and the cartridge RAM when its section comes (after the
    // work RAM's, in the states snes_faust writes).
    std::optional<Found> ram;
    const auto withBattery = [&ram](std::size_t offset, std::size_t length) {
        ram->batteryOffset = offset;
        ram->batteryLength = length;
    };
    while (at < state.size()) {
        if (!Fits(state.size(), at, MednafenSectionHeaderSize))
            return ram;
        const Bytes nameField = state.subspan(at, 32);
        const auto nameEnd = std::find(nameField.begin(), nameField.end(), std::uint8_t{0});
        const std::string_view name(reinterpret_cast<const char*>(nameField.data()),
                                    static_cast<std::size_t>(nameEnd - nameField.begin()));
        const std::uint32_t length = Le32(state, at + 32);
        const std::size_t data = at + MednafenSectionHeaderSize;
        if (!Fits(state.size(), data, length))
            return ram;
        const Bytes section = state.subspan(data, length);
        if (name == "SNES" && !ram) {  // snes_faust
            const auto wram = MednafenVariable(section, "WRAM");
            if (!wram || wram->second != WorkRamSize)
                return std::nullopt;
            ram = Found{data + wram->first, 0, 0};
        }
        if (name == "CART" && ram) {  // snes_faust
            if (const auto battery = MednafenVariable(section, "&CartRAM[0]"))
                withBattery(data + battery->first, battery->second);
            return ram;
        }
        if (name == "DATA" && !ram) {  // snes: bsnes v0.059's own state
            const auto omniCat = MednafenVariable(section, "OmniCat");
            if (!omniCat || omniCat->second < OmniCatRamAt + WorkRamSize || !HasAt(section, omniCat->first, "BST1"))
                return std::nullopt;
            ram = Found{data + omniCat->first + OmniCatRamAt, 0, 0};
            if (omniCat->second >= OmniCatWithoutBattery)
                withBattery(data + omniCat->first + OmniCatBatteryAt, omniCat->second - OmniCatWithoutBattery);
            return ram;
        }
        at = data + length;
    }
    return ram;
}

}  // namespace

Compression DetectCompression(std::span<const std::uint8_t> raw)
{
    if (raw.size() >= GzipMagic.size() && raw[0] == GzipMagic[0] && raw[1] == GzipMagic[1])
        return Compression::Gzip;
    if (HasAt(raw, 0, RzipMagic))
        return Compression::Rzip;
    return Compression::None;
}

std::vector<std::uint8_t> Decompress(Compression compression, std::span<const std::uint8_t> raw)
{
    switch (compression) {
    case Compression::Gzip:
        return DecodeGzip(raw);
    case Compression::Rzip:
        return DecodeRzip(raw);
    case Compression::None:
        break;
    }
    if (raw.size() > MaxDecodedSize)
        throw EStateFormat("state too large");
    return {raw.begin(), raw.end()};
}

std::vector<std::uint8_t> Compress(Compression compression, std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> originalRaw)
{
    if (decoded.size() > MaxDecodedSize)
        throw EStateFormat("state too large");
    switch (compression) {
    case Compression::Gzip:
        return EncodeGzip(decoded, originalRaw.size());
    case Compression::Rzip:
        return EncodeRzip(decoded, ReadRzipHeader(originalRaw).chunkSize, originalRaw.size());
    case Compression::None:
        break;
    }
    return {decoded.begin(), decoded.end()};
}

std::optional<RamLocation> FindWorkRam(std::span<const std::uint8_t> decoded)
{
    const auto found = [](Emulator emulator, std::optional<Found> offset) -> std::optional<RamLocation> {
        if (!offset)
            return std::nullopt;
        return RamLocation{emulator, offset->ram, WorkRamSize, offset->batteryOffset, offset->batteryLength};
    };

    if (HasAt(decoded, 0, std::string_view(ZsnesSignature, ZsnesSignatureLength))) {
        if (decoded.size() < MinimumSize)
            return std::nullopt;
        return RamLocation{Emulator::Zsnes, ZsnesRamOffset,
                           std::min<std::size_t>(decoded.size() - ZsnesRamOffset, WorkRamSize)};
    }
    if (HasAt(decoded, 0, Snes9xMagic))
        return found(Emulator::Snes9x, Snes9xRam(decoded));
    if (HasAt(decoded, 0, "RASTATE"))
        return found(Emulator::RetroArch, RastateRam(decoded));
    if (HasAt(decoded, 0, "MDFNSVST"))
        return found(Emulator::Mednafen, MednafenRam(decoded));
    if (HasAt(decoded, 0, "BST1"))
        return found(Emulator::RetroArch, MercuryRam(decoded));
    return std::nullopt;
}

}  // namespace SaveState
