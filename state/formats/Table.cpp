// Every coding and container Kestrove knows, in the order they are asked.
// A new format: its file in this folder, its declaration and its row here.

#include <array>

#include "state/Formats.h"

namespace SaveState {

namespace Detail {
const Codec& Gzip();
const Codec& Rzip();
const Codec& Bsz();
const Codec& Bst();
const Codec& MesenPacked();
const Codec& Plain();

const Container& Zsnes();
const Container& Snes9x();
const Container& Rastate();
const Container& Mednafen();
const Container& BsnesMercury();
const Container& Bsnes();
const Container& Higan();
const Container& Ares();
const Container& Mesen();
}  // namespace Detail

std::span<const Codec* const> Codecs()
{
    // Plain last: it takes anything.
    static const std::array<const Codec*, 6> codecs{&Detail::Gzip(), &Detail::Rzip(),        &Detail::Bsz(),
                                                    &Detail::Bst(),  &Detail::MesenPacked(), &Detail::Plain()};
    return codecs;
}

std::span<const Container* const> Containers()
{
    static const std::array<const Container*, 9> containers{
        &Detail::Zsnes(),        &Detail::Snes9x(),
        &Detail::Rastate(),  // RetroArch's container
        &Detail::Mednafen(),
        &Detail::BsnesMercury(),  // RetroArch's bsnes-mercury core, saved bare
        &Detail::Bsnes(),        &Detail::Higan(),  &Detail::Ares(), &Detail::Mesen(),
    };
    return containers;
}

}  // namespace SaveState
