#pragma once

// The icon's window sizes as ready pixels (premultiplied ARGB, one unsigned
// int each, row by row), generated at build time from resources/icons.
struct IconPixels {
    int size;
    const unsigned int* pixels;
};

extern const IconPixels WindowIconPixels[];
extern const int WindowIconPixelsCount;
