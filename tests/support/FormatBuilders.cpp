/*
 * Builds save-state files of several emulators around a given RAM image and takes containers of
 * such files apart again. A builder appends the fields of its format to a byte vector in file
 * order, fills the parts that do not matter with a pattern fixed by length and seed, and patches
 * the total length in last where the header holds one. The container functions (gzip, RZIP, ZIP,
 * .bst) wrap bytes made this way. Their counterparts unwrap them and throw where lengths, sizes or
 * checksums disagree. Nothing is kept between calls.
 */
#include "tests/support/FormatBuilders.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <span>
#include <stdexcept>

#ifdef KESTROVE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace FormatBuilders {

namespace {

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

void AppendText(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

void AppendLe32(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A little-endian 32-bit value over out[at, at + 4).
void PutLe32(Bytes& out, std::size_t at, std::uint32_t value)
{
    // at() turns a place past the end into an exception: the four bytes have to exist already, as
    // a placeholder.
    for (int i = 0; i < 4; ++i)
        out.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendLe64(Bytes& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One complete deflate stream of content; windowBits as for deflateInit2.
Bytes DeflateWhole(const std::uint8_t* data, std::size_t size, int level, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The bound is asked for after deflateInit2, so it counts the chosen wrapper too, and a buffer
    // of that size lets one call with Z_FINISH complete the stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

// Inflates the one whole stream at the start of in into out; the bytes it
// used and made. A stream that is damaged, ends past in or does not fit out
// is refused.
struct Inflated {
    std::size_t used, made;
};
// With Z_FINISH, a stream that makes more than out.size() bytes does not reach Z_STREAM_END and is
// refused. Bytes left over in the input are no error here; the callers compare used with the
// length they expected.
Inflated InflateInto(std::span<const std::uint8_t> in, int windowBits, std::span<std::uint8_t> out)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const Inflated inflated{in.size() - stream.avail_in, out.size() - stream.avail_out};
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("damaged compressed data");
    return inflated;
}

// Inflates one stream from in[at...]; returns the bytes it used.
std::size_t InflateOne(const Bytes& in, std::size_t at, std::size_t length, int windowBits, Bytes& out)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    stream.next_in = const_cast<Bytef*>(in.data() + at);
    stream.avail_in = static_cast<uInt>(length);
    std::array<std::uint8_t, 65536> buffer;
    int result = Z_OK;
    // inflate answers Z_OK while it makes progress. When the input runs out before the stream's
    // end it returns Z_BUF_ERROR, so a cut stream leaves the loop and is refused instead of
    // spinning.
    while (result == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    // Less than length when other data follows the stream: Gunzip goes on there with the next
    // member, ZipEntries and MesenUnpacked refuse it.
    const std::size_t used = length - stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("damaged compressed data");
    return used;
}

}  // namespace

std::uint32_t ReadLe32(std::span<const std::uint8_t> in, std::size_t at)
{
    if (at + 4 > in.size())
        throw std::runtime_error("cut short");
    // Each byte is widened before its shift: as an int, a top byte of 0x80 or more shifted by 24
    // would not fit.
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// Without i >> 9 the pattern would repeat every 256 bytes, and an image read from a wrong offset
// could look right. With seed 0, byte 0 is 1 and byte 512 is 2, since 512 * 131 is a multiple of
// 256. 17 is odd, so two different seeds differ at every position.
Bytes TestRam(std::uint8_t seed)
{
    Bytes ram(WorkRamSize);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9) + seed * 17u + 1);
    return ram;
}

// Works like TestRam with other factors. Seed 1 begins with 101 + 0x40 = 0xA5. The builders give
// the parts of one file different seeds, which makes a swap of two parts of equal length visible.
Bytes Filler(std::size_t length, std::uint8_t seed)
{
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(i * 29 + (i >> 11) + seed * 101u + 0x40);
    return out;
}

// ------------------------------------------------------------ compression

Bytes Gzip(std::span<const std::uint8_t> content, int level)
{
    // 15 is zlib's largest window, 32 KB; adding 16 asks for the gzip header and trailer instead
    // of zlib's own.
    return DeflateWhole(content.data(), content.size(), level, 15 + 16);
}

Bytes GzipTwoMembers(const Bytes& content, std::size_t splitAt)
{
    // Has to come before content.size() - splitAt, which would wrap round to a huge length. A
    // split at 0 or at the end is allowed and makes one member empty.
    if (splitAt > content.size())
        throw std::invalid_argument("split past the end");
    Bytes out = DeflateWhole(content.data(), splitAt, 6, 15 + 16);
    Append(out, DeflateWhole(content.data() + splitAt, content.size() - splitAt, 6, 15 + 16));
    return out;
}

namespace {

// RetroArch's RZIP framing, for either version: the magic, the chunk size,
// the total size, then per chunk of chunkSize content bytes (the last may be
// shorter) its coded length and the chunk as code makes it.
template <typename Code>
Bytes RzipFraming(std::string_view magic, std::span<const std::uint8_t> content, std::uint32_t chunkSize, Code code)
{
    // A chunk size of 0 would never move the loop on.
    if (chunkSize == 0 || content.empty())
        throw std::invalid_argument("RZIP needs a chunk size and content");
    Bytes out;
    // Magic, chunk size and total take 8 + 4 + 8 = 20 bytes, which is where the readers below look
    // for the first chunk.
    AppendText(out, magic);
    AppendLe32(out, chunkSize);
    AppendLe64(out, content.size());
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        // 300 content bytes in chunks of 128 make 128, 128 and 44. The length written before a
        // chunk is that of its coded bytes, not this one.
        const std::size_t length = std::min<std::size_t>(chunkSize, content.size() - at);
        const Bytes chunk = code(content.data() + at, length);
        AppendLe32(out, static_cast<std::uint32_t>(chunk.size()));
        Append(out, chunk);
    }
    return out;
}

}  // namespace

Bytes Rzip(std::span<const std::uint8_t> content, std::uint32_t chunkSize)
{
    return RzipFraming(std::string_view("#RZIPv\x01#", 8), content, chunkSize,
                       [](const std::uint8_t* data, std::size_t length) { return DeflateWhole(data, length, 6, 15); });
}

Bytes Gunzip(const Bytes& file)
{
    Bytes out;
    std::size_t at = 0;
    // A gzip file may be several members in a row, whose contents are joined. Whatever follows a
    // member is taken for another one, so stray bytes are refused as damaged; an empty file gives
    // an empty result.
    while (at < file.size())
        at += InflateOne(file, at, file.size() - at, 15 + 16, out);
    return out;
}

Bytes Unrzip(const Bytes& file)
{
    Bytes out(RzipSize(file));
    UnrzipInto(file, out);
    return out;
}

std::uint32_t GzipMemberSize(std::span<const std::uint8_t> member)
{
    // 18 is a 10-byte header and an 8-byte trailer. The trailer ends with the unpacked size modulo
    // 2^32, so for a file of two members this gives the size of the second alone.
    if (member.size() < 18)
        throw std::runtime_error("no gzip member");
    return ReadLe32(member, member.size() - 4);
}

void GunzipInto(std::span<const std::uint8_t> member, std::span<std::uint8_t> out)
{
    // out has to have exactly the size of the content: too small fails in InflateInto, too large
    // in the last check. A second member counts as data after the first.
    const Inflated inflated = InflateInto(member, 15 + 16, out);
    if (inflated.used != member.size())
        throw std::runtime_error("data after the gzip member");
    if (inflated.made != out.size())
        throw std::runtime_error("gzip member of another size");
}

std::uint64_t RzipSize(std::span<const std::uint8_t> file)
{
    if (file.size() < 20 ||
        std::string_view(reinterpret_cast<const char*>(file.data()), 8) != std::string_view("#RZIPv\x01#", 8))
        throw std::runtime_error("no RZIP header");
    return ReadLe32(file, 12) | static_cast<std::uint64_t>(ReadLe32(file, 16)) << 32;
}

void UnrzipInto(std::span<const std::uint8_t> file, std::span<std::uint8_t> out)
{
    if (RzipSize(file) != out.size())
        throw std::runtime_error("total size differs");
    std::size_t at = 20, done = 0;
    while (at < file.size()) {
        const std::uint32_t length = ReadLe32(file, at);
        at += 4;
        // Written as a subtraction, since at + length could overflow where size_t has 32 bits;
        // ReadLe32 has already made sure that at is not past the end.
        if (length > file.size() - at)
            throw std::runtime_error("chunk past the end");
        // Each chunk gets only the room still free in out, so one that would pass the total fails
        // here; too few bytes are caught after the loop.
        const Inflated inflated = InflateInto(file.subspan(at, length), 15, out.subspan(done));
        if (inflated.used != length)
            throw std::runtime_error("chunk with data after its stream");
        done += inflated.made;
        at += length;
    }
    if (done != out.size())
        throw std::runtime_error("total size differs");
}

// Looks at neither the magic nor the version, so it serves both versions of the framing.
std::uint32_t RzipChunkSize(std::span<const std::uint8_t> file)
{
    return ReadLe32(file, 8);
}

// ------------------------------------------------------------ Snes9x

Bytes Snes9xHeader(int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "#!s9xsnp:%04d\n", version);
    Bytes out;
    AppendText(out, text);
    return out;
}

// Both forms of the head take 11 bytes. Up to 999999 the length is six decimal digits: the 83
// bytes of CTL start with "CTL:000083:". A larger one is written as "--" and four binary bytes,
// highest first: 1000000 becomes 00 0F 42 40.
Bytes Snes9xBlock(std::string_view name, const Bytes& data)
{
    if (name.size() != 3)
        throw std::invalid_argument("a block name has three letters");
    Bytes out;
    AppendText(out, name);
    if (data.size() <= 999999) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ":%06u:", static_cast<unsigned>(data.size()));
        AppendText(out, digits);
    } else {
        AppendText(out, ":--");
        const auto size = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(size >> shift));
        out.push_back(':');
    }
    Append(out, data);
    return out;
}

