#pragma once

// The save-state containers Kestrove knows, recognised by content alone:
// where the game's 128 KiB work RAM sits inside a state, and the
// compression around the state. Pure functions on bytes in memory; the
// file side is CommandFile's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace SaveState {

// Size of the SNES work RAM ($7E:0000-$7F:FFFF).
inline constexpr std::size_t WorkRamSize = 0x20000;

// Largest decoded state accepted: anything bigger is refused, so that a
// small file cannot make the editor allocate without bound.
inline constexpr std::size_t MaxDecodedSize = 64u * 1024u * 1024u;

// Largest state file read at all.
inline constexpr std::size_t MaxFileSize = 64u * 1024u * 1024u;

enum class Emulator { Zsnes, Snes9x, RetroArch, Mednafen };

enum class Compression { None, Gzip, Rzip };

// Where the work RAM sits in the decoded (uncompressed) content.
struct RamLocation {
    Emulator emulator = Emulator::Zsnes;
    // Offset of RAM address 0 in the decoded content.
    std::size_t ramOffset = 0;
    // How many RAM bytes the container holds from there (ZSNES: only as far
    // as the file goes; the others: WorkRamSize).
    std::size_t ramLength = 0;
    // The cartridge's battery RAM in the decoded content, where the
    // container keeps it (batteryLength 0: it keeps none, or Kestrove does
    // not know where: ZSNES).
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
};

// Content that is not a state Kestrove knows, or a damaged one (truncated,
// corrupt compressed data, lengths pointing past the end, too large when
// decoded). what() is a short English reason, for tests and logs; the
// editor shows its own text for it.
class EStateFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The compression around a state, from its first bytes: gzip (1F 8B),
// RetroArch's RZIP ("#RZIPv\x01#"), or none.
Compression DetectCompression(std::span<const std::uint8_t> raw);

// The decoded content. Compression::None returns raw as it is. Throws
// EStateFormat for damaged data, trailing garbage, or a result larger than
// MaxDecodedSize.
std::vector<std::uint8_t> Decompress(Compression compression, std::span<const std::uint8_t> raw);

// Encodes decoded content again with the same kind of compression as
// originalRaw (gzip stays gzip, RZIP keeps the original's chunk size).
// Compression::None returns decoded as it is. Throws EStateFormat for
// content larger than MaxDecodedSize, and for RZIP when originalRaw has no
// valid RZIP header or the content is empty.
std::vector<std::uint8_t> Compress(Compression compression, std::span<const std::uint8_t> decoded,
                                   std::span<const std::uint8_t> originalRaw);

// Where the work RAM is in decoded content: ZSNES, Snes9x (bare stream),
// RetroArch (RASTATE container or a bare core state: Snes9x stream or
// bsnes-mercury), Mednafen (snes_faust or snes). std::nullopt for content
// that is none of these or is damaged.
std::optional<RamLocation> FindWorkRam(std::span<const std::uint8_t> decoded);

// ZSNES: "ZSNES Save State File" at the start; the work RAM at 0xC13.
inline constexpr char ZsnesSignature[] = "ZSNES Save State File";
inline constexpr std::size_t ZsnesSignatureLength = sizeof ZsnesSignature - 1;
inline constexpr std::size_t ZsnesRamOffset = 0xC13;

}  // namespace SaveState
