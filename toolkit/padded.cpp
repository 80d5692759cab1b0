/*
 * Makes the padded copy row by row on the pool: each row is filled white, then every offset's
 * overlapping source row is copied in, clipped to the buffer.
 */
#include "toolkit/padded.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

namespace toolkit {

// Negative sizes clamp to zero, which gives an empty buffer and no rows to fill.
PaddedPicture::PaddedPicture(const Bitmap& source, int pw, int ph, std::initializer_list<std::pair<int, int>> at,
                             bool biased)
    : w_(std::max(pw, 0)), h_(std::max(ph, 0)), data_(new uint8_t[size_t(w_) * size_t(h_) * 3]) {
    const std::vector<std::pair<int, int>> offsets(at);
    const ReadRows src(source);
    const int sw = source.width(), sh = source.height(), sbpp = source.bytesPerPixel();
    // Each row is whole in itself: white, then every drawing that covers it, in order.
    ParallelFor(0, h_, RowGrain(h_, w_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d0 = row(y);
            std::memset(d0, 255, stride());
            for (const auto& [dx, dy] : offsets) {
                if (y < dy || y >= dy + sh) continue;
                const int x0 = std::max(0, dx), x1 = std::min(w_, dx + sw);
                if (x1 <= x0) continue;
                // The source column is x0 - dx: with dx = -2, x0 is 0 and copying starts at source
                // column 2.
                const uint8_t* s = src[y - dy] + size_t(sbpp) * size_t(x0 - dx);
                uint8_t* d = d0 + size_t(x0) * 3;
                if (sbpp == 3) {
                    std::memcpy(d, s, size_t(x1 - x0) * 3);
                } else {
                    // Pixels wider than three bytes keep only their first three bytes.
                    for (int x = x0; x < x1; ++x, s += sbpp, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
                }
            }
            // The flip comes last and covers the whole row, so the white borders become 0x7F too.
            if (biased)
                for (uint8_t* p = d0; p != d0 + stride(); ++p) *p ^= 0x80;
        }
    });
}

}  // namespace toolkit