Bytes Snes9xStream(const Bytes& ram, int version)
{
    // This builder's own sizes for the blocks before the RAM; what matters is
    // that they differ between versions, as Snes9x's structures grow.
    const bool v12 = version >= 12;
    Bytes out = Snes9xHeader(version);
    const std::string_view rom = "Super Mario World (USA).sfc";
    Bytes name(rom.begin(), rom.end());
    name.push_back(0);
    Append(out, Snes9xBlock("NAM", name));
    Append(out, Snes9xBlock("CPU", Filler(v12 ? 50 : 42, 1)));
    Append(out, Snes9xBlock("REG", Filler(17, 2)));
    Append(out, Snes9xBlock("PPU", Filler(v12 ? 2206 : 2190, 3)));
    Append(out, Snes9xBlock("DMA", Filler(208, 4)));
    Append(out, Snes9xBlock("VRA", Filler(0x10000, 5)));
    // In version 12 the RAM's bytes begin at 68136, in version 11 at 68112, because the CPU block
    // is 8 and the PPU block 16 bytes shorter there. A reader has to follow the block lengths, as
    // no fixed offset fits both.
    Append(out, Snes9xBlock("RAM", ram));
    Append(out, Snes9xBlock("SRA", Bytes(0x20000, 0)));  // an empty battery RAM
    Append(out, Snes9xBlock("FIL", Filler(0x8000, 7)));
    Append(out, Snes9xBlock("SND", Filler(66560, 8)));
    Append(out, Snes9xBlock("CTL", Filler(83, 9)));
    Append(out, Snes9xBlock("TIM", Filler(v12 ? 60 : 56, 10)));
    return out;
}

