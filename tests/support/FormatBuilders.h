#pragma once

// Synthetic save states of every container Kestrove reads, laid out as the
// emulators write them, for the format, file and window tests. Compression
// goes through zlib directly, never through state/Formats.cpp, so a test can
// judge that code by what these build. Standard C++ and zlib only (also built
// for Windows).
//
// Every builder returns the bytes of a whole file. The layouts are fixed, so
// where the work RAM lands is known in advance: the *RamOffset constants are
// offsets in the decoded (uncompressed) content, written out by hand.
// Builders throw std::invalid_argument for arguments they cannot honour.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace FormatBuilders {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t WorkRamSize = 0x20000;

// 128 KiB of work RAM in which every byte differs from the one before it,
// and two seeds give different RAM everywhere.
Bytes TestRam(std::uint8_t seed = 0);

// Filler of the given length for the parts of a state around the RAM: no
// byte equals its neighbour, and it differs from TestRam.
Bytes Filler(std::size_t length, std::uint8_t seed);

// A little-endian 32-bit value at in[at]; throws std::runtime_error when
// the four bytes are not all there.
std::uint32_t ReadLe32(std::span<const std::uint8_t> in, std::size_t at);

// ------------------------------------------------------------ compression

// One gzip member, zlib's header, at the given deflate level (Snes9x and
// Mednafen write level 6).
Bytes Gzip(std::span<const std::uint8_t> content, int level = 6);
// Two gzip members, the first holding content[0, splitAt): how gzip -c a b
// (or appending with gzopen "ab") writes one stream in two parts.
Bytes GzipTwoMembers(const Bytes& content, std::size_t splitAt);
// RetroArch's RZIP: "#RZIPv\x01#", the chunk size, the total size, then per
// chunk of chunkSize content bytes (the last may be shorter) its zlib
// stream's length and the stream, level 6.
Bytes Rzip(std::span<const std::uint8_t> content, std::uint32_t chunkSize = 131072);

// Independent decoders for checking what the code under test encodes:
// every gzip member in turn; every RZIP chunk. Throw std::runtime_error on
// anything damaged.
Bytes Gunzip(const Bytes& file);
Bytes Unrzip(const Bytes& file);
// The chunk size an RZIP file states.
std::uint32_t RzipChunkSize(std::span<const std::uint8_t> file);
// The same decoders into a buffer the caller made of the decoded size (for
// the benchmarks' floors, which must not pay for a growing vector), with the
// same checks: one gzip member, sized by its trailer; a whole RZIP file,
// sized by its header.
std::uint32_t GzipMemberSize(std::span<const std::uint8_t> member);
void GunzipInto(std::span<const std::uint8_t> member, std::span<std::uint8_t> out);
std::uint64_t RzipSize(std::span<const std::uint8_t> file);
void UnrzipInto(std::span<const std::uint8_t> file, std::span<std::uint8_t> out);

// ------------------------------------------------------------ Snes9x

// "#!s9xsnp:" + version in four digits + "\n".
Bytes Snes9xHeader(int version);
// A block: three-letter name, ':', the length in six digits, ':', data;
// above 999,999 bytes the length is "--" and 32 bits big-endian.
Bytes Snes9xBlock(std::string_view name, const Bytes& data);
// A whole stream of the given version: NAM, CPU, REG, PPU, DMA, VRA, RAM,
// SRA, FIL, SND, CTL, TIM. The blocks before RAM have other sizes in
// version 12 than in 11 and older, as Snes9x's do. ram may have any size
// (a wrong size is for refusal tests).
Bytes Snes9xStream(const Bytes& ram, int version = 12);
inline constexpr std::size_t Snes9xV12RamOffset = 68136;
inline constexpr std::size_t Snes9xV11RamOffset = 68112;
// The stream as Snes9x saves a file: gzip-compressed, or plain.
Bytes Snes9xFile(const Bytes& ram, int version = 12, bool gzip = true);

// ------------------------------------------------------------ bsnes-mercury

