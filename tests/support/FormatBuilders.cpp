#include "tests/support/FormatBuilders.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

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

void AppendLe64(Bytes& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t ReadLe32(const Bytes& in, std::size_t at)
{
    if (at + 4 > in.size())
        throw std::runtime_error("cut short");
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// One complete deflate stream of content; windowBits as for deflateInit2.
Bytes DeflateWhole(const std::uint8_t* data, std::size_t size, int level, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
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
    while (result == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    const std::size_t used = length - stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("damaged compressed data");
    return used;
}

}  // namespace

Bytes TestRam(std::uint8_t seed)
{
    Bytes ram(WorkRamSize);
    for (std::size_t i = 0; i < ram.size(); ++i)
        ram[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9) + seed * 17u + 1);
    return ram;
}

Bytes Filler(std::size_t length, std::uint8_t seed)
{
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(i * 29 + (i >> 11) + seed * 101u + 0x40);
    return out;
}

// ------------------------------------------------------------ compression

Bytes Gzip(const Bytes& content, int level)
{
    return DeflateWhole(content.data(), content.size(), level, 15 + 16);
}

Bytes GzipTwoMembers(const Bytes& content, std::size_t splitAt)
{
    if (splitAt > content.size())
        throw std::invalid_argument("split past the end");
    Bytes out = DeflateWhole(content.data(), splitAt, 6, 15 + 16);
    Append(out, DeflateWhole(content.data() + splitAt, content.size() - splitAt, 6, 15 + 16));
    return out;
}

Bytes Rzip(const Bytes& content, std::uint32_t chunkSize)
{
    if (chunkSize == 0 || content.empty())
        throw std::invalid_argument("RZIP needs a chunk size and content");
    Bytes out;
    AppendText(out, std::string_view("#RZIPv\x01#", 8));
    AppendLe32(out, chunkSize);
    AppendLe64(out, content.size());
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const std::size_t length = std::min<std::size_t>(chunkSize, content.size() - at);
        const Bytes chunk = DeflateWhole(content.data() + at, length, 6, 15);
        AppendLe32(out, static_cast<std::uint32_t>(chunk.size()));
        Append(out, chunk);
    }
    return out;
}

Bytes Gunzip(const Bytes& file)
{
    Bytes out;
    std::size_t at = 0;
    while (at < file.size())
        at += InflateOne(file, at, file.size() - at, 15 + 16, out);
    return out;
}

Bytes Unrzip(const Bytes& file)
{
    if (file.size() < 20 ||
        std::string_view(reinterpret_cast<const char*>(file.data()), 8) != std::string_view("#RZIPv\x01#", 8))
        throw std::runtime_error("no RZIP header");
    const std::uint64_t total = ReadLe32(file, 12) | static_cast<std::uint64_t>(ReadLe32(file, 16)) << 32;
    Bytes out;
    std::size_t at = 20;
    while (at < file.size()) {
        const std::uint32_t length = ReadLe32(file, at);
        at += 4;
        if (length > file.size() - at)
            throw std::runtime_error("chunk past the end");
        if (InflateOne(file, at, length, 15, out) != length)
            throw std::runtime_error("chunk with data after its stream");
        at += length;
    }
    if (out.size() != total)
        throw std::runtime_error("total size differs");
    return out;
}

std::uint32_t RzipChunkSize(const Bytes& file)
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
    AppendLe32(out, 27);
    AppendText(out, "3f9ad5a1e0c9c2e3b6b1f5d02e7a4c8f1b0d9e6a2c7f4e1d8b5a3c0f9e6d2b71");
    out.resize(out.size() + 512, 0);  // description
    Bytes profileField(16, 0);
    std::copy(facts.name.begin(), facts.name.end(), profileField.begin());
    Append(out, profileField);
    Append(out, Bytes(sramSize, 0));  // cartridge RAM, empty
    Append(out, Filler(MercuryRamOffsetWithoutSram - out.size() + sramSize, 12));  // system, CPU registers
    Append(out, ram);
    const std::size_t size = facts.sizeWithoutSram + sramSize;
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
    AppendLe32(out, 0);  // total length, below
    AppendLe32(out, previewWidth);
    AppendLe32(out, previewHeight);
    Append(out, Filler(std::size_t{previewWidth} * previewHeight * 3, 20));
    for (const MednafenSection& section : sections) {
        if (section.name.size() > 32)
            throw std::invalid_argument("section name too long");
        Bytes nameField(32, 0);
        std::copy(section.name.begin(), section.name.end(), nameField.begin());
        Append(out, nameField);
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
    const auto total = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[20 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    return out;
}

Bytes MednafenFaustState(const Bytes& ram)
{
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

}  // namespace FormatBuilders
