#pragma once

// bsnes (v115 and later) keeps a state as a .bst: three little-endian
// 32-bit words (the signature 0x5A220000, the coded state's length, the
// coded preview's length, 0 when there is none), the state run-length
// coded in bytes, then the preview (256 x 240 RGB555) coded in 16-bit
// units. A game loaded from a file keeps its .bst files as entries of one
// ZIP archive, <ROM name>.bsz: Quick/Slot 1.bst ... Quick/Slot 9.bst,
// Quick/Undo.bst, Quick/Redo.bst, Managed/<name>.bst. bsnes moves an entry
// it writes to the end of the archive, so the last .bst entry is the one
// written last.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace SaveState::Bsnes {

// True when raw starts as a .bst does (the signature word).
bool IsBst(std::span<const std::uint8_t> raw);

// The unpacked state of a .bst. Throws EStateFormat when the lengths do
// not add up to the file exactly or the coded state is damaged.
std::vector<std::uint8_t> DecodeBst(std::span<const std::uint8_t> raw);

// The .bst with its state coded from state again; the preview is kept
// byte for byte.
std::vector<std::uint8_t> EncodeBst(std::span<const std::uint8_t> state, std::span<const std::uint8_t> originalRaw);

// True when raw is a ZIP archive (its first local header's signature).
bool IsZip(std::span<const std::uint8_t> raw);

// The names of an archive's .bst entries, in the archive's order (so the
// last is the one written last). Throws EStateFormat for a damaged archive
// or one without a .bst entry.
std::vector<std::string> BszEntries(std::span<const std::uint8_t> raw);

// The unpacked state of the entry named entry (the last .bst entry when
// none is named). Throws EStateFormat when there is no such entry or it is
// damaged.
std::vector<std::uint8_t> DecodeBsz(std::span<const std::uint8_t> raw, const std::optional<std::string>& entry = {});

// The archive with that entry's state coded from state again; every other
// entry byte for byte, the order kept.
std::vector<std::uint8_t> EncodeBsz(std::span<const std::uint8_t> state, std::span<const std::uint8_t> originalRaw,
                                    const std::optional<std::string>& entry = {});

}  // namespace SaveState::Bsnes
