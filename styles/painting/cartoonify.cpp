#include "styles/painting/cartoonify.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "styles/painting/region_growing.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::ReportProgress;
using toolkit::ParallelFor;
using toolkit::ReadRows;
using toolkit::Rect;
using toolkit::RowGrain;
using toolkit::WritableRows;

namespace {

// The block's mean of n (1 to 4) byte sums, an exact half rounding down, is (sum + [n > 2]) div n:
// a remainder of 2 of 3 or 3 of 4 rounds up. Sums of at most 1020 make the reciprocals exact.
constexpr int kMeanAdd[5] = {0, 0, 0, 1, 1};
constexpr uint32_t kMeanReciprocal[5] = {0, 65536, 32768, 21846, 16384};

// Without branches on the colours: which neighbours merge depends on the picture and is hard to
// foretell, and a pixel that does not merge is written back unchanged.
[[gnu::always_inline]] inline void mergeBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11) {
    uint8_t* nb[3] = {p01, p10, p11};
    const int b = p00[0], g = p00[1], r = p00[2];
    const int T = (b + g + r) / 30 + 15;
    int n = 1;
    int sb = b, sg = g, sr = r;
    int merged[3];
    int v[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) v[k][c] = nb[k][c];
        const int d = std::max({2 * std::abs(v[k][2] - r), std::abs(v[k][1] - g), std::abs(v[k][0] - b)});
        const int m = -int(d < T);  // all ones when merged
        merged[k] = m;
        sb += v[k][0] & m, sg += v[k][1] & m, sr += v[k][2] & m;
        n -= m;
    }
    const int add = kMeanAdd[n];
    const uint32_t inv = kMeanReciprocal[n];
    const int mean[3] = {int((uint32_t(sb + add) * inv) >> 16), int((uint32_t(sg + add) * inv) >> 16),
                         int((uint32_t(sr + add) * inv) >> 16)};
    for (int c = 0; c < 3; ++c) p00[c] = uint8_t(mean[c]);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) nb[k][c] = uint8_t((mean[c] & merged[k]) | (v[k][c] & ~merged[k]));
}

// Whether the 2 x 2 block whose rows start at r0 and r1 is of one colour. Reads two bytes past each
// row's pair, which the sweeps always have: no block takes a picture's last column.
inline bool sameBlock(const uint8_t* r0, const uint8_t* r1) {
    uint64_t a, b;
    std::memcpy(&a, r0, 8);
    std::memcpy(&b, r1, 8);
    constexpr uint64_t kSix = (uint64_t(1) << 48) - 1;
    a &= kSix;
    return a == (b & kSix) && (a >> 24) == (a & 0xFFFFFF);
}

// Sweeps merged together, and the block rows of a band that run them alone (at least as many as
// sweeps in a batch).
constexpr int kMergeBatch = 12, kMergeBand = 48;
static_assert(kMergeBand > kMergeBatch);

// Maps every byte of a 24-bit picture through a table, rows on the pool.
void mapBytes(Bitmap& b, const uint8_t (&table)[256]) {
    const int W = b.width(), H = b.height();
    const WritableRows rows(b);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = rows[y];
            for (int i = 0; i < 3 * W; ++i) p[i] = table[p[i]];
        }
    });
}

}  // namespace

void BlurCartoonEdges(Bitmap& b) {
    const int W = b.width(), H = b.height();
    if (W < 3 || H < 3) return;
    const WritableRows rows(b);
    // Row y from column x0 to x1: the blurred row above, the untouched row below; only the left
    // neighbour in the row itself is a running value, and it starts as the pixel left of x0.
    // The sums of the rows above and below, apart, then the running part; stretches are at most
    // kSpan long.
    constexpr int kBandRows = 32, kSpan = 256;
    auto stretch = [rows](int y, int x0, int x1) {
        const uint8_t* up = rows[y - 1];
        uint8_t* m = rows[y];
        const uint8_t* down = rows[y + 1];
        int outer[3 * (kSpan + 2)];
        const int first = 3 * (x0 - 1), n = 3 * (x1 - x0 + 3);
        for (int i = 0; i < n; ++i) outer[i] = up[first + i] + down[first + i];
        int left[3] = {m[3 * x0 - 3], m[3 * x0 - 2], m[3 * x0 - 1]};
        for (int x = x0; x <= x1; ++x) {
            uint8_t* q = m + 3 * x;
            const int* v = outer + 3 * (x - x0 + 1);
            for (int k = 0; k < 3; ++k) {
                const int sum = v[k - 3] + v[k] + v[k + 3] + left[k] + q[k] + q[k + 3];
                left[k] = sum / 9;
                q[k] = uint8_t(left[k]);
            }
        }
    };
    // Pixel (x, y) waits for the blurred (x - 1, y) and (x + 1, y - 1), which lie on u = x + y - 1 and
    // u = x + y. A band of rows goes along u in stretches; a stretch of one band needs the band's
    // stretch before it and the same stretch of the band above. Each band waits for the band above,
    // which was handed out before it (chunks are claimed in order, so this cannot wait forever; with
    // one thread the band above is over before a band starts).
    const int firstU = 2, lastU = (W - 2) + (H - 2);
    const int bands = (H - 2 + kBandRows - 1) / kBandRows, spans = (lastU - firstU + kSpan) / kSpan;
    std::vector<std::atomic<int>> done(static_cast<size_t>(bands));
    for (auto& d : done) d.store(0, std::memory_order_relaxed);
    ParallelFor(0, bands, 1, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const int y0 = 1 + i * kBandRows, y1 = std::min(H - 2, y0 + kBandRows - 1);
            for (int U = 0; U < spans; ++U) {
                const int u0 = firstU + U * kSpan, u1 = u0 + kSpan - 1;
                if (u1 - y0 < 1 || u0 - y1 > W - 2) {
                    done[size_t(i)].store(U + 1, std::memory_order_release);
                    continue;  // no column of this band falls in the stretch
                }
                if (i > 0)
                    while (done[size_t(i - 1)].load(std::memory_order_acquire) <= U) std::this_thread::yield();
                for (int y = y0; y <= y1; ++y) {
                    const int x0 = std::max(1, u0 - y), x1 = std::min(W - 2, u1 - y);
                    if (x0 <= x1) stretch(y, x0, x1);
                }
                done[size_t(i)].store(U + 1, std::memory_order_release);
            }
        }
    });
}

