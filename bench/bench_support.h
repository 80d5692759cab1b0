// Pictures for the benchmarks: photo-like content (smooth gradients, edges, fine texture) made on the
// spot, so no benchmark depends on a file.
#pragma once

#include <algorithm>
#include <cmath>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace bench {

inline toolkit::Bitmap MakePhotoLike(int w, int h) {
    toolkit::Bitmap b(w, h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 24) & 15) - 8;
            const double fx = double(x) / w, fy = double(y) / h;
            int r = int(120 + 100 * std::sin(6.0 * fx + 2.0 * fy)) + n;
            int g = int(110 + 90 * std::cos(5.0 * fy - 3.0 * fx)) + n;
            int bl = int(100 + 80 * std::sin(9.0 * fx * fy + 1.0)) + n;
            if ((x / (w / 8 + 1) + y / (h / 6 + 1)) % 2) r = r * 3 / 5, g = g * 3 / 5;  // hard edges
            row[3 * x] = uint8_t(std::clamp(bl, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
        }
    }
    return b;
}

// A context for benchmark runs: no window, full-size mode (Busy set, panel hidden) unless preview.
struct BenchContext : toolkit::HeadlessContext {
    explicit BenchContext(bool preview = false) {
        main.Busy = !preview;
        panel.Visible = preview;
    }
};

}  // namespace bench