Bytes Snes9xFile(const Bytes& ram, int version, bool gzip)
{
    const Bytes stream = Snes9xStream(ram, version);
    return gzip ? Gzip(stream) : stream;
}

// ------------------------------------------------------------ bsnes-mercury

namespace {

// sizeWithoutSram is the size of the whole state, header and work RAM included, for a cartridge
// without RAM.
struct ProfileFacts {
    std::string_view name;
    std::size_t sizeWithoutSram;
};

ProfileFacts Facts(MercuryProfile profile)
{
    switch (profile) {
    case MercuryProfile::Accuracy:
        return {"Accuracy", 289684};
    case MercuryProfile::Balanced:
        return {"Balanced", 375848};
    case MercuryProfile::Performance:
        return {"Performance", 320941};
    }
    throw std::invalid_argument("unknown profile");
}

}  // namespace

std::size_t MercuryStateSize(MercuryProfile profile, std::size_t sramSize)
{
    return Facts(profile).sizeWithoutSram + sramSize;
}

Bytes MercuryState(MercuryProfile profile, std::size_t sramSize, const Bytes& ram)
{
    const ProfileFacts facts = Facts(profile);
    Bytes out;
    AppendText(out, "BST1");
    AppendLe32(out, MercuryVersion);
    AppendText(out, "3f9ad5a1e0c9c2e3b6b1f5d02e7a4c8f1b0d9e6a2c7f4e1d8b5a3c0f9e6d2b71");
    out.resize(out.size() + 512, 0);  // description
    Bytes profileField(16, 0);
    std::copy(facts.name.begin(), facts.name.end(), profileField.begin());
    Append(out, profileField);
    Append(out, Bytes(sramSize, 0));  // cartridge RAM, empty
    // 600 + sramSize bytes are there by now, so adding sramSize back leaves
    // MercuryRamOffsetWithoutSram - 600 bytes of filler whatever the cartridge has. With much
    // cartridge RAM the subtraction passes zero on the way; unsigned arithmetic wraps, and the
    // addition brings it back.
    Append(out, Filler(MercuryRamOffsetWithoutSram - out.size() + sramSize, 12));  // system, CPU registers
    Append(out, ram);
    const std::size_t size = facts.sizeWithoutSram + sramSize;
    // Has to come before the subtraction below, which would wrap to a huge filler length.
    if (out.size() > size)
        throw std::invalid_argument("RAM too large for the state");
    Append(out, Filler(size - out.size(), 13));
    return out;
}

// ------------------------------------------------------------ RetroArch