void MergeCartoonSweeps(Bitmap& b, int first, int count) {
    const int W = b.width(), H = b.height();
    const int blockRows = (H >> 1) - 1, blockColumns = (W >> 1) - 1;
    if (blockRows <= 0 || blockColumns <= 0) return;
    for (; count > kMergeBatch; first += kMergeBatch, count -= kMergeBatch) MergeCartoonSweeps(b, first, kMergeBatch);
    if (count <= 0) return;
    const WritableRows d(b);
    // Block row y of sweep L (o = L mod 2) is picture rows 2y + o and 2y + o + 1.
    auto sweepRow = [&](int L, int y) {
        const int o = L % 2, columns = blockColumns;  // a local: the byte stores could alias the capture
        uint8_t* r0 = d[2 * y + o] + 3 * o;
        uint8_t* r1 = d[2 * y + o + 1] + 3 * o;
        for (int x = 0; x < columns; ++x, r0 += 6, r1 += 6)
            if (!sameBlock(r0, r1)) mergeBlock(r0, r0 + 3, r1, r1 + 3);
    };
    // Block row y of an odd sweep overlaps block rows y and y + 1 of the sweep before, of an even one
    // y - 1 and y. So a band of block rows [A, B) can run its sweeps alone on the rows that lose one
    // row at the top at each even sweep and one at the bottom at each odd one (l sweeps in: from
    // A + l div 2 to B - (l + 1) div 2; the picture's edges lose none). What is left, around each
    // boundary between bands, needs only that and itself, and runs afterwards, boundaries at once.
    // Inside a band the sweeps follow one another a block row apart, so the rows they work on stay
    // in the cache.
    const int bands = std::max(1, blockRows / kMergeBand);
    auto bandStart = [&](int k) { return k * kMergeBand; };
    auto bandEnd = [&](int k) { return k == bands - 1 ? blockRows : (k + 1) * kMergeBand; };
    const int parity = first % 2;  // the shrinking follows the sweep's own parity
    ParallelFor(0, bands, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const int A = bandStart(k), B = bandEnd(k);
            for (int t = A; t < B + count - 1; ++t)
                for (int l = 0; l < count; ++l) {
                    const int y = t - l;
                    const int lo = k == 0 ? 0 : A + (l + parity) / 2;
                    const int hi = k == bands - 1 ? blockRows : B - (l + 1 - parity) / 2;
                    if (y >= lo && y < hi) sweepRow(first + l, y);
                }
        }
    });
    ParallelFor(1, bands, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const int B = bandStart(k);
            for (int l = 1; l < count; ++l)
                for (int y = B - (l + 1 - parity) / 2; y < B + (l + parity) / 2; ++y) sweepRow(first + l, y);
        }
    });
}

void MergeCartoonBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11) { mergeBlock(p00, p01, p10, p11); }

