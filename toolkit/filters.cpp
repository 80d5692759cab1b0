#include "toolkit/filters.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/padded.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/vector_level.h"

namespace toolkit {

namespace {

void checkColumns(const Bitmap& b) { checkLimits(b.width(), b.height(), INT_MAX); }

// One row of the 3 x 3 pass: column sums of the rows above, at and below, then f of each interior
// byte. A block sums to at most 2295, so 16-bit sums hold it and the vectors take twice the lanes.
template <class F>
[[gnu::always_inline]] inline void row3x3(const uint8_t* __restrict p, const uint8_t* __restrict c,
                                          const uint8_t* __restrict next, uint16_t* __restrict cs,
                                          uint8_t* __restrict out, int n, F f) {
    for (int i = 0; i < n; ++i) cs[i] = uint16_t(p[i] + c[i] + next[i]);
    for (int i = 3; i < n - 3; ++i) out[i] = f(uint32_t(c[i]), uint32_t(uint16_t(cs[i - 3] + cs[i] + cs[i + 3])));
}

// The same row compiled for processors with 256-bit vectors.
template <class F>
[[gnu::target("avx2")]] void row3x3Avx2(const uint8_t* p, const uint8_t* c, const uint8_t* next, uint16_t* cs,
                                        uint8_t* out, int n, F f) {
    row3x3(p, c, next, cs, out, n, f);
}

template <class F>
void row3x3Plain(const uint8_t* p, const uint8_t* c, const uint8_t* next, uint16_t* cs, uint8_t* out, int n, F f) {
    row3x3(p, c, next, cs, out, n, f);
}

bool haveAvx2() {
    static const bool avx2 = CanUseVectors(VectorLevel::Avx2);
    return avx2;
}

// Runs `f(centre, sum)` over every channel of the interior pixels, where sum is the 3 x 3 block sum
// of the unchanged picture. Only the rows above and at the pixel are kept as copies (the row below
// is not written yet), so no result pixel feeds another and no full work copy is needed. Bands of
// rows run on the worker threads: the rows on each side of a band boundary are copied first, since
// the band above reads its neighbour's first row and the band below reads its neighbour's last.
template <class F>
void interior3x3(Bitmap& b, F f) {
    const int w = b.width(), h = b.height();
    if (w < 3 || h < 3) return;
    const int n = 3 * w;
    const WritableRows rows(b);
    const int grain = RowGrain(h - 2, w, 32);
    // Original rows first - 1 and first of every band [first, first + grain) of rows 1 .. h - 2.
    const int bands = (h - 2 + grain - 1) / grain;
    std::vector<uint8_t> edges(size_t(bands) * 2 * size_t(n));
    for (int k = 0; k < bands; ++k) {
        const int first = 1 + k * grain;
        std::memcpy(&edges[size_t(2 * k) * n], rows[first - 1], size_t(n));
        std::memcpy(&edges[size_t(2 * k + 1) * n], rows[first], size_t(n));
    }
    ParallelFor(1, h - 1, grain, [&](int y0, int y1) {
        const int k = (y0 - 1) / grain;
        std::vector<uint8_t> prev(&edges[size_t(2 * k) * n], &edges[size_t(2 * k) * n] + n);
        std::vector<uint8_t> cur(&edges[size_t(2 * k + 1) * n], &edges[size_t(2 * k + 1) * n] + n);
        std::vector<uint16_t> col(static_cast<size_t>(n));
        const bool avx2 = haveAvx2();
        for (int y = y0; y < y1; ++y) {
            // The row below as it was: the next band's first row is written by that band.
            const uint8_t* next = (y + 1 == y1 && y1 < h - 1) ? &edges[size_t(2 * (k + 1) + 1) * n] : rows[y + 1];
            if (avx2)
                row3x3Avx2(prev.data(), cur.data(), next, col.data(), rows[y], n, f);
            else
                row3x3Plain(prev.data(), cur.data(), next, col.data(), rows[y], n, f);
            prev.swap(cur);
            std::memcpy(cur.data(), next, size_t(n));  // row y + 1 as it was, before it is written
        }
    });
}

// s div 9 for s <= 2295 (a 3 x 3 block sum), exact, in a form the compiler vectorises.
inline uint32_t div9(uint32_t s) { return (s * 7282u) >> 16; }

}  // namespace

void SoftenBitmap(Bitmap& bitmap) {
    checkColumns(bitmap);
    const int w = bitmap.width(), h = bitmap.height();
    if (w == 0 || h == 0) return;
    interior3x3(bitmap, [](uint32_t v, uint32_t sum) { return uint8_t((v + div9(sum)) >> 1); });

    // The outer rows and columns are not touched by the interior pass; keep them as they are before
    // the edge passes write them (a one-pixel-thin picture has one row or column as both edges).
    const size_t n = size_t(3 * w);
    std::vector<uint8_t> top(bitmap.scanLine(0), bitmap.scanLine(0) + n);
    std::vector<uint8_t> bottom(bitmap.scanLine(h - 1), bitmap.scanLine(h - 1) + n);
    std::vector<uint8_t> left(size_t(3 * h)), right(size_t(3 * h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap.scanLine(y);
        std::memcpy(&left[size_t(3 * y)], row, 3);
        std::memcpy(&right[size_t(3 * y)], row + 3 * (w - 1), 3);
    }
    auto edgeRow = [&](int y, const std::vector<uint8_t>& orig) {
        uint8_t* row = bitmap.scanLine(y);
        for (int i = 3; i < 3 * (w - 1); ++i) row[i] = uint8_t((orig[size_t(i - 3)] + orig[size_t(i)] + orig[size_t(i + 3)]) / 3);
    };
    edgeRow(0, top);
    edgeRow(h - 1, bottom);
    auto edgeColumn = [&](int x, const std::vector<uint8_t>& orig) {
        for (int y = 1; y <= h - 2; ++y) {
            uint8_t* p = bitmap.scanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((orig[size_t(3 * (y - 1) + c)] + orig[size_t(3 * y + c)] + orig[size_t(3 * (y + 1) + c)]) / 3);
        }
    };
    edgeColumn(0, left);
    edgeColumn(w - 1, right);
}

void BoxBlur3x3(Bitmap& bitmap) {
    checkColumns(bitmap);
    interior3x3(bitmap, [](uint32_t, uint32_t sum) { return uint8_t(div9(sum)); });
}

void Sharpen3x3(Bitmap& bitmap) {
    checkColumns(bitmap);
    interior3x3(bitmap, [](uint32_t v, uint32_t sum) {
        const int n = int(sum - v) >> 3;  // mean of the 8 neighbours
        int s = int(5 * v) - n;
        s = s < 0 ? 0 : s >> 2;
        return uint8_t(s > 255 ? 255 : s);
    });
}

namespace {

// Local contrast's neighbour means of `bytes` result bytes from the column sums `vs` of their nine
// block rows: byte L's block is lanes 15 + L + 3 k, k = 0 .. 8, less its centre; the mean of the 80
// neighbours (their sum at most 20400) is (sum - centre) div 80, exact as a multiply and a shift.
[[gnu::always_inline]] inline void neighbourMeansBody(const uint32_t* __restrict vs, uint32_t* __restrict triple,
                                                      const uint8_t* __restrict centre, uint8_t* __restrict local,
                                                      int bytes) {
    for (int i = 15, end = bytes + 15 + 24; i < end; ++i) triple[i] = vs[i] + vs[i + 3] + vs[i + 6];
    for (int L = 0; L < bytes; ++L) {
        const uint32_t s = triple[15 + L] + triple[24 + L] + triple[33 + L];
        local[L] = uint8_t(((s - centre[L]) * 52429u) >> 22);
    }
}

[[gnu::target("avx2")]] void neighbourMeansAvx2(const uint32_t* vs, uint32_t* triple, const uint8_t* centre,
                                                uint8_t* local, int bytes) {
    neighbourMeansBody(vs, triple, centre, local, bytes);
}
void neighbourMeansPlain(const uint32_t* vs, uint32_t* triple, const uint8_t* centre, uint8_t* local, int bytes) {
    neighbourMeansBody(vs, triple, centre, local, bytes);
}
void neighbourMeans(const uint32_t* vs, uint32_t* triple, const uint8_t* centre, uint8_t* local, int bytes) {
    (haveAvx2() ? neighbourMeansAvx2 : neighbourMeansPlain)(vs, triple, centre, local, bytes);
}

}  // namespace

void EnhanceLocalContrast(StyleContext& ctx, Bitmap& bitmap, int amount) {
    ctx.views.setCursor(CursorShape::HourGlass);
    const int w = bitmap.width(), h = bitmap.height();
    checkColumns(bitmap);
    if (h < 2 || w < 2) {
        ctx.views.setCursor(CursorShape::Default);
        return;
    }
    // The padded copy: white, with the picture drawn at (0, 0), (9, 0), (0, 9) and (9, 9) in this order,
    // so it holds the picture shifted by 9, the first columns and rows repeated in its left and top
    // margins, and white at its right and bottom.
    const int pw = w + 18, ph = h + 18;
    const PaddedPicture pad(bitmap, pw, ph, {{0, 0}, {9, 0}, {0, 9}, {9, 9}});
    auto prow = [&](int y) { return pad.row(y); };

    const int64_t mean[3] = {ctx.main.MeanBlue, ctx.main.MeanGreen, ctx.main.MeanRed};
    const int lanes = 3 * pw;
    const WritableRows outRows(bitmap);
    // A result byte depends only on its channel, its centre and the mean of its 80 neighbours (a
    // byte), so on a large picture it comes from a table of every such case, made with the same
    // sums; small pictures (the preview) compute it directly, which is cheaper than the table.
    const auto shade = [&](int ch, int64_t centre, int64_t local) {
        const int64_t target = (mean[ch] + 2 * local) / 3;
        return clampByte64(centre + (int64_t(amount) * (centre - target)) / 100);
    };
    const bool tabled = int64_t(w) * h >= 512 * 512;
    std::vector<uint8_t> table(tabled ? size_t(3 * 256 * 256) : 0);
    if (tabled)
        ParallelFor(0, 3 * 256, 64, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i)
                for (int local = 0; local < 256; ++local)
                    table[size_t(i) * 256 + size_t(local)] = shade(i / 256, i % 256, local);
        });
    // Rows r0 .. r1 - 1 of the result, each from the column sums over its 9 block rows r + 5 .. r + 13
    // (kept for the padded columns 5 .. w + 12), started afresh for each block of rows.
    auto rowsOf = [&](int r0, int r1) {
        std::vector<uint32_t> vs(size_t(lanes), 0);
        // For the table: the sums of three columns three lanes apart, and each byte's neighbour mean.
        std::vector<uint32_t> triples(tabled ? size_t(lanes) : 0);
        std::vector<uint8_t> locals(tabled ? size_t(3 * w) : 0);
        for (int y = r0 + 5; y <= r0 + 13; ++y) {
            const uint8_t* p = prow(y);
            for (int i = 0; i < lanes; ++i) vs[size_t(i)] += p[i];
        }
        for (int r = r0; r < r1; ++r) {
            if (r > r0) {
                const uint8_t* add = prow(r + 13);
                const uint8_t* sub = prow(r + 4);
                for (int i = 0; i < lanes; ++i) vs[size_t(i)] += uint32_t(add[i]) - sub[i];
            }
            const uint8_t* centreRow = prow(r + 9);
            uint8_t* out = outRows[r];
            if (tabled) {
                // Byte L = 3 c + ch of the result sums the nine columns c + 5 .. c + 13 of its
                // channel, lanes 15 + L + 3 k, as three sums of three; the sums are exact, so in any
                // order they are what a running sum along the row gives.
                const int bytes = 3 * (w - 1);
                neighbourMeans(vs.data(), triples.data(), centreRow + 27, locals.data(), bytes);
                const uint8_t* t0 = table.data();
                const uint8_t* t1 = t0 + 256 * 256;
                const uint8_t* t2 = t1 + 256 * 256;
                const uint8_t* centre = centreRow + 27;
                const uint8_t* loc = locals.data();
                for (int i = 0; i < bytes; i += 3) {
                    out[i] = t0[size_t(centre[i]) * 256 + loc[i]];
                    out[i + 1] = t1[size_t(centre[i + 1]) * 256 + loc[i + 1]];
                    out[i + 2] = t2[size_t(centre[i + 2]) * 256 + loc[i + 2]];
                }
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                uint32_t s = 0;
                for (int px = 5; px <= 13; ++px) s += vs[size_t(3 * px + ch)];
                for (int c = 0; c <= w - 2; ++c) {
                    if (c > 0) s += vs[size_t(3 * (c + 13) + ch)] - vs[size_t(3 * (c + 4) + ch)];
                    const int64_t centre = centreRow[3 * (c + 9) + ch];
                    out[3 * c + ch] = shade(ch, centre, (int64_t(s) - centre) / 80);
                }
            }
        }
    };
    const int rows = h - 1;  // the last row keeps its values
    if (!ctx.main.Busy || !ctx.eventsHandled()) {
        // Nothing pumps, or the pumps have nothing to handle: all rows at once.
        ParallelFor(0, rows, RowGrain(rows, w, 8), rowsOf);
    } else {
        // Events are pumped after rows 20, 45, 70, ...: the rows between two pumps run together.
        for (int r0 = 0; r0 < rows;) {
            const int r1 = std::min(rows, r0 + (25 - (r0 + 5) % 25) % 25 + 1);
            ParallelFor(r0, r1, std::max(4, 16384 / std::max(w, 1)), rowsOf);
            r0 = r1;
            if ((r1 - 1 + 5) % 25 == 0 && ctx.main.Busy) ctx.processMessages();
        }
    }
    ctx.views.setCursor(CursorShape::Default);
}

