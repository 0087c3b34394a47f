#include "state/SaveStateLayout.h"

#include <array>

namespace SaveState {

namespace {
// Stored Yoshi byte for each list index: none, yellow, blue, red, green.
constexpr std::array<int, 5> YoshiBytes{0, 4, 6, 8, 10};
}  // namespace

int YoshiIndexFromByte(int storedByte)
{
    for (int index = 0; index < static_cast<int>(YoshiBytes.size()); ++index)
        if (YoshiBytes[index] == storedByte)
            return index;
    return NoEntry;
}

int YoshiByteFromIndex(int listIndex)
{
    if (listIndex < 0 || listIndex >= static_cast<int>(YoshiBytes.size()))
        return NoEntry;
    return YoshiBytes[listIndex];
}

}  // namespace SaveState