void PaintCartoonify(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination) {
    toolkit::MainState& main = ctx.main;
    auto hidden = [&] { return !ctx.panel.Visible; };
    auto showing = [&] { return main.Busy && hidden() && !main.ManualBrushActive; };
    auto progress = [&](int current, int total, int pass, int passes) {
        if (hidden()) ReportProgress(ctx, current, total, pass, passes);
    };

    Bitmap source24;
    const Bitmap& src = toolkit::As24bit(Source, source24);
    const int W = src.width(), H = src.height();
    toolkit::checkLimits(W, H);

    if (showing() && ctx.views.showsWork()) {
        Canvas(main.Image2).fillRect(Rect{0, 0, main.Image2.width(), main.Image2.height()});
        ctx.views.refreshResult();
    }
    Bitmap mark;
    if (!PrepareWhiteTargets(Destination, mark, W, H)) return;
    progress(0, 85, 1, 3);

    // Pass 1: regions in their plain mean colour.
    RegionGrowingMode mode;
    mode.cartoon = true;
    mode.startsWhite = true;
    if (!GrowAndPaintRegions(ctx, src, Destination, mark, mode)) return;
    progress(100, 100, 1, 3);

    uint8_t table[256];
    for (int c = 0; c < 256; ++c) table[c] = uint8_t(PosteriseCartoon(c));
    mapBytes(Destination, table);
    progress(0, 35, 2, 3);
    if (ctx.flags.AbortRequested) return;

    // Pass 2: 36 sweeps of block merging, the grid moving by a pixel each sweep. They go in batches:
    // first the batch's progress and pumps (and a stop they may raise) in sweep order, then its
    // sweeps up to the one whose pump saw the stop.
    for (int L0 = 0; L0 <= 35; L0 += kMergeBatch) {
        int L1 = std::min(35, L0 + kMergeBatch - 1);
        for (int L = L0; L <= L1; ++L) {
            progress(L, 35, 2, 3);
            ctx.processMessages();
            if (ctx.flags.AbortRequested) L1 = L;
        }
        MergeCartoonSweeps(Destination, L0, L1 - L0 + 1);
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    progress(100, 100, 2, 3);

    const int s = (ctx.P(3) - 50) * 2;
    for (int c = 0; c < 256; ++c) table[c] = toolkit::clampByte(s > 0 ? c + ((255 - c) * s) / 100 : c + (s * c) / 100);
    mapBytes(Destination, table);

    // Pass 3: darken where a blurred copy of the source has edges.
    {
        // The source's rows copied on the pool (the canvas's draw between pictures of one size).
        const ReadRows from(src);
        const WritableRows to(mark);
        ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(to[y], from[y], size_t(3) * W);
        });
    }
    BlurCartoonEdges(mark);
    const ReadRows b(mark);
    const WritableRows d(Destination);
    progress(0, W, 3, 3);
    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    // Columns go in batches: the progress (and a stop it may raise) is reported column by column
    // first, then the batch's columns up to the one that saw the stop are darkened, rows on the pool.
    constexpr int kBatch = 512;
    for (int x0 = 1; x0 <= W - 2; x0 += kBatch) {
        const int last = std::min(W - 2, x0 + kBatch - 1);
        int x1 = last;
        for (int x = x0; x <= last; ++x) {
            if (hidden()) {
                ReportProgress(ctx, x, W, 3, 3);
                ctx.processMessages();
            }
            if (ctx.flags.AbortRequested) {
                x1 = x;
                break;
            }
        }
        const int threshold = 255 - ctx.P(4);
        ParallelFor(1, H - 1, RowGrain(H - 2, x1 - x0 + 1, 64), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* up = b[y - 1];
                const uint8_t* mid = b[y];
                const uint8_t* down = b[y + 1];
                uint8_t* p = d[y];
                for (int x = x0; x <= x1; ++x) {
                    const int i = 3 * x;
                    int e = 0;
                    for (int c = 0; c < 3; ++c)
                        e += std::abs(up[i + c] - down[i + c]) + std::abs(mid[i - 3 + c] - mid[i + 3 + c]);
                    const int E = std::min(255, e / 3);
                    if (E <= threshold) continue;
                    for (int c = 0; c < 3; ++c) p[i + c] = toolkit::clampByte(p[i + c] + 1 - 2 * E);
                }
            }
        });
        if (x1 / 25 != (x0 - 1) / 25) ctx.showWork(Destination);
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    ctx.showWork(Destination);

    // What is still exactly white takes the source colour, capped at 254.
    const ReadRows q(src);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = d[y];
            const uint8_t* from = q[y];
            for (int i = 0; i < 3 * W; i += 3)
                if (p[i] == 255 && p[i + 1] == 255 && p[i + 2] == 255)
                    for (int c = 0; c < 3; ++c) p[i + c] = std::min<uint8_t>(from[i + c], 254);
        }
    });

    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    toolkit::LocalContrastTiles(ctx, Destination, 50);
    if (!ctx.flags.AbortRequested) toolkit::AdjustSaturation(ctx, Destination, ((ctx.P(5) - 127) * 100) / 127);
    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    progress(101, 100, 3, 3);
    ctx.showWork(Destination);
    ctx.views.setCursor(toolkit::CursorShape::Default);
    main.Busy = false;
}

namespace {

void previewCartoonify(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    ctx.main.Busy = true;
    PaintCartoonify(ctx, crop, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
    ctx.main.Busy = false;
}

void retouchCartoonify(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintCartoonify(ctx, patch, dst);
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessCartoonify(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    // Made white, the source's size, before anything reads it.
    Bitmap blank;
    PaintCartoonify(ctx, copy, blank);
    EndRun(ctx, host, &blank);
}

void FillCartoonifyRows(StyleRow& row) {
    if (row.index != 17) return;
    row.fullRun = ProcessCartoonify;
    row.preview = previewCartoonify;
    row.retouch = retouchCartoonify;
}

}  // namespace styles