namespace {

// One tile of LocalContrastTiles: the running mean moves half way toward the tile's mean, then the
// tile's contrast is changed around it. Tiles that do not lie wholly inside the picture are skipped.
void contrastTile(const WritableRows& rows, int w, int h, int x0, int y0, int& m, unsigned amount) {
    if (x0 + 10 > w || y0 + 10 > h) return;
    int sum = 0;
    for (int y = y0; y < y0 + 10; ++y) {
        const uint8_t* p = rows[y] + 3 * x0;
        for (int i = 0; i < 30; ++i) sum += p[i];
    }
    const int t = sum / 300;
    m = m + (t - m) / 2;
    const int64_t percent = int64_t(amount / 2), mean = m;
    for (int y = y0; y < y0 + 10; ++y) {
        uint8_t* p = rows[y] + 3 * x0;
        for (int i = 0; i < 30; ++i) p[i] = clampByte64(p[i] + ((int64_t(p[i]) - mean) * percent) / 100);
    }
}

}  // namespace

void LocalContrastTiles(StyleContext& ctx, Bitmap& bitmap, unsigned amount) {
    checkColumns(bitmap);
    const int w = bitmap.width(), h = bitmap.height();
    const bool report = amount == 20;
    const WritableRows rows(bitmap);
    // A row of tiles starts its running mean afresh and owns its ten picture rows, so the tile rows of
    // one grid are independent. They go in batches: first the batch's pumps (and a stop they may raise)
    // in row order, then its tile rows up to the one after which the stop was seen, on the pool.
    auto grid = [&](int last, int offset, int pass, int columns) {
        constexpr int kBatch = 32;
        for (int i0 = 0; i0 <= last; i0 += kBatch) {
            int i1 = std::min(last, i0 + kBatch - 1);
            bool stop = false;
            for (int i = i0; i <= i1 && !stop; ++i) {
                if (ctx.panel.Visible) continue;
                if (report) ReportProgress(ctx, i, last, pass, 2);
                ctx.processMessages();
                if (ctx.flags.AbortRequested) i1 = i, stop = true;
            }
            ParallelFor(i0, i1 + 1, 1, [&](int a, int b) {
                for (int i = a; i < b; ++i) {
                    int m = 127;
                    for (int j = 0; j <= columns; ++j) contrastTile(rows, w, h, 10 * j + offset, 10 * i + offset, m, amount);
                }
            });
            if (stop) return false;
        }
        return true;
    };
    if (!grid((h - 10) / 10, 0, 1, (w - 10) / 10)) return;
    // Only a run that was stopped before it began gets here stopped (the first grid runs to its end
    // without pumping in the preview): it changes the shifted grid's first tile, then stops.
    if (ctx.flags.AbortRequested) {
        int m = 127;
        contrastTile(rows, w, h, 5, 5, m, amount);
        return;
    }
    grid((h - 15) / 10, 5, 2, (w - 15) / 10);
}

