#include "toolkit/sobel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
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

namespace {

// The strokes' sheet: a new picture of W x H, every byte of every pixel 255 (white, opaque in 32 bits).
// A 12-megapixel sheet is 36 MB to clear, and the first writes to new memory fault its pages in, so
// the rows are cleared on the pool instead of by the bitmap's own fill on one thread.
void whiteSheet(Bitmap& dst, int W, int H, PixelFormat format) {
    dst.setPixelFormat(format);
    if (W <= 0 || H <= 0) {
        dst.setSize(W, H);
        return;
    }
    dst.image() = QImage(W, H, format == PixelFormat::pf24bit ? QImage::Format_BGR888 : QImage::Format_ARGB32);
    if (dst.image().isNull()) throw std::bad_alloc();
    const WritableRows rows(dst);
    const size_t bytes = size_t(W) * size_t(dst.bytesPerPixel());
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memset(rows[y], 255, bytes);
    });
}

}  // namespace

void DrawSobelStrokes(StyleContext& ctx, const Bitmap& srcIn, Bitmap& dst, int threshold, int darkness, int length) {
    checkLimits(srcIn.width(), srcIn.height(), kRowTableLarge);
    Bitmap holder;
    if (&srcIn == &dst) holder.assign(srcIn);
    const Bitmap& src = &srcIn == &dst ? holder : srcIn;
    const int W = src.width(), H = src.height();
    whiteSheet(dst, W, H, src.pixelFormat());
    const bool preview = ctx.previewMode();
    const int bpp = src.bytesPerPixel();
    const WritableRows rows(dst);
    const ReadRows srcRows(src);
    const int toneOffset = (150 - darkness) / 4;
    // A stroke takes at most (255 div 4) x length div 50 + 1 steps, and fewer while its tone lasts; step k
    // lands at most k rows from its centre.
    const int64_t steps = std::min((int64_t(255 / 4) * length) / 50, (int64_t(255 / 2) * length) / 50 - toneOffset - 1);
    const int reach = int(std::clamp<int64_t>(steps, 0, std::max(H, 0)));

    // Every step takes its tone off each channel and stops at 0, so a pixel ends at 255 less the sum of
    // the tones that reach it, held at 0, in whatever order they come: the rows can be drawn apart.
    // Rows b0 .. b1 - 1 of the sheet take the steps that land on them from the centres of rows
    // y0 .. y1 (of 1 .. H - 2); each band of rows reads the centres up to `reach` rows beyond it.
    auto drawBand = [&](int b0, int b1, int y0, int y1) {
        const int c0 = std::max(y0, b0 - reach), c1 = std::min(y1, b1 - 1 + reach);
        if (c0 > c1) return;
        // Three rolling rows of luminance: above, current, below.
        std::vector<uint8_t> lumBuf(size_t(W) * 3);
        uint8_t* lum[3] = {lumBuf.data(), lumBuf.data() + W, lumBuf.data() + 2 * size_t(W)};
        luminanceRow(srcRows[c0 - 1], W, bpp, lum[0]);
        luminanceRow(srcRows[c0], W, bpp, lum[1]);
        const int last = std::min(b1 - 1, H - 2);
        for (int y = c0; y <= c1; ++y) {
            luminanceRow(srcRows[y + 1], W, bpp, lum[2]);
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
                    const int x1 = x - dx, yy1 = y - dy;
                    if (yy1 >= b0 && yy1 <= last && x1 >= 0 && x1 <= W - 2) darken(rows[yy1] + size_t(x1) * bpp, tt);
                    const int x2 = x + dx, yy2 = y + dy;
                    if (yy2 >= b0 && yy2 <= last && x2 >= 0 && x2 <= W - 2) darken(rows[yy2] + size_t(x2) * bpp, tt);
                }
            }
            uint8_t* first = lum[0];
            lum[0] = lum[1];
            lum[1] = lum[2];
            lum[2] = first;
        }
    };
    // The centres of rows y0 .. y1, with the sheet's rows split into bands on the pool.
    auto drawRows = [&](int y0, int y1) {
        const int b0 = std::max(0, y0 - reach), b1 = std::min(H - 1, y1 + reach + 1);
        const int grain = std::max(RowGrain(b1 - b0, W), 3 * reach);
        ParallelFor(b0, b1, grain, [&](int r0, int r1) { drawBand(r0, r1, y0, y1); });
    };
    if (H < 3) {
        // No centre row.
    } else if (preview) {
        drawRows(1, H - 2);
    } else {
        // Each row's progress step, and every 20th row's pump, refresh and stop check, come after its
        // strokes. The steps of a batch of rows run first, in row order, then the rows up to the one
        // after which a stop was seen are drawn; a run with no events to handle takes all rows at once.
        const int batch = ctx.eventsHandled() ? 200 : H;
        for (int y0 = 1; y0 <= H - 2;) {
            int y1 = std::min(H - 2, y0 + batch - 1);
            bool stop = false;
            for (int y = y0; y <= y1; ++y) {
                ReportProgress(ctx, (y * 100) / H, 99, 1, 2);
                if (y % 20 == 0) {
                    ctx.processMessages();
                    ctx.views.refreshResult();
                    if (ctx.flags.AbortRequested) {
                        y1 = y, stop = true;
                        break;
                    }
                }
            }
            drawRows(y0, y1);
            if (stop) return;
            y0 = y1 + 1;
        }
    }
    if (ctx.panel.CheckBox2) SoftenBitmap(dst);
    if (ctx.panel.CheckBox3) ApplyPaperTexture(dst, ctx.main.Image4, TextureStrength(ctx.panel.TextureListIndex));
}

}  // namespace toolkit