Bytes RastateBlocks(const std::vector<std::pair<std::string, Bytes>>& blocks)
{
    Bytes out;
    AppendText(out, "RASTATE");
    out.push_back(1);
    for (const auto& [tag, data] : blocks) {
        if (tag.size() != 4)
            throw std::invalid_argument("a block tag has four characters");
        AppendText(out, tag);
        AppendLe32(out, static_cast<std::uint32_t>(data.size()));
        Append(out, data);
        // Rounds up to a multiple of 8, while the length field keeps the unpadded size. 5 data
        // bytes in the first block end at 8 + 8 + 5 = 21, and three zeros bring that to 24. The
        // 8-byte head is what lets padding counted from the file's start align the blocks.
        out.resize((out.size() + 7) & ~std::size_t{7}, 0);
    }
    AppendText(out, "END ");
    AppendLe32(out, 0);
    return out;
}

Bytes Rastate(const Bytes& coreState)
{
    return RastateBlocks({{"MEM ", coreState}});
}

Bytes RetroArchFile(const Bytes& coreState, bool rzip)
{
    const Bytes content = Rastate(coreState);
    return rzip ? Rzip(content) : content;
}

// ------------------------------------------------------------ Mednafen

Bytes MednafenState(const std::vector<MednafenSection>& sections, std::uint32_t previewWidth,
                    std::uint32_t previewHeight)
{
    Bytes out;
    AppendText(out, "MDFNSVST");
    AppendLe64(out, 1700000000);  // time of saving
    AppendLe32(out, 0x00102900);  // 1.29.0
    // A placeholder at offset 8 + 8 + 4 = 20, which PutLe32 fills once everything has been
    // appended. A field added in front of it would move that offset.
    AppendLe32(out, 0);  // total length, below
    AppendLe32(out, previewWidth);
    AppendLe32(out, previewHeight);
    // Widened first, so the product is made in size_t. 256 by 224 gives 172032 bytes, and the
    // first section then starts at 32 + 172032 = 172064.
    Append(out, Filler(std::size_t{previewWidth} * previewHeight * 3, 20));
    for (const MednafenSection& section : sections) {
        if (section.name.size() > 32)
            throw std::invalid_argument("section name too long");
        Bytes nameField(32, 0);
        std::copy(section.name.begin(), section.name.end(), nameField.begin());
        Append(out, nameField);
        // Gathered apart from out, because the section's length stands before its variables.
        Bytes data;
        for (const MednafenVariable& variable : section.variables) {
            if (variable.name.size() > 255)
                throw std::invalid_argument("variable name too long");
            data.push_back(static_cast<std::uint8_t>(variable.name.size()));
            AppendText(data, variable.name);
            AppendLe32(data, static_cast<std::uint32_t>(variable.data.size()));
            Append(data, variable.data);
        }
        AppendLe32(out, static_cast<std::uint32_t>(data.size()));
        Append(out, data);
    }
    PutLe32(out, 20, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes MednafenFaustState(const Bytes& ram)
{
    // The work RAM is the second variable, so its place depends on what comes before: its bytes
    // begin at 172064 + 36 (section head) + 15 (MemSelect) + 9 (its own head) = 172124.
    return MednafenState(
        {
            {"SNES",
             {{"MemSelect", Filler(1, 21)},
              {"WRAM", ram},
              {"WRIO", Filler(1, 22)},
              {"Multiplicand", Filler(1, 23)},
              {"MultProduct", Filler(2, 24)},
              {"Dividend", Filler(2, 25)},
              {"DivQuotient", Filler(2, 26)},
              {"WMAddress", Filler(4, 27)}}},
            {"CPU", {{"PC", Filler(2, 28)}, {"P", Filler(1, 29)}, {"A", Filler(2, 30)}}},
            {"DMA", {{"Channels", Filler(96, 31)}}},
            {"APU", {{"SPC700.RAM", Filler(65536, 32)}, {"DSP.Regs", Filler(128, 33)}}},
            {"PPU", {{"VRAM", Filler(65536, 34)}, {"OAM", Filler(544, 35)}, {"CGRAM", Filler(512, 36)}}},
            {"CART", {{"&CartRAM[0]", Bytes(2048, 0)}}},  // an empty battery RAM
            {"INPUT", {{"Port0", Filler(16, 38)}}},
        },
        256, 224);
}

Bytes MednafenSnesState(const Bytes& ram)
{
    // bsnes v0.059's state: signature "BST1", version, CRC32, a 512-byte
    // description, then the bus (work RAM first), cartridge, CPU and the rest.
    Bytes omniCat;
    // To Mednafen's framing this whole state is one variable, in which the RAM begins after 4 + 4
    // + 4 + 512 = 524 bytes.
    AppendText(omniCat, "BST1");
    AppendLe32(omniCat, 4);
    AppendLe32(omniCat, 0xA31BEAD4);
    omniCat.resize(omniCat.size() + 512, 0);
    Append(omniCat, ram);
    Append(omniCat, Filler(65536 + 65536 + 544 + 512 + 2048 + 6000, 40));
    return MednafenState({{"DATA",
                           {{"OmniCat", omniCat},
                            {"PadLatch", Filler(16, 41)},
                            {"MouseXLatch", Filler(4, 42)},
                            {"inpp->latchx", Filler(2, 43)}}}},
                         256, 224);
}

Bytes MednafenFaustFile(const Bytes& ram, bool gzip)
{
    const Bytes state = MednafenFaustState(ram);
    return gzip ? Gzip(state) : state;
}

Bytes MednafenSnesFile(const Bytes& ram, bool gzip)
{
    const Bytes state = MednafenSnesState(ram);
    return gzip ? Gzip(state) : state;
}

// ------------------------------------------------------------ bsnes

Bytes RleLiterals(const Bytes& data)
{
    // Uses literal packets alone, so nothing gets shorter, but the result is valid run-length code
    // for units of one byte. A packet byte below 128 announces one byte more than its value: 300
    // bytes get the packet bytes 127, 127 and 43 and take 8 + 3 + 300 = 311.
    Bytes out;
    AppendLe64(out, data.size());
    for (std::size_t at = 0; at < data.size(); at += 128) {
        const std::size_t length = std::min<std::size_t>(128, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(length - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    return out;
}

namespace {

void AppendField(Bytes& out, std::string_view text, std::size_t size)
{
    // Equality is refused too, so a field keeps at least one zero after its text: "115" in 16
    // bytes is followed by 13.
    if (text.size() >= size)
        throw std::invalid_argument("text too long for its field");
    AppendText(out, text);
    out.resize(out.size() + size - text.size(), 0);
}

void AppendLe16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t ReadLe16(const Bytes& in, std::size_t at)
{
    if (at + 2 > in.size())
        throw std::runtime_error("cut short");
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

std::uint32_t Crc32(const Bytes& data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace

Bytes BsnesState(const Bytes& ram, std::string_view version, std::size_t cartridgeRam, const Bytes& battery)
{
    // An empty battery asks for filler in the cartridge RAM; one with content has to fill it
    // exactly, since its length moves everything behind it.
    if (!battery.empty() && battery.size() != cartridgeRam)
        throw std::invalid_argument("the battery RAM is the cartridge RAM");
    Bytes out;
    AppendText(out, "BST1");
    AppendLe32(out, 0);  // the size, below
    AppendField(out, version, 16);
    AppendField(out, "", 512);
    out.push_back(1);  // synchronize
    out.push_back(0);  // fast PPU
    Append(out, Filler(20, 11));  // random generator
    Append(out, battery.empty() ? Filler(cartridgeRam, 12) : battery);
    Append(out, Filler(48, 14));  // the 65816's registers
    AppendLe32(out, 21477272);  // the CPU thread's frequency (NTSC)
    Append(out, Filler(34, 15));  // its clock, the PPU counter
    // The RAM begins at 644 + cartridgeRam, so at 2692 with 2 KB: 538 bytes of header and flags,
    // 20, the cartridge RAM, then 48 + 4 + 34.
    Append(out, ram);
    Append(out, Filler(3000, 13));
    PutLe32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes Bst(const Bytes& state, const Bytes& preview)
{
    const Bytes coded = RleLiterals(state);
    Bytes out;
    AppendLe32(out, 0x5A220000);
    AppendLe32(out, static_cast<std::uint32_t>(coded.size()));
    AppendLe32(out, static_cast<std::uint32_t>(preview.size()));
    Append(out, coded);
    Append(out, preview);
    return out;
}

Bytes ZipArchive(const std::vector<std::pair<std::string, Bytes>>& entries, bool deflated)
{
    Bytes out;
    Bytes directory;
    // 2024-05-01 12:34:56 in MS-DOS form, one second less per entry.
    std::uint16_t time = static_cast<std::uint16_t>(12 << 11 | 34 << 5 | 28);
    const std::uint16_t date = static_cast<std::uint16_t>((2024 - 1980) << 9 | 5 << 5 | 1);
    const std::uint16_t method = deflated ? 8 : 0;
    for (const auto& [name, content] : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = Crc32(content);
        // -15 asks for raw deflate without header and checksum: ZIP keeps the CRC, taken over the
        // unpacked content, in its own records.
        const Bytes data = deflated ? DeflateWhole(content.data(), content.size(), 6, -15) : content;
        AppendLe32(out, 0x04034B50);
        AppendLe16(out, 20);
        AppendLe16(out, 0);
        AppendLe16(out, method);
        AppendLe16(out, time);
        AppendLe16(out, date);
        AppendLe32(out, crc);
        AppendLe32(out, static_cast<std::uint32_t>(data.size()));
        AppendLe32(out, static_cast<std::uint32_t>(content.size()));
        AppendLe16(out, static_cast<std::uint16_t>(name.size()));
        AppendLe16(out, 0);
        AppendText(out, name);
        Append(out, data);

        // The central record repeats the local header's facts and adds its offset. The records are
        // collected apart because they stand together behind the last entry.
        AppendLe32(directory, 0x02014B50);
        AppendLe16(directory, 20);
        AppendLe16(directory, 20);
        AppendLe16(directory, 0);
        AppendLe16(directory, method);
        AppendLe16(directory, time);
        AppendLe16(directory, date);
        AppendLe32(directory, crc);
        AppendLe32(directory, static_cast<std::uint32_t>(data.size()));
        AppendLe32(directory, static_cast<std::uint32_t>(content.size()));
        AppendLe16(directory, static_cast<std::uint16_t>(name.size()));
        AppendLe16(directory, 0);
        AppendLe16(directory, 0);
        AppendLe16(directory, 0);
        AppendLe16(directory, 0);
        AppendLe32(directory, 0);
        AppendLe32(directory, offset);
        AppendText(directory, name);
        // The lowest five bits count steps of two seconds: 28 means second 56, and the next entry
        // gets 27, second 54. Order by time is therefore the reverse of the order in the archive.
        --time;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    Append(out, directory);
    AppendLe32(out, 0x06054B50);
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, static_cast<std::uint16_t>(entries.size()));
    AppendLe16(out, static_cast<std::uint16_t>(entries.size()));
    AppendLe32(out, static_cast<std::uint32_t>(directory.size()));
    AppendLe32(out, directoryOffset);
    // No comment, so the end record has exactly 22 bytes; ZipEntries looks for it just there.
    AppendLe16(out, 0);
    return out;
}

std::vector<std::pair<std::string, Bytes>> ZipEntries(const Bytes& archive)
{
    // The size is tested first, as archive.size() - 22 would wrap for a shorter archive. The
    // record is not searched for, which is why an archive with a comment is refused.
    if (archive.size() < 22 || ReadLe32(archive, archive.size() - 22) != 0x06054B50)
        throw std::runtime_error("no end record (or a comment)");
    const std::size_t end = archive.size() - 22;
    const std::size_t count = ReadLe16(archive, end + 10);
    std::size_t at = ReadLe32(archive, end + 16);
    std::vector<std::pair<std::string, Bytes>> entries;
    for (std::size_t i = 0; i < count; ++i) {
        if (ReadLe32(archive, at) != 0x02014B50)
            throw std::runtime_error("central record damaged");
        const std::uint16_t method = ReadLe16(archive, at + 10);
        const std::uint32_t crc = ReadLe32(archive, at + 16);
        const std::uint32_t packed = ReadLe32(archive, at + 20);
        const std::uint32_t size = ReadLe32(archive, at + 24);
        const std::size_t nameLength = ReadLe16(archive, at + 28);
        const std::size_t local = ReadLe32(archive, at + 42);
        const std::string name(archive.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               archive.begin() + static_cast<std::ptrdiff_t>(at + 46 + nameLength));
        // CRC and sizes stand at 14, 18 and 22 of the local header and at 16, 20 and 24 of the
        // central record; an archive changed in one place only is refused.
        if (ReadLe32(archive, local) != 0x04034B50 || ReadLe32(archive, local + 14) != crc ||
            ReadLe32(archive, local + 18) != packed || ReadLe32(archive, local + 22) != size)
            throw std::runtime_error("local header disagrees with the central record");
        // Takes the lengths of name and extra field from the local header, since its extra field
        // may differ from the central record's.
        const std::size_t data = local + 30 + ReadLe16(archive, local + 26) + ReadLe16(archive, local + 28);
        Bytes content;
        // 0 means stored as it is; another method is taken for raw deflate, which must use up
        // exactly the packed bytes.
        if (method == 0)
            content.assign(archive.begin() + static_cast<std::ptrdiff_t>(data),
                           archive.begin() + static_cast<std::ptrdiff_t>(data + packed));
        else if (InflateOne(archive, data, packed, -15, content) != packed)
            throw std::runtime_error("deflated entry with data after its stream");
        if (content.size() != size || Crc32(content) != crc)
            throw std::runtime_error("entry's size or CRC wrong");
        entries.emplace_back(name, std::move(content));
        at += 46 + nameLength + ReadLe16(archive, at + 30) + ReadLe16(archive, at + 32);
    }
    return entries;
}

// A packet byte below 128 means that many plus one literal units of unit bytes; from 128 on, its
// low seven bits plus minRun tell how often the next unit is repeated. With unit 1 and minRun 4,
// the bytes 83 41 (hex) give 3 + 4 = 7 bytes of 0x41. at() throws when the code ends too early.
Bytes UnRle(const Bytes& coded, std::size_t unit, std::size_t minRun)
{
    const std::uint64_t size = ReadLe32(coded, 0) | static_cast<std::uint64_t>(ReadLe32(coded, 4)) << 32;
    Bytes out;
    std::size_t at = 8;
    while (out.size() < size) {
        const std::uint8_t packet = coded.at(at++);
        if (packet < 128) {
            for (std::size_t i = 0; i < (packet + 1u) * unit; ++i)
                out.push_back(coded.at(at++));
        } else {
            for (std::size_t n = 0; n < (packet & 127u) + minRun; ++n)
                for (std::size_t i = 0; i < unit; ++i)
                    out.push_back(coded.at(at + i));
            at += unit;
        }
    }
    // A last packet can overshoot the size, and bytes can be left over; both are refused.
    if (out.size() != size || at != coded.size())
        throw std::runtime_error("run-length code does not end with its size");
    return out;
}

Bytes UnBst(const Bytes& bst)
{
    if (ReadLe32(bst, 0) != 0x5A220000 || 12 + ReadLe32(bst, 4) + ReadLe32(bst, 8) != bst.size())
        throw std::runtime_error("not a .bst");
    return UnRle(Bytes(bst.begin() + 12, bst.begin() + 12 + ReadLe32(bst, 4)), 1, 4);
}

Bytes UnBsz(const Bytes& archive)
{
    const auto entries = ZipEntries(archive);
    if (entries.empty())
        throw std::runtime_error("empty archive");
    // The state is taken from the entry listed last in the central directory, so the order given
    // to ZipArchive matters.
    return UnBst(entries.back().second);
}

// ------------------------------------------------------------ ares

Bytes AresState(const Bytes& ram, std::string_view version, std::size_t cartridgeRam, const Bytes& battery)
{
    if (!battery.empty() && battery.size() != cartridgeRam)
        throw std::invalid_argument("the battery RAM is the cartridge RAM");
    Bytes out;
    AppendText(out, "BST1");
    out.push_back(1);  // synchronize
    AppendField(out, version, 16);
    AppendField(out, "", 512);
    // Any text but "125" counts as later. 125 lacks the byte below and has a longer rest after the
    // RAM, which begins at 651 + cartridgeRam there and at 652 + cartridgeRam in the others.
    const bool later = version != "125";
    if (later)
        out.push_back(0);  // the PPU kind
    Append(out, Filler(20, 21));  // random generator
    Append(out, battery.empty() ? Filler(cartridgeRam, 22) : battery);
    Append(out, Filler(48, 24));  // the CPU's registers
    AppendLe64(out, 21477273);  // its thread's frequency (NTSC), then scalar, clock, PPU counter
    Append(out, Filler(42, 25));
    Append(out, ram);
    Append(out, Filler(later ? 3000 : 134225, 23));
    return out;
}

// ------------------------------------------------------------ higan

Bytes HiganState(const Bytes& ram, std::size_t threadNumberSize, std::size_t cartridgeRam, const Bytes& battery)
{
    if (threadNumberSize != 16 && threadNumberSize != 8)
        throw std::invalid_argument("higan's thread numbers are 16 or 8 bytes");
    if (!battery.empty() && battery.size() != cartridgeRam)
        throw std::invalid_argument("the battery RAM is the cartridge RAM");
    constexpr std::uint64_t Frequency = 21477273;  // NTSC
    Bytes out;
    AppendText(out, "BST1");
    AppendLe32(out, 0);  // the size, below
    out.push_back(1);  // synchronize
    AppendField(out, "115", 16);
    AppendField(out, "", 512);
    Append(out, Filler(20, 61));  // random generator
    Append(out, battery.empty() ? Filler(cartridgeRam, 62) : battery);
    Append(out, Filler(48, 63));  // the 65816's registers
    // The CPU thread's frequency, scalar and clock.
    const std::uint64_t scalar = threadNumberSize == 8 ? (~std::uint64_t{0} >> 1) / Frequency : 0x0123456789ABCDEF;
    // 16-byte numbers are written as two halves, low first, so the three take 48 bytes instead of
    // 24. The RAM moves with them: it begins at 655 + cartridgeRam for 8 bytes and at 679 +
    // cartridgeRam for 16.
    for (const std::uint64_t number : {Frequency, scalar, std::uint64_t{0x1234}}) {
        AppendLe64(out, number);
        if (threadNumberSize == 16)
            AppendLe64(out, number == scalar ? 0x0000000000000006 : 0);
    }
    Append(out, Filler(26, 64));  // the PPU counter
    Append(out, ram);
    Append(out, Filler(3000, 65));
    PutLe32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

// ------------------------------------------------------------ Mesen 2

namespace {

// The zero ends the key, which has no length of its own: "cpu.a" with 2 bytes takes 5 + 1 + 4 + 2
// = 12.
void AppendMesenEntry(Bytes& out, std::string_view key, const Bytes& data)
{
    AppendText(out, key);
    out.push_back(0);
    AppendLe32(out, static_cast<std::uint32_t>(data.size()));
    Append(out, data);
}

}  // namespace

Bytes MesenState(const Bytes& ram, std::uint32_t format, bool packed, const Bytes& battery)
{
    Bytes out;
    AppendText(out, "MSS");
    AppendLe32(out, 2 << 16 | 1 << 8 | 0);  // Mesen 2.1.0
    AppendLe32(out, format);
    // Only format 3 has these 40 characters; they are the difference between the 31 and the 71 in
    // MesenUnpacked.
    if (format == 3)
        AppendText(out, "0123456789abcdef0123456789abcdef01234567");
    AppendLe32(out, 0);  // SNES
    // The screenshot's zlib data is opaque to Kestrove: 16 bytes stand for it.
    const Bytes packedScreen = Filler(16, 31);
    AppendLe32(out, 4 * 2 * 4);
    AppendLe32(out, 4);
    AppendLe32(out, 2);
    AppendLe32(out, 100);
    AppendLe32(out, static_cast<std::uint32_t>(packedScreen.size()));
    Append(out, packedScreen);
    AppendLe32(out, 7);
    AppendText(out, "smw.sfc");
    // Built apart, because packing takes the body as a whole and its lengths go in front. The flag
    // byte tells which form follows: 0 for the bare entries, 1 for two lengths and a zlib stream.
    Bytes body;
    AppendMesenEntry(body, "cpu.a", Filler(2, 32));
    AppendMesenEntry(body, "memoryManager.workRam", ram);
    AppendMesenEntry(body, "cart.saveRam", battery.empty() ? Filler(2048, 33) : battery);
    if (!packed) {
        out.push_back(0);
        Append(out, body);
        return out;
    }
    out.push_back(1);
    const Bytes stream = DeflateWhole(body.data(), body.size(), 1, 15);
    AppendLe32(out, static_cast<std::uint32_t>(body.size()));
    AppendLe32(out, static_cast<std::uint32_t>(stream.size()));
    Append(out, stream);
    return out;
}

Bytes MesenUnpacked(const Bytes& file)
{
    // The screenshot's length is at 31 (format 4) or 71 (format 3).
    const std::size_t lengthAt = ReadLe32(file, 7) == 3 ? 71 : 31;
    // Each length leads to the next field: with MesenState's format 4 the name's length is at 31 +
    // 4 + 16 = 51 and the flag at 51 + 4 + 7 = 62.
    const std::size_t nameAt = lengthAt + 4 + ReadLe32(file, lengthAt);
    const std::size_t flagAt = nameAt + 4 + ReadLe32(file, nameAt);
    if (file.at(flagAt) != 1)
        throw std::runtime_error("body not packed");
    // Keeps everything before the flag and puts 0 in its place, so a packed MesenState comes out
    // equal to the unpacked one made from the same arguments.
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(flagAt));
    out.push_back(0);
    const std::size_t packed = ReadLe32(file, flagAt + 5);
    // The stream starts 9 bytes on, after the flag and two lengths. It has to end both where its
    // length says and with the file.
    if (InflateOne(file, flagAt + 9, packed, 15, out) != packed || flagAt + 9 + packed != file.size())
        throw std::runtime_error("body's stream does not fill the file");
    if (out.size() - flagAt - 1 != ReadLe32(file, flagAt + 1))
        throw std::runtime_error("body's unpacked size wrong");
    return out;
}

// ------------------------------------------------------------ RZIP v2

#ifdef KESTROVE_HAVE_ZSTD
Bytes Rzip2(const Bytes& content, std::uint32_t chunkSize)
{
    return RzipFraming(std::string_view("#RZIPv\x02#", 8), content, chunkSize,
                       [](const std::uint8_t* data, std::size_t length) {
                           Bytes frame(ZSTD_compressBound(length));
                           const std::size_t written = ZSTD_compress(frame.data(), frame.size(), data, length, 3);
                           // ZSTD_compress returns the frame's length or an error code in the same
                           // size_t, hence the test before resize.
                           if (ZSTD_isError(written))
                               throw std::runtime_error("ZSTD_compress failed");
                           frame.resize(written);
                           return frame;
                       });
}

Bytes Unrzip2(const Bytes& file)
{
    if (file.size() < 20 ||
        std::string_view(reinterpret_cast<const char*>(file.data()), 8) != std::string_view("#RZIPv\x02#", 8))
        throw std::runtime_error("no RZIP version 2 header");
    Bytes out;
    std::size_t at = 20;
    while (at < file.size()) {
        const std::uint32_t length = ReadLe32(file, at);
        at += 4;
        if (length > file.size() - at)
            throw std::runtime_error("chunk past the end");
        // ZSTD_compress stores the content size in the frame, which tells the room needed. The two
        // special values are huge numbers and have to be sorted out before resize.
        const unsigned long long size = ZSTD_getFrameContentSize(file.data() + at, length);
        if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
            throw std::runtime_error("frame without its size");
        const std::size_t start = out.size();
        out.resize(start + size);
        if (ZSTD_decompress(out.data() + start, size, file.data() + at, length) != size)
            throw std::runtime_error("damaged frame");
        at += length;
    }
    return out;
}
#endif

}  // namespace FormatBuilders
