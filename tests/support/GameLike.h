#pragma once

// Makes the work RAM inside a synthetic state look like Super Mario World's,
// as the editor checks before its first write: the sprite-reset routine the
// game's reset code writes at $7F8000 (LDA #$F0, 128 times STA $0201+4i,
// RTL), and values the game can hold: a level running (game mode $14),
// Mario's turn on no Yoshi, the time 321, no switch palace on. Standard C++
// only.

#include <cstddef>
#include <cstdint>

// ram: where the work RAM starts in content (a std::string or a byte vector).
template <class Content> void MakeGameLike(Content& content, std::size_t ram)
{
    const auto put = [&content, ram](std::size_t address, int value) {
        content.at(ram + address) = static_cast<typename Content::value_type>(value);
    };
    std::size_t at = 0x18000;
    put(at++, 0xA9);
    put(at++, 0xF0);
    for (int i = 0; i < 128; ++i) {
        const int target = 0x0201 + 4 * i;
        put(at++, 0x8D);
        put(at++, target & 0xFF);
        put(at++, target >> 8);
    }
    put(at, 0x6B);
    put(0x0100, 0x14);  // game mode: a level
    put(0x0DB3, 0);  // Mario's turn
    put(0x187A, 0);  // not riding Yoshi
    put(0x0F31, 3);
    put(0x0F32, 2);
    put(0x0F33, 1);
    for (std::size_t palace = 0x1F27; palace <= 0x1F2A; ++palace)
        put(palace, 0);
}
