// Small pictures whose pixels tell where they came from, for the resampling and rotation tests.
#pragma once

#include "toolkit/bitmap.h"

namespace geometry_test {

// Blue of pixel (x, y) is x + 10 y (so pictures up to 10 wide and 25 high stay unique and never
// white); green and red are 0. In 32 bits, alpha is 100 + x.
inline toolkit::Bitmap Mapped(int w, int h, toolkit::PixelFormat f = toolkit::PixelFormat::pf24bit) {
    toolkit::Bitmap b(w, h, f);
    const int bpp = b.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        uint8_t* r = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = r + bpp * x;
            p[0] = uint8_t(x + 10 * y);
            p[1] = 0;
            p[2] = 0;
            if (bpp == 4) p[3] = uint8_t(100 + x);
        }
    }
    return b;
}

// The source index x + 10 y a pixel carries, or -1 for white background.
inline int SourceOf(const toolkit::Bitmap& b, int x, int y) {
    const uint8_t* p = b.scanLine(y) + b.bytesPerPixel() * x;
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) return -1;
    return p[0];
}

inline int Blue(const toolkit::Bitmap& b, int x, int y) { return b.scanLine(y)[b.bytesPerPixel() * x]; }

inline void SetGrey(toolkit::Bitmap& b, int x, int y, int v) {
    uint8_t* p = b.scanLine(y) + b.bytesPerPixel() * x;
    p[0] = p[1] = p[2] = uint8_t(v);
}

}  // namespace geometry_test