void LocalContrastSharpen(const Bitmap& source, Bitmap& destination, int strength) {
    const int w = source.width(), h = source.height();
    checkLimits(w, h);
    if (destination.width() < w || destination.height() < h) throw RangeError();
    // 256 or more would divide by zero or flip the sign of the gain.
    const int divisor = 256 - std::min(strength, 255);
    if (w < 5 || h < 5) return;
    // Destination rows first: when both are one bitmap the source reads see the pixels already
    // written, as working in place means.
    std::vector<uint8_t*> drow(static_cast<size_t>(h));
    std::vector<const uint8_t*> srow(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) drow[size_t(y)] = destination.scanLine(y);
    for (int y = 0; y < h; ++y) srow[size_t(y)] = source.scanLine(y);
    // In place, each row reads the rows above it as already written: one thread. Otherwise rows are
    // independent.
    const bool inPlace = &source == &destination;
    ParallelFor(2, h - 2, inPlace ? h : RowGrain(h - 4, w), [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = 2; x <= w - 3; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = -2; dy <= 2; ++dy) {
                const uint8_t* p = srow[size_t(y + dy)] + 3 * (x - 2);
                for (int i = 0; i < 15; i += 3) sum[0] += p[i], sum[1] += p[i + 1], sum[2] += p[i + 2];
            }
            const uint8_t* c = srow[size_t(y)] + 3 * x;
            int d[3];
            for (int ch = 0; ch < 3; ++ch) d[ch] = c[ch] - (sum[ch] - c[ch]) / 24;
            const int k = std::abs(d[0] + d[1] + d[2]) / 3;
            const int v0 = c[0] + (d[0] * k) / divisor;
            const int v1 = c[1] + (d[1] * k) / divisor;
            const int v2 = c[2] + (d[2] * k) / divisor;
            uint8_t* o = drow[size_t(y)] + 3 * x;
            o[0] = clampByte(v0);
            o[1] = clampByte(v1);
            o[2] = clampByte(v2);
        }
    }
    });
}

