#pragma once

// The save-state files Kestrove knows, recognised by content alone.
//
// A file is one or more layers of coding around a state (a Codec: plain,
// gzip, RetroArch's RZIP), and the state itself is a Container that says
// where the game's 128 KiB work RAM lies in it. Recognise() peels the layers
// and asks the containers, in the order of their tables, and answers what
// the rest of the program needs: the emulator, the compression, where the
// RAM is and how much of it, and whether a change is written in place or
// the file is replaced. Pure functions on bytes in memory; the file side is
// CommandFile's.
//
// A new format is one new file in state/formats/ and one row in
// state/formats/Table.cpp:
// - a compression or any other coding around a state: a Codec. Its Detect
//   looks at the first bytes only; Decode undoes it and Encode does it again
//   the way the original was done (chunk sizes, headers, the other entries,
//   a preview kept byte for byte). A coding may hold several states (a ZIP
//   of slots): Entries() names them, DefaultEntry() picks the one opened
//   when nobody chooses. Layers stack: what a Codec decodes is looked at
//   again by every Codec (a ZIP holding RLE-coded entries holding a state),
//   up to MaxLayers.
// - a state: a Container. Claims looks at the first bytes (its signature);
//   Locate walks the state and finds the RAM, or refuses it as damaged. It
//   learns which layers the state came out of, for a container that is only
//   ever found inside one (a body of keyed entries behind a header).
// A state behind no coding but plain is written in place; any other is
// encoded again and replaces the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/StateBasics.h"

namespace SaveState {

// Size of the SNES work RAM ($7E:0000-$7F:FFFF).
inline constexpr std::size_t WorkRamSize = 0x20000;

// Largest decoded state accepted, counted over the whole state (every gzip
// member, every RZIP chunk, every layer): anything bigger is refused, so
// that a small file cannot make the editor allocate without bound, and so
// that any state accepted loads and saves within a second. Real SNES states
// are far smaller: about 0.2 to 1.2 MiB decoded, the largest a Snes9x state
// with its screenshot block.
inline constexpr std::size_t MaxDecodedSize = 8u * 1024u * 1024u;

// Largest state file read at all (a .bsz holds many states; RZIP's smallest
// chunks take many times the state's size).
inline constexpr std::size_t MaxFileSize = 16u * 1024u * 1024u;

// Most layers of coding peeled off one file.
inline constexpr std::size_t MaxLayers = 4;


// The outermost coding of a file. Bst: bsnes' run-length coded state with
// its preview; Bsz: bsnes' ZIP archive of them; Mesen: Mesen 2's state with
// its body packed.
enum class Compression { None, Gzip, Rzip, Bst, Bsz, Mesen };

// How a change reaches the file: its bytes written where they are, or the
// whole file encoded again and replaced.
enum class WriteMode { InPlace, Replace };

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
    // not know where).
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
};


// One layer of coding around a state.
class Codec {
public:
    virtual ~Codec() = default;

    virtual Compression compression() const = 0;
    // Whether raw starts as this coding does (its first bytes only).
    virtual bool Detect(ByteSpan raw) const = 0;
    // True for a coding that is the bytes themselves (plain): nothing to
    // peel, and a state behind it alone is written in place.
    virtual bool IsPlain() const { return false; }
    // True for a coding found only as a file's outermost (gzip, RZIP: a
    // gzip inside a gzip is no state an emulator reads); false for one found
    // inside another (RLE-coded entries inside a ZIP).
    virtual bool Outermost() const { return true; }

    // The states raw holds, by name, for a choice among them; a coding of
    // one state answers one empty name.
    virtual std::vector<std::string> Entries(ByteSpan raw) const;
    // The entry opened when nobody chooses (several: the last written).
    virtual std::size_t DefaultEntry(ByteSpan raw) const;

    // The content of one entry. limit: the most it may decode to, counted
    // over the whole state; more is refused. Throws EStateFormat for damaged
    // data, trailing data, an entry that is not there or too much.
    virtual ByteVector Decode(ByteSpan raw, std::size_t entry, std::size_t limit) const = 0;
    // raw coded again with the entry's content replaced by decoded and
    // everything else kept as it was. Throws EStateFormat when it cannot.
    virtual ByteVector Encode(ByteSpan raw, std::size_t entry, ByteSpan decoded) const = 0;
};

// A state as one emulator writes it.
class Container {
public:
    virtual ~Container() = default;

