#include "toolkit/sobel.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/texture.h"

namespace toolkit {

AngleTableType AngleTable;

void FillAngleTable() {
    // (-i, -j) has the same quotient as (i, j) and (i, -j) the opposite one, and a fraction has the
    // quotient of its lowest terms, all to the bit (the arctangent is odd to the bit too). So an
    // arctangent is taken only for fractions in lowest terms with j >= 0, about 40 000 of the 130 000,
    // and written to the four cells of each multiple of it. Every cell has one lowest-terms fraction,
    // so each is written once; the rows of i go to the pool.
    for (int j = -255; j <= 255; ++j) AngleTable(0, j) = 3.14159;
    ParallelFor(1, 256, 16, [](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            // j shares a factor with i where a prime factor of i divides it (0 for every i above 1).
            bool shared[256] = {};
            int rest = i;
            for (int p = 2; rest > 1; ++p) {
                if (p * p > rest) p = rest;
                if (rest % p != 0) continue;
                for (int j = 0; j <= 255; j += p) shared[j] = true;
                while (rest % p == 0) rest /= p;
            }
            for (int j = 0; j <= 255; ++j) {
                if (shared[j]) continue;
                const double a = std::atan(double(j) / double(i));
                const double up = a + 1.5707, down = -a + 1.5707;
                for (int gi = i, gj = j; gi <= 255 && gj <= 255; gi += i, gj += j) {
                    AngleTable(gi, gj) = AngleTable(-gi, -gj) = up;
                    AngleTable(gi, -gj) = AngleTable(-gi, gj) = down;
                }
            }
        }
    });
}

namespace {

// Luminance (30 R + 59 G + 11 B) div 100 of one row.
void luminanceRow(const uint8_t* row, int width, int bpp, uint8_t* out) {
    for (int x = 0; x < width; ++x, row += bpp) out[x] = uint8_t((30 * row[2] + 59 * row[1] + 11 * row[0]) / 100);
}

inline void darken(uint8_t* p, int t) {
    p[0] = uint8_t(p[0] > t ? p[0] - t : 0);
    p[1] = uint8_t(p[1] > t ? p[1] - t : 0);
    p[2] = uint8_t(p[2] > t ? p[2] - t : 0);
}

}  // namespace

void DrawSobelStrokes(StyleContext& ctx, const Bitmap& srcIn, Bitmap& dst, int threshold, int darkness, int length) {
    checkLimits(srcIn.width(), srcIn.height(), kRowTableLarge);
    Bitmap holder;
    if (&srcIn == &dst) holder.assign(srcIn);
    const Bitmap& src = &srcIn == &dst ? holder : srcIn;
    const int W = src.width(), H = src.height();
    dst.setPixelFormat(src.pixelFormat());
    dst.setSize(W, H);
    dst.fill(kWhite);
    const bool preview = ctx.previewMode();
    const int bpp = src.bytesPerPixel();

    std::vector<uint8_t*> rows(size_t(std::max(H, 0)));
    for (int y = 0; y < H; ++y) rows[size_t(y)] = dst.scanLine(y);
    // Three rolling rows of luminance: above, current, below.
    std::vector<uint8_t> lumBuf(size_t(std::max(W, 0)) * 3);
    uint8_t* lum[3] = {lumBuf.data(), lumBuf.data() + W, lumBuf.data() + 2 * size_t(W)};
    if (H >= 3) {
        luminanceRow(src.scanLine(0), W, bpp, lum[0]);
        luminanceRow(src.scanLine(1), W, bpp, lum[1]);
    }
    const int toneOffset = (150 - darkness) / 4;
    for (int y = 1; y <= H - 2; ++y) {
        luminanceRow(src.scanLine(y + 1), W, bpp, lum[2]);
        const uint8_t* a = lum[0];
        const uint8_t* m = lum[1];
        const uint8_t* b = lum[2];
        for (int x = 1; x <= W - 2; ++x) {
            int gx = (a[x - 1] + 2 * m[x - 1] + b[x - 1] - a[x + 1] - 2 * m[x + 1] - b[x + 1]) / 4;
            int gy = (a[x - 1] + 2 * a[x] + a[x + 1] - b[x - 1] - 2 * b[x] - b[x + 1]) / 4;
            gx = clampTo(gx, -255, 255);
            gy = clampTo(gy, -255, 255);
            const int agx = std::abs(gx), agy = std::abs(gy);
            const int s = (agx + agy) / 2;
            if (s < threshold || std::abs(agx - agy) <= 1) continue;
            const double dir = AngleTable(gx, gy);
            const double ca = std::cos(dir), sa = std::sin(dir);
            const int64_t n = (int64_t(s / 4) * length) / 50;
            const int64_t tone0 = (int64_t(s / 2) * length) / 50 - toneOffset;
            for (int64_t k = 0; k <= n; ++k) {
                const int64_t t = tone0 - k;
                if (t <= 0) break;
                const int tt = int(std::min<int64_t>(t, 255));
                const int dx = int(std::floor(double(k) * ca));
                const int dy = int(std::floor(double(k) * sa));
                const int x1 = x - dx, y1 = y - dy;
                if (y1 >= 0 && y1 <= H - 2 && x1 >= 0 && x1 <= W - 2) darken(rows[size_t(y1)] + size_t(x1) * bpp, tt);
                const int x2 = x + dx, y2 = y + dy;
                if (y2 >= 0 && y2 <= H - 2 && x2 >= 0 && x2 <= W - 2) darken(rows[size_t(y2)] + size_t(x2) * bpp, tt);
            }
        }
        uint8_t* first = lum[0];
        lum[0] = lum[1];
        lum[1] = lum[2];
        lum[2] = first;
        if (!preview) {
            ReportProgress(ctx, (y * 100) / H, 99, 1, 2);
            if (y % 20 == 0) {
                ctx.processMessages();
                ctx.views.refreshResult();
                if (ctx.flags.AbortRequested) return;
            }
        }
    }
    if (ctx.panel.CheckBox2) SoftenBitmap(dst);
    if (ctx.panel.CheckBox3) ApplyPaperTexture(dst, ctx.main.Image4, TextureStrength(ctx.panel.TextureListIndex));
}

}  // namespace toolkit