void LightenByMask(const Bitmap& picture, const Bitmap& mask, Bitmap& result) {
    if (picture.width() != mask.width() || picture.height() != mask.height())
        throw std::runtime_error("Bitmap dimensions do not match");
    checkColumns(picture);
    const int w = picture.width(), h = picture.height();
    Bitmap out(w, h);
    const int pb = picture.bytesPerPixel(), mb = mask.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = picture.scanLine(y);
        const uint8_t* m = mask.scanLine(y);
        uint8_t* o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double f = double(m[mb * x + 2]) / 255.0;
            const double add = double(m[mb * x + 2]);
            for (int c = 0; c < 3; ++c) o[3 * x + c] = clampByteD(double(p[pb * x + c]) * (1.0 - f) + add);
        }
    }
    result = std::move(out);
}

void QuadrantSmoothFilter(const Bitmap& source, Bitmap& destination, int radius) {
    const int w = source.width(), h = source.height();
    checkLimits(w, h);
    if (&destination != &source) destination.assign(source);
    if (w == 0 || h == 0) return;
    std::vector<uint8_t*> drow(static_cast<size_t>(h));
    std::vector<const uint8_t*> srow(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) drow[size_t(y)] = destination.scanLine(y);
    for (int y = 0; y < h; ++y) srow[size_t(y)] = source.scanLine(y);
    const int a = radius;
    // Positions in the last column and row never count.
    const int maxCol = w - 2, maxRow = h - 2;
    // In place, later columns read the columns already written: one thread. Otherwise columns are
    // independent.
    const bool inPlace = &destination == &source;
    ParallelFor(0, w, inPlace ? w : GrainFor(w, 4), [&](int xBegin, int xEnd) {
    for (int x = xBegin; x < xEnd; ++x) {
        for (int y = 0; y < h; ++y) {
            const int quad[4][2] = {{x - a, y - a}, {x, y - a}, {x - a, y}, {x, y}};
            int best = -1, bestSpread = 10000;
            int64_t bestSum[3] = {0, 0, 0}, bestCount = 0;
            for (int q = 0; q < 4; ++q) {
                const int c0 = std::max(quad[q][0], 0), c1 = std::min(quad[q][0] + a - 1, maxCol);
                const int r0 = std::max(quad[q][1], 0), r1 = std::min(quad[q][1] + a - 1, maxRow);
                if (c0 > c1 || r0 > r1) continue;
                int64_t sum[3] = {0, 0, 0};
                int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
                for (int r = r0; r <= r1; ++r) {
                    const uint8_t* p = srow[size_t(r)];
                    for (int c = c0; c <= c1; ++c)
                        for (int ch = 0; ch < 3; ++ch) {
                            const int v = p[3 * c + ch];
                            sum[ch] += v;
                            mn[ch] = std::min(mn[ch], v);
                            mx[ch] = std::max(mx[ch], v);
                        }
                }
                const int spread = (mx[0] - mn[0]) + (mx[1] - mn[1]) + (mx[2] - mn[2]);
                if (spread < bestSpread) {
                    best = q;
                    bestSpread = spread;
                    bestCount = int64_t(c1 - c0 + 1) * (r1 - r0 + 1);
                    std::copy(sum, sum + 3, bestSum);
                }
            }
            // A pixel with no countable position keeps its value.
            if (best < 0) continue;
            uint8_t* o = drow[size_t(y)] + 3 * x;
            for (int ch = 0; ch < 3; ++ch) o[ch] = clampByte64(bestSum[ch] / bestCount);
        }
    }
    });
}

}  // namespace toolkit