    virtual Emulator emulator() const = 0;
    // Bytes of a plain file's start that recognise this container without
    // the file being read whole (ZSNES: its signature), or 0: recognised in
    // whole, decoded content only. A container with a head is never looked
    // for inside a coding.
    virtual std::size_t HeadSize() const { return 0; }
    // Whether the content starts as this container's does.
    virtual bool Claims(ByteSpan start) const = 0;
    // Where the work RAM lies. content: the decoded state (with HeadSize(),
    // only the file's first bytes); size: the state's whole length; layers:
    // the codings it came out of, outermost first. std::nullopt: not this
    // container's, or damaged; the next container that claims it is asked.
    virtual std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t size,
                                              std::span<const Codec* const> layers) const = 0;
};

// The tables, in the order they are asked (formats/Table.cpp). The plain
// coding comes last: it takes anything.
std::span<const Codec* const> Codecs();
std::span<const Container* const> Containers();

// A save state, or the game's battery save (state/BatterySave.h): 2 KiB of
// battery RAM, no work RAM, its save files the entries.
enum class DocumentKind { State, BatterySave };

// What a recognised file is.
struct Recognition {
    // nullptr for a battery save.
    const Container* container = nullptr;
    Emulator emulator = Emulator::Zsnes;
    // The outermost coding.
    Compression compression = Compression::None;
    std::size_t ramOffset = 0;
    std::size_t ramLength = 0;
    WriteMode writeMode = WriteMode::InPlace;
    // The cartridge's battery RAM in the innermost content (length 0: none
    // known).
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
    DocumentKind kind = DocumentKind::State;
};

// A container recognised from a plain file's first bytes and its size alone
// (ZSNES). std::nullopt when no such container claims the head; throws
// EStateFormat when one claims it and refuses it (too short).
std::optional<Recognition> RecogniseHead(ByteSpan head, std::uint64_t fileSize);

// A whole file taken apart: every layer's bytes and where the RAM is in the
// innermost. entry chooses among several states (std::nullopt: the default).
class DecodedState {
public:
    // Throws EStateFormat for anything Kestrove does not know or that is
    // damaged, and for a state whose RAM does not hold every field the
    // editor reads (ramLength at most minimumRam). The game's battery save
    // is recognised first (exactly its size, every file in order): its
    // entries are the save files in use ("A", "B", "C"), the first the
    // default; no RAM (ramLength 0), written by replacing the file.
    DecodedState(ByteVector raw, std::optional<std::size_t> entry = std::nullopt, std::size_t minimumRam = 0);

    const Recognition& recognition() const { return recognition_; }
    // The states the outermost layer holds, and the one chosen.
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t entry() const { return entry_; }

    // The file's bytes, and the innermost content.
    const ByteVector& raw() const { return layers_.front(); }
    const ByteVector& content() const { return layers_.back(); }
    ByteVector& content() { return layers_.back(); }

    // The file's bytes for the content as it is now, every layer coded
    // again (the innermost first); raw() is unchanged until Adopt.
    ByteVector Encode();
    // The file now holds encoded, what the last Encode returned.
    void Adopt(ByteVector encoded);
    // A byte written in place, in the file's bytes and the content alike.
    void SetInPlace(std::size_t contentOffset, std::uint8_t value);

private:
    Recognition recognition_;
    std::vector<std::string> entries_;
    std::size_t entry_ = 0;
    // layers_[0] the file, then each layer's decoded bytes; codecs_[i]
    // turns layers_[i] into layers_[i + 1], entries_[i] the entry taken.
    std::vector<ByteVector> layers_;
    std::vector<const Codec*> codecs_;
    std::vector<std::size_t> chosen_;
    // The layers between the file and the content as the last Encode made
    // them.
    std::vector<ByteVector> encodedLayers_;
};

// The compression around a state, from its first bytes: gzip (1F 8B),
// RetroArch's RZIP ("#RZIPv\x01#", "#RZIPv\x02#" where Zstandard is built
// in), bsnes' .bsz and .bst, a packed Mesen 2 state, or none.
Compression DetectCompression(ByteSpan raw);

// The decoded content. Compression::None returns raw as it is. Throws
// EStateFormat for damaged data, trailing garbage, or a result larger than
// MaxDecodedSize.
ByteVector Decompress(Compression compression, ByteSpan raw);

// Encodes decoded content again with the same kind of compression as
// originalRaw (gzip stays gzip, RZIP keeps the original's chunk size).
// Compression::None returns decoded as it is. Throws EStateFormat for
// content larger than MaxDecodedSize, and for RZIP when originalRaw has no
// valid RZIP header or the content is empty.
ByteVector Compress(Compression compression, ByteSpan decoded, ByteSpan originalRaw);

// Where the work RAM is in decoded content, by every container (ZSNES
// included, as if the content were a whole plain file). std::nullopt for
// content that is none of these or is damaged.
std::optional<RamLocation> FindWorkRam(ByteSpan decoded);

}  // namespace SaveState
