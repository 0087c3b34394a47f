// Puts the internal checksum and its complement into a LoROM image built
// by ld65: the 16-bit sum of every byte, counted with the checksum fields
// holding FFFF/0000 (which add up as any checksum and its complement do).
// Usage: kestrove_snes_checksum <image.sfc>; the image is changed in place.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image.sfc>\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> image;
    {
        std::ifstream in(argv[1], std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A power-of-two LoROM image: no mirroring to account for.
    constexpr std::size_t header = 0x7FC0;
    if (image.size() < 0x8000 || (image.size() & (image.size() - 1)) != 0) {
        std::fprintf(stderr, "%s: not a power-of-two image of 32 KiB or more\n", argv[1]);
        return 1;
    }
    image[header + 0x1C] = 0xFF;  // complement
    image[header + 0x1D] = 0xFF;
    image[header + 0x1E] = 0x00;  // checksum
    image[header + 0x1F] = 0x00;
    std::uint16_t sum = 0;
    for (std::uint8_t byte : image)
        sum = static_cast<std::uint16_t>(sum + byte);
    const std::uint16_t complement = static_cast<std::uint16_t>(~sum);
    image[header + 0x1C] = static_cast<std::uint8_t>(complement & 0xFF);
    image[header + 0x1D] = static_cast<std::uint8_t>(complement >> 8);
    image[header + 0x1E] = static_cast<std::uint8_t>(sum & 0xFF);
    image[header + 0x1F] = static_cast<std::uint8_t>(sum >> 8);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