enum class MercuryProfile { Accuracy, Balanced, Performance };
// The core state's length: the profile's fixed part plus the cartridge RAM.
std::size_t MercuryStateSize(MercuryProfile profile, std::size_t sramSize);
// A core state: the 600-byte header ("BST1", version 27, a SHA-256 in hex,
// an empty description, the profile's name), the cartridge RAM, the fixed
// parts, the work RAM at 10,915 + sramSize.
Bytes MercuryState(MercuryProfile profile, std::size_t sramSize, const Bytes& ram);
inline constexpr std::size_t MercuryRamOffsetWithoutSram = 10915;
// The header's facts: its size (the cartridge RAM follows it), the version
// after "BST1", where the profile's name stands (16 bytes, zero-padded).
inline constexpr std::size_t MercuryHeaderSize = 600;
inline constexpr std::uint32_t MercuryVersion = 27;
inline constexpr std::size_t MercuryProfileOffset = 584;

// ------------------------------------------------------------ RetroArch

// "RASTATE", version 1, the blocks in order (tag of four characters, length
// 32 bits little-endian, data padded with zeros to 8 bytes), then "END ".
Bytes RastateBlocks(const std::vector<std::pair<std::string, Bytes>>& blocks);
// RASTATE holding one core state in "MEM ".
Bytes Rastate(const Bytes& coreState);
// Where the core state starts in Rastate(...).
inline constexpr std::size_t RastateCoreOffset = 16;
// The file RetroArch 1.9+ writes: RASTATE, RZIP-compressed when rzip
// (RetroArch's "savestate_file_compression").
Bytes RetroArchFile(const Bytes& coreState, bool rzip);

// ------------------------------------------------------------ Mednafen

struct MednafenVariable {
    std::string name;
    Bytes data;
};
struct MednafenSection {
    std::string name;
    std::vector<MednafenVariable> variables;
};
// "MDFNSVST" header (time, version 1.29, total length, preview width and
// height), the preview (3 bytes a pixel), then the sections.
Bytes MednafenState(const std::vector<MednafenSection>& sections, std::uint32_t previewWidth,
                    std::uint32_t previewHeight);
// snes_faust: section "SNES" with "WRAM" among its variables, then the other
// sections; a 256 x 224 preview.
Bytes MednafenFaustState(const Bytes& ram);
inline constexpr std::size_t MednafenFaustRamOffset = 172124;
// snes (bsnes v0.059): section "DATA" whose variable "OmniCat" is bsnes' own
// state, the work RAM 524 bytes into it; a 256 x 224 preview.
Bytes MednafenSnesState(const Bytes& ram);
inline constexpr std::size_t MednafenSnesRamOffset = 172636;
// The files Mednafen saves: gzip-compressed by default, plain when so set.
Bytes MednafenFaustFile(const Bytes& ram, bool gzip = true);
Bytes MednafenSnesFile(const Bytes& ram, bool gzip = false);

// ------------------------------------------------------------ bsnes

// bsnes' run-length code written the plainest valid way: the 64-bit size,
// then every unit as a literal, 128 units a packet (the emulator's own
// coder uses repeats too; the decoder must take both).
Bytes RleLiterals(const Bytes& data);
// The unpacked bsnes state: "BST1", the size, the version, an empty
// description, two booleans, 20 bytes of random generator, the cartridge
// RAM at 558 (battery, or filler when empty; cartridgeRam bytes), the CPU's
// 86 bytes (the NTSC frequency 48 bytes in), the work RAM at 644 +
// cartridgeRam, 3,000 more.
Bytes BsnesState(const Bytes& ram, std::string_view version = "115.1", std::size_t cartridgeRam = 2048,
                 const Bytes& battery = {});
