/*
 * Peels the codings off a state, finds the work RAM in what is left and codes it all again after a
 * change. DecodedState does this for a whole file: its constructor decodes until only the plain
 * coding matches, then asks the containers. Edits go to the innermost layer, Encode builds new
 * file bytes from there outwards, and Adopt makes them current. Decompress and Compress handle a
 * single layer.
 */
#include "state/Formats.h"

#include <algorithm>

#include "state/BatterySave.h"

namespace SaveState {

std::vector<std::string> Codec::Entries(ByteSpan) const
{
    return {std::string()};
}

std::size_t Codec::DefaultEntry(ByteSpan) const
{
    return 0;
}

namespace {

// The first coding of the table that takes raw at this depth.
const Codec& CodecOf(ByteSpan raw, bool outermost)
{
    // Below the file's own layer only codings that allow nesting are asked, and the plain one,
    // which must stay eligible at every depth because it ends the peeling.
    for (const Codec* codec : Codecs())
        if ((outermost || !codec->Outermost() || codec->IsPlain()) && codec->Detect(raw))
            return *codec;
    // Not reached: the plain coding takes anything.
    return *Codecs().back();
}

// The first container that claims content and finds the RAM in it.
struct Located {
    const Container* container;
    RamLocation location;
};

std::optional<Located> Locate(ByteSpan content, std::span<const Codec* const> layers)
{
    for (const Container* container : Containers()) {
        if (container->HeadSize() > 0 && !layers.empty())
            continue;
        if (!container->Claims(content))
            continue;
        // A container that claims the content may still refuse it; the search then goes on, while
        // in RecogniseHead a refusal throws.
        if (const std::optional<RamLocation> location = container->Locate(content, content.size(), layers))
            return Located{container, *location};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Recognition> RecogniseHead(ByteSpan head, std::uint64_t fileSize)
{
    for (const Container* container : Containers()) {
        if (container->HeadSize() == 0 || head.size() < container->HeadSize() ||
            !container->Claims(head.first(container->HeadSize())))
            continue;
        const std::optional<RamLocation> location = container->Locate(head, fileSize, {});
        if (!location)
            throw EStateFormat("a state too short to hold the game's values");
        return Recognition{container,           location->emulator, Compression::None,       location->ramOffset,
                           location->ramLength, WriteMode::InPlace, location->batteryOffset, location->batteryLength};
    }
    return std::nullopt;
}

DecodedState::DecodedState(ByteVector raw, std::optional<std::size_t> entry, std::size_t minimumRam)
{
    if (IsBatterySave(raw)) {
        for (const SaveFileInUse& file : SaveFilesInUse(raw))
            entries_.push_back(file.name);
        // With no save file in use the list is empty, so even the default 0 is refused.
        entry_ = entry.value_or(0);
        if (entry_ >= entries_.size())
            throw EStateFormat("no such state in the file");
        layers_.push_back(std::move(raw));
        recognition_.kind = DocumentKind::BatterySave;
        recognition_.writeMode = WriteMode::Replace;
        return;
    }
    layers_.push_back(std::move(raw));
    std::size_t decoded = 0;  // bytes decoded over every layer, for the cap
    for (;;) {
        const Codec& codec = CodecOf(layers_.back(), codecs_.empty());
        if (codec.IsPlain())
            break;
        // Four codings around a state pass; a fifth is refused.
        if (codecs_.size() == MaxLayers)
            throw EStateFormat("too many layers of coding");
        const ByteSpan coded = layers_.back();
        std::size_t chosen = codec.DefaultEntry(coded);
        // The caller's entry applies to the file's own layer; deeper layers take their default.
        if (codecs_.empty()) {
            entries_ = codec.Entries(coded);
            if (entry)
                chosen = *entry;
            if (chosen >= entries_.size())
                throw EStateFormat("no such state in the file");
        }
        // The limit is what earlier layers left of the cap: after a first layer of 3 MiB, the
        // second may yield at most 5 MiB. The subtraction relies on each Decode keeping to its
        // limit.
        ByteVector inner = codec.Decode(coded, chosen, MaxDecodedSize - decoded);
        decoded += inner.size();
        codecs_.push_back(&codec);
        chosen_.push_back(chosen);
        layers_.push_back(std::move(inner));
    }
    if (codecs_.empty()) {
        entries_ = {std::string()};
        if (entry && *entry != 0)
            throw EStateFormat("no such state in the file");
        // No Decode ran to enforce the cap, so an uncoded file is measured here.
        if (layers_.front().size() > MaxDecodedSize)
            throw EStateFormat("state too large");
    }
    entry_ = codecs_.empty() ? 0 : chosen_.front();

    const ByteSpan state = layers_.back();
    const std::optional<Located> found = Locate(state, codecs_);
    if (!found)
        throw EStateFormat("unknown content");
    const RamLocation& location = found->location;
    // With minimumRam 100, a length of 100 covers addresses 0 to 99 and is refused; 101 passes.
    if (location.ramLength <= minimumRam || location.ramOffset + location.ramLength > state.size())
        throw EStateFormat("the work RAM is too short");
    // The loop stops before storing a plain coding, so this is true exactly when codecs_ is empty.
    const bool inPlace = std::all_of(codecs_.begin(), codecs_.end(), [](const Codec* c) { return c->IsPlain(); });
    recognition_ = Recognition{found->container,
                               location.emulator,
                               codecs_.empty() ? Compression::None : codecs_.front()->compression(),
                               location.ramOffset,
                               location.ramLength,
                               inPlace ? WriteMode::InPlace : WriteMode::Replace,
                               location.batteryOffset,
                               location.batteryLength};
}

ByteVector DecodedState::Encode()
{
    if (layers_.back().size() > MaxDecodedSize)
        throw EStateFormat("state too large");
    encodedLayers_.clear();
    if (codecs_.empty())
        return layers_.back();
    // From the innermost out: each layer's coding around the one inside it.
    ByteVector inner;
    // With two codings, the first pass turns layers_[2] into a new layers_[1] and the second wraps
    // that into the file. The new middle layer goes to the front of encodedLayers_, which keeps
    // that list ordered from the file inwards.
    for (std::size_t i = codecs_.size(); i-- > 0;) {
        const ByteSpan content = i + 1 == codecs_.size() ? ByteSpan(layers_.back()) : ByteSpan(inner);
        ByteVector outer = codecs_[i]->Encode(layers_[i], chosen_[i], content);
        if (i + 1 != codecs_.size())
            encodedLayers_.insert(encodedLayers_.begin(), std::move(inner));
        inner = std::move(outer);
    }
    return inner;
}

void DecodedState::Adopt(ByteVector encoded)
{
    layers_.front() = std::move(encoded);
    // encodedLayers_[0] belongs just inside the file, hence the shift by one; the innermost
    // content already holds the edits.
    for (std::size_t i = 0; i < encodedLayers_.size(); ++i)
        layers_[i + 1] = std::move(encodedLayers_[i]);
    encodedLayers_.clear();
}

void DecodedState::SetInPlace(std::size_t contentOffset, std::uint8_t value)
{
    // For WriteMode::InPlace, where the file is the only layer and an offset means the same in
    // file and content. contentOffset must be below the content's size.
    for (ByteVector& layer : layers_)
        layer[contentOffset] = value;
}

Compression DetectCompression(ByteSpan raw)
{
    return CodecOf(raw, true).compression();
}

ByteVector Decompress(Compression compression, ByteSpan raw)
{
    // Undoes one layer and takes its entry 0; a coding inside the result stays.
    for (const Codec* codec : Codecs())
        if (codec->compression() == compression)
            return codec->Decode(raw, 0, MaxDecodedSize);
    throw EStateFormat("unknown compression");
}

ByteVector Compress(Compression compression, ByteSpan decoded, ByteSpan originalRaw)
{
    if (decoded.size() > MaxDecodedSize)
        throw EStateFormat("state too large");
    for (const Codec* codec : Codecs())
        if (codec->compression() == compression)
            return codec->Encode(originalRaw, 0, decoded);
    throw EStateFormat("unknown compression");
}

std::optional<RamLocation> FindWorkRam(ByteSpan decoded)
{
    // With no layers given, containers with a head are asked too.
    const std::optional<Located> found = Locate(decoded, {});
    if (!found)
        return std::nullopt;
    return found->location;
}

}  // namespace SaveState
