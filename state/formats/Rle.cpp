/*
 * Unpacks and packs run-length data in units of a size the caller chooses. The coded bytes record
 * neither unitSize nor minRun, so Decode needs the same values Encode was given. Decode checks
 * each length before copying and throws rather than return partial output. Encode scans forward
 * once, holding back units that do not repeat until a long enough run, a full packet or the end
 * flushes them.
 */
#include "state/formats/Rle.h"

#include <cstring>

#include "state/Formats.h"

namespace SaveState::Rle {

namespace {

bool SameUnit(const std::uint8_t* a, const std::uint8_t* b, std::size_t unitSize)
{
    // bsnes' units are one or two bytes: compared directly, not by a call
    // per unit.
    if (unitSize == 1)
        return *a == *b;
    if (unitSize == 2)
        return a[0] == b[0] && a[1] == b[1];
    return std::memcmp(a, b, unitSize) == 0;
}

}  // namespace

std::vector<std::uint8_t> Decode(std::span<const std::uint8_t> coded, std::size_t unitSize, std::size_t minRun,
                                 std::size_t maxSize)
{
    if (coded.size() < 8)
        throw EStateFormat("run-length size cut short");
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < 8; ++i)
        size |= std::uint64_t{coded[i]} << (8 * i);
    // Compared while still 64 bits wide, before the cast and the reserve, so an oversized claim
    // allocates nothing.
    if (size > maxSize)
        throw EStateFormat("decoded state too large");
    if (size % unitSize != 0)
        throw EStateFormat("run-length size not a whole number of units");

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    std::size_t at = 8;
    while (out.size() < size) {
        if (at == coded.size())
            throw EStateFormat("run-length data ends early");
        const std::uint8_t packet = coded[at++];
        const bool repeat = packet >= 128;
        // With minRun 4, byte 130 gives 2 + 4 = 6 repeats, while byte 5 gives 6 literal units.
        const std::size_t units = repeat ? (packet & 127u) + minRun : packet + 1u;
        // out never grows past size, so the subtraction cannot wrap.
        if (units * unitSize > size - out.size())
            throw EStateFormat("run-length packet past the stated size");
        const std::size_t bytesIn = repeat ? unitSize : units * unitSize;
        if (bytesIn > coded.size() - at)
            throw EStateFormat("run-length data ends early");
        if (repeat) {
            for (std::size_t i = 0; i < units; ++i)
                out.insert(out.end(), coded.begin() + at, coded.begin() + at + unitSize);
        } else {
            out.insert(out.end(), coded.begin() + at, coded.begin() + at + bytesIn);
        }
        at += bytesIn;
    }
    if (at != coded.size())
        throw EStateFormat("data after the run-length packets");
    return out;
}

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data, std::size_t unitSize, std::size_t minRun)
{
    const std::size_t units = data.size() / unitSize;
    // Seven bits hold run - minRun, so with minRun 4 a packet covers up to 131 units; a longer run
    // continues in the next packet.
    const std::size_t maxRun = 127 + minRun;
    std::vector<std::uint8_t> out;
    out.reserve(8 + data.size() + data.size() / 128 + 1);
    for (std::size_t i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(std::uint64_t{data.size()} >> (8 * i)));

    const auto unit = [&](std::size_t index) { return data.data() + index * unitSize; };
    std::size_t literalStart = 0;  // first unit not yet coded
    std::size_t at = 0;
    const auto flushLiterals = [&](std::size_t end) {
        // Needs 1 to 128 pending units: 128 is stored as 127, which keeps the repeat bit clear.
        out.push_back(static_cast<std::uint8_t>(end - literalStart - 1));
        out.insert(out.end(), unit(literalStart), unit(end));
    };
    while (at < units) {
        std::size_t run = 1;
        while (at + run < units && run < maxRun && SameUnit(unit(at), unit(at + run), unitSize))
            ++run;
        if (run >= minRun) {
            // Pending literals go out first, or the packets would leave the order of the data.
            if (at > literalStart)
                flushLiterals(at);
            out.push_back(static_cast<std::uint8_t>(128 | (run - minRun)));
            out.insert(out.end(), unit(at), unit(at) + unitSize);
            at += run;
            literalStart = at;
        } else {
            // A run below minRun joins the literals one unit at a time.
            ++at;
            if (at - literalStart == 128) {
                flushLiterals(at);
                literalStart = at;
            }
        }
    }
    if (at > literalStart)
        flushLiterals(at);
    return out;
}

}  // namespace SaveState::Rle