inline constexpr std::size_t BsnesRamOffset = 2692;
// A .bst: signature, the coded lengths, the state (RleLiterals), then the
// preview bytes as given.
Bytes Bst(const Bytes& state, const Bytes& preview);
// A ZIP archive as bsnes writes it (no extra fields, no data descriptor,
// CRCs and sizes in both headers), the entries in the order given, stored
// or (deflated) raw-deflated at level 6.
Bytes ZipArchive(const std::vector<std::pair<std::string, Bytes>>& entries, bool deflated = false);
// Decoders written apart from state/: the run-length code (unit bytes,
// runs of minRun and more); a .bst's state; the state of a .bsz's last
// entry. Throw std::runtime_error on anything damaged.
Bytes UnRle(const Bytes& coded, std::size_t unit, std::size_t minRun);
Bytes UnBst(const Bytes& bst);
Bytes UnBsz(const Bytes& archive);
// The content of a ZIP archive's entries by name, read with zlib alone
// (stored or deflated); checks the CRCs. Throws std::runtime_error.
std::vector<std::pair<std::string, Bytes>> ZipEntries(const Bytes& archive);

// ------------------------------------------------------------ ares

// ares' state: "BST1", a boolean, the version, an empty description, from
// 127 a boolean, 20 bytes of random generator, the cartridge RAM at 553
// (554 from 127; battery, or filler when empty; cartridgeRam bytes), 98
// bytes of CPU, the work RAM at 651 (652 from 127) + cartridgeRam, then for
// "125" the 134,225 bytes ares 126 writes after it (the file 265,948 bytes
// + cartridgeRam), for the later versions 3,000.
Bytes AresState(const Bytes& ram, std::string_view version, std::size_t cartridgeRam = 2048, const Bytes& battery = {});
inline constexpr std::size_t Ares125RamOffset = 2699;
// Version "125" without its cartridge RAM's size: where the version stands
// (16 bytes), the cartridge RAM, the work RAM after it, the whole state.
inline constexpr std::size_t AresVersionOffset = 5;
inline constexpr std::size_t Ares125SramOffset = 553;
inline constexpr std::size_t Ares125RamOffsetWithoutSram = 651;
inline constexpr std::size_t Ares125SizeWithoutSram = 265948;
inline constexpr std::size_t AresLaterRamOffset = 2700;

// ------------------------------------------------------------ higan

// higan's state (State/Slot N.bst): "BST1", the size, synchronised, "115",
// an empty description, 20 bytes of random generator, the cartridge RAM at
// 557 (battery, or filler when empty; cartridgeRam bytes), 48 bytes of
// registers, the CPU thread's frequency (NTSC), scalar and clock of
// threadNumberSize bytes each (16: GCC and Clang, 8: MSVC), 26 bytes of
// PPU counter, the work RAM at 679 (16) or 655 (8) + cartridgeRam, 3,000
// more.
Bytes HiganState(const Bytes& ram, std::size_t threadNumberSize = 16, std::size_t cartridgeRam = 2048,
                 const Bytes& battery = {});
inline constexpr std::size_t HiganRamOffset = 2727;
inline constexpr std::size_t HiganMsvcRamOffset = 2703;

// ------------------------------------------------------------ Mesen 2

// A Mesen 2 SNES state of file format 3 or 4: a 4 x 2 screenshot (16 bytes
// standing for its zlib data), the ROM
// name "smw.sfc", entries "cpu.a", "memoryManager.workRam" (ram),
// "cart.saveRam" (battery, or 2 KiB of filler when empty); the body
// zlib-packed (level 1) or plain.
Bytes MesenState(const Bytes& ram, std::uint32_t format = 4, bool packed = true, const Bytes& battery = {});
// The work RAM's offset in the body-unpacked form (format 4; format 3
// holds 40 bytes more before it).
inline constexpr std::size_t MesenRamOffset = 101;
// The unpacked form of a packed state: the flag 0 and the body inflated.
Bytes MesenUnpacked(const Bytes& file);

// ------------------------------------------------------------ RZIP v2

#ifdef KESTROVE_HAVE_ZSTD
// RZIP version 2: "#RZIPv\x02#", then the same framing with one Zstandard
// frame a chunk (level 3), through libzstd directly.
Bytes Rzip2(const Bytes& content, std::uint32_t chunkSize = 131072);
// Every chunk's frame decoded.
Bytes Unrzip2(const Bytes& file);
#endif

}  // namespace FormatBuilders
