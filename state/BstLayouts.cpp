#include "state/BstLayouts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace SaveState::BstLayouts {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t VersionSize = 16;

struct Layout {
    std::string_view version;
    std::size_t ramBase;  // the work RAM's offset without cartridge RAM
};

// bsnes: the version at 8.
constexpr std::size_t BsnesVersionAt = 8;
constexpr std::array<Layout, 2> BsnesLayouts{{{"115", 644}, {"115.1", 644}}};

// ares: the version at 5; 126 writes "125".
constexpr std::size_t AresVersionAt = 5;
constexpr std::array<Layout, 10> AresLayouts{{
    {"125", 651},
    {"127", 652},
    {"128", 652},
    {"129", 652},
    {"130", 652},
    {"131", 652},
    {"v131", 652},
    {"v143.1", 652},
    {"v144", 652},
    {"v146", 652},
}};

// The NUL-terminated text of a char[16] field at at; std::nullopt when it
// does not fit or has no NUL, or when the bytes after the NUL are not all
// NUL (the emulators clear the field first).
std::optional<std::string_view> Version(Bytes state, std::size_t at)
{
    if (state.size() < at + VersionSize)
        return std::nullopt;
    const Bytes field = state.subspan(at, VersionSize);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    if (end == field.end() || !std::all_of(end, field.end(), [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(end - field.begin()));
}

template <std::size_t N>
std::optional<std::size_t> Base(const std::array<Layout, N>& layouts, std::optional<std::string_view> version)
{
    if (!version)
        return std::nullopt;
    for (const Layout& layout : layouts)
        if (layout.version == *version)
            return layout.ramBase;
    return std::nullopt;
}

std::optional<RamLocation> At(Bytes state, Emulator emulator, std::size_t base)
{
    const std::size_t ram = base + GameCartridgeRam;
    if (state.size() < ram || state.size() - ram < WorkRamSize)
        return std::nullopt;
    return RamLocation{emulator, ram, WorkRamSize};
}

std::uint32_t Le32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

std::optional<RamLocation> FindWorkRam(std::span<const std::uint8_t> state)
{
    if (state.size() < 8 || !std::equal(state.begin(), state.begin() + 4, "BST1"))
        return std::nullopt;
    // bsnes states their own size after the signature.
    if (Le32(state, 4) == state.size())
        if (const auto base = Base(BsnesLayouts, Version(state, BsnesVersionAt)))
            return At(state, Emulator::Bsnes, *base);
    // ares: a boolean, then the version.
    if (state[4] <= 1)
        if (const auto base = Base(AresLayouts, Version(state, AresVersionAt)))
            return At(state, Emulator::Ares, *base);
    return std::nullopt;
}

}  // namespace SaveState::BstLayouts
