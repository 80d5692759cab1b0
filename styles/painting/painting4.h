// "Painting 4 (brushstrokes)", style 7: greedy rotated brush strokes, coarse to fine, judged on a
// flat approximation at a reduced working scale and stamped with a textured brush at about full
// size. Accepted strokes are recorded (StrokeRecords) for the HD re-render and written as SVG
// polygon lines (SVGMemo) for the export.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// One stroke stamped centred on (X, Y) of the 24-bit Target: the brush stretched to W x H (at least
// one pixel each way), made more transparent by TrackBar3, turned by Floor(Angle) degrees, coloured
// (R, G, B) and alpha-blended. Brush Index of the user's set (CustomBrushes; the repository picture
// "Painting4Brush" keeps the one last used), or of the four built-in brushes "Painting4Brush1".."4".
// An Index outside the set, or a Target beyond 32768 rows or columns, ends it with a RangeError.
void StampCustomBrush(StyleContext& ctx, double X, double Y, double W, double H, double Angle, Bitmap& Target, int R,
                      int G, int B, int Index);
void StampStandardBrush(StyleContext& ctx, double X, double Y, double W, double H, double Angle, Bitmap& Target,
                        int R, int G, int B, int Index);

// The last level index L of a run (levels 0..L are painted) for a w0 x h0 working picture at the
// given divisor and P3.
int Painting4LevelCount(int divisor, int w0, int h0, int p3);

// The style procedure. Source and Destination are the working pictures (same size); Divisor is the
// reduction they carry (7 or 1); PreviewCall selects the preview and retouch-brush modes, where the
// painting is left in the panel's PreviewBitmap or (retouch brush) in Destination and nothing is
// recorded. Pictures whose working size is below 3 x 3 are left unpainted.
void PaintPainting4(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5,
                    int Divisor, bool PreviewCall);

// The HD window as the re-render drives it.
class HDRenderWindow {
public:
    virtual ~HDRenderWindow() = default;
    virtual void setCaption(const QString&) {}
    virtual void close() {}
};

// Replays StrokeRecords into a new result of Round(source width x Zoom) x Round(source height x Zoom)
// pixels on the panel's background colour: the first tenth of the strokes at half that size, then
// the canvas is enlarged and the rest stamped at full size. A stop keeps what was drawn so far and
// leaves the window open. A size beyond what the resampler and the stamps address ends it with a
// RangeError before anything changes; a canvas that cannot be allocated ends it with the memory
// message (std::runtime_error), the progress display closed, Busy cleared and the result unchanged.
void RenderStrokesHD(StyleContext& ctx, double Zoom, HDRenderWindow& window);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
namespace detail {
// What judging a try sums over part of a row: the pixels, their error against the approximation
// (`err`) and against the try's colour. SpanSums takes every pixel of [x0, x1); MatchingSums only those
// whose work pixel holds the colour, of a work row `width` pixels long. Both 24-bit rows, colour in
// byte order blue, green, red.
struct JudgeSums {
    int64_t count = 0, before = 0, after = 0;
};
JudgeSums Painting4SpanSums(const uint8_t* src, const uint16_t* err, int x0, int x1, const uint8_t colour[3]);
JudgeSums Painting4MatchingSums(const uint8_t* work, int width, const uint8_t* src, const uint16_t* err, int x0,
                                int x1, const uint8_t colour[3]);
// The colour error of the source row's pixels [x0, x1) against the colour (as SpanSums sums it) and
// the floor under it that the judging drops hopeless tries with, which must never exceed it.
struct ColourErrorBounds {
    int64_t error = 0, floor = 0;
};
ColourErrorBounds Painting4ColourErrorBounds(const uint8_t* src, int width, int x0, int x1, const uint8_t colour[3]);
// The most by which a try over the box [left, right] x [top, bottom] can pass before its fill's
// colour error is taken off, as the judging bounds it, for w x h pictures (24-bit, rows one after
// another) and the try's fill runs [begin, end) of the rows top, top + 1, ...; it must never be less
// than what the try's pixels can add.
int64_t Painting4PassMargin(const uint8_t* src, const uint8_t* dst, int w, int h, int left, int top, int right,
                            int bottom, const std::vector<std::pair<int, int>>& fill);

// The same for a try of colour `colour` on a work canvas `work` whose difference from the approximation
// marks the pixels where they differ, the cycle's earlier tries of that colour reaching nowhere near:
// the try's outline pixels outside its fill are `dots` (row, column), and `fillFloor` stands under its
// fill's error against the colour. It must never be less than what the try's pixels can add.
int64_t Painting4MarkedMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left,
                              int top, int right, int bottom, const std::vector<std::pair<int, int>>& fill,
                              const std::vector<std::pair<int, int>>& dots, int64_t fillFloor);

// The columns [from, to) within [left, right] where the rows [y0, y1] may get pixels of a try with
// these corners, filled and outlined by a pen of that width, as the judging bounds them; false
// when it finds none there.
bool Painting4NearColumns(const std::array<toolkit::Point, 4>& pts, int y0, int y1, int penWidth, int left, int right,
                          int& from, int& to);

// The most by which a try with these corners, drawn with a pen of that width, can pass over the
// box [left, right] x [top, bottom] before its fill's error against its colour and what its fill
// falls short of kPassGain are taken off, when no earlier try of its cycle with its colour reaches
// the box, as the judging bounds it from the columns its drawing can reach and those the work
// canvas `work` marks where it differs from the approximation. It must never be less than what the
// try's pixels can add.
int64_t Painting4NearMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left, int top,
                            int right, int bottom, const std::array<toolkit::Point, 4>& pts, int penWidth);

// The same for the try's fill runs [begin, end) of the rows top, top + 1, ... as well, whose pixels
// are all counted: the most by which it can pass before its fill's error against its colour is
// taken off, from the rows' sums over its fill and the columns its drawing can reach. It must never
// be less than what the try's pixels can add.
int64_t Painting4NearFillMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left,
                                int top, int right, int bottom, const std::array<toolkit::Point, 4>& pts, int penWidth,
                                const std::vector<std::pair<int, int>>& fill);

// A try's corners, as AngledRectCorners rounds them, by the judging's quicker way.
std::array<toolkit::Point, 4> Painting4TryCorners(double X, double Y, double W, double H, double Angle);

// For tests: when set, every try is judged by all its pixels and the winner picked from all of them,
// without any of the bounds that drop tries early, which must never change the winner.
extern bool Painting4JudgeEveryTryInFull;

// Per row of the work canvas, the columns (one bit each, in chunks of kChunk) where it may hold what
// the approximation does not: a restore copies only those, and clears the ones it covers whole.
// Each row is kept by whichever thread owns the row, in words of its own cache lines; rows are owned
// in whole groups of kGroup. Most restores meet rows with nothing to copy, so each row also keeps
// which of its words hold any bit, and each group of rows which words hold any in one of its rows.
struct WorkDifference {
    static constexpr int kChunk = 1;
    static constexpr int kSummary = 8;  // summary words per row: 512 words, 32768 columns
    static constexpr int kGroup = 8;
    std::vector<uint64_t> bits;  // per row, `words` words; bit k of the row: columns [kChunk k, kChunk (k + 1))
    std::vector<uint64_t> nonzero;  // per row, kSummary words; bit j of word s: row word 64 s + j is not zero
    std::vector<uint64_t> groupNonzero;  // per group of kGroup rows, kSummary words: its rows' `nonzero` or-ed
    int width = 0, height = 0, words = 0;
    void all(int w, int h) {
        width = w, height = h;
        const int chunks = (w + kChunk - 1) / kChunk;
        words = std::max(8, ((chunks + 63) / 64 + 7) / 8 * 8);
        bits.assign(size_t(words) * size_t(h), 0);
        nonzero.assign(size_t(kSummary) * size_t(h), 0);
        groupNonzero.assign(size_t(kSummary) * size_t((h + kGroup - 1) / kGroup), 0);
        for (int y = 0; y < h; ++y) setChunks(y, 0, chunks);
    }
    bool mayDiffer(int y, int x) const {
        const int k = x / kChunk;
        return (bits[size_t(y) * size_t(words) + size_t(k >> 6)] >> (k & 63)) & 1;
    }
    void mark(int y, int a, int b) {
        if (a >= b) return;
        setChunks(y, a / kChunk, (b - 1) / kChunk + 1);
    }
    void mark(int y0, int y1, int a, int b) {  // rows [y0, y1), clipped to the canvas
        a = std::max(a, 0), b = std::min(b, width);
        if (a >= b) return;
        for (int y = std::max(y0, 0), end = std::min(y1, height); y < end; ++y) setChunks(y, a / kChunk, (b - 1) / kChunk + 1);
    }
    // Copies the approximation's rows [y0, y1) over the work canvas's columns [x0, x1), by row addresses.
    void restoreRows(int y0, int y1, int x0, int x1, uint8_t* const* work, const uint8_t* const* dst) {
        if (x0 >= x1) return;
        const int w0 = (x0 / kChunk) >> 6, w1 = (((x1 - 1) / kChunk) >> 6) + 1;  // words touched: [w0, w1)
        // The summary words and their bits for those words, worked out once for all the groups.
        const int s0 = w0 >> 6, s1 = (w1 - 1) >> 6;
        uint64_t masks[kSummary];
        for (int si = s0; si <= s1; ++si) masks[si - s0] = span(w0 - (si << 6), w1 - (si << 6));
        for (int y = std::max(y0, 0), end = std::min(y1, height); y < end;) {
            const int groupEnd = std::min(end, (y / kGroup + 1) * kGroup);
            const uint64_t* group = groupNonzero.data() + size_t(y / kGroup) * size_t(kSummary);
            bool any = false;
            for (int si = s0; si <= s1 && !any; ++si) any = (group[si] & masks[si - s0]) != 0;
            if (!any) {
                y = groupEnd;
                continue;
            }
            // Most rows of a group with marks have none in the columns: their summaries tell.
            for (; y < groupEnd; ++y) {
                const uint64_t* summary = nonzero.data() + size_t(y) * size_t(kSummary);
                bool marked = false;
                for (int si = s0; si <= s1 && !marked; ++si) marked = (summary[si] & masks[si - s0]) != 0;
                if (marked) restore(y, x0, x1, work[y], dst[y]);
            }
        }
    }
    // Copies the approximation's row over the work canvas's columns [x0, x1).
    void restore(int y, int x0, int x1, uint8_t* work, const uint8_t* dst) {
        if (x0 >= x1) return;
        uint64_t* row = bits.data() + size_t(y) * size_t(words);
        uint64_t* summary = nonzero.data() + size_t(y) * size_t(kSummary);
        const int k0 = x0 / kChunk, k1 = (x1 - 1) / kChunk + 1;        // chunks touched: [k0, k1)
        const int c0 = (x0 + kChunk - 1) / kChunk, c1 = x1 / kChunk;  // chunks covered whole: [c0, c1)
        const int w0 = k0 >> 6, w1 = ((k1 - 1) >> 6) + 1;              // words touched: [w0, w1)
        for (int si = w0 >> 6, lastSummary = (w1 - 1) >> 6; si <= lastSummary; ++si) {
            // Only the words that hold a bit: a word without any has nothing to copy or clear.
            const uint64_t was = summary[si];
            for (uint64_t held = was & span(w0 - (si << 6), w1 - (si << 6)); held; held &= held - 1) {
                const int wi = (si << 6) + __builtin_ctzll(held);
                const int base = wi << 6;
                uint64_t m = row[wi] & span(k0 - base, k1 - base);
                while (m) {
                    const int s = __builtin_ctzll(m);
                    const uint64_t shifted = ~(m >> s);
                    const int len = shifted ? __builtin_ctzll(shifted) : 64 - s;
                    const int a = std::max(x0, (base + s) * kChunk), b = std::min(x1, (base + s + len) * kChunk);
                    if (b - a <= 2)  // mostly single pixels of outlines: no call for a few bytes
                        for (int i = 3 * a; i < 3 * b; ++i) work[i] = dst[i];
                    else
                        std::memcpy(work + 3 * a, dst + 3 * a, size_t(3) * size_t(b - a));
                    m &= s + len >= 64 ? 0 : ~uint64_t(0) << (s + len);
                }
                if (c0 < c1) row[wi] &= ~span(c0 - base, c1 - base);
                if (row[wi] == 0) summary[si] &= ~(uint64_t(1) << (wi & 63));
            }
            if (summary[si] != was) {
                // The group's word again from its rows.
                const int g0 = y / kGroup * kGroup, g1 = std::min(height, g0 + kGroup);
                uint64_t any = 0;
                for (int r = g0; r < g1; ++r) any |= nonzero[size_t(r) * size_t(kSummary) + size_t(si)];
                groupNonzero[size_t(y / kGroup) * size_t(kSummary) + size_t(si)] = any;
            }
        }
    }

    // Calls f(x) for every column x of [a, b) of row y that may differ, from the left.
    template <typename F>
    void forEachMarked(int y, int a, int b, F&& f) const {
        if (a >= b) return;
        static_assert(kChunk == 1, "a bit per column");
        const uint64_t* row = bits.data() + size_t(y) * size_t(words);
        for (int wi = a >> 6, last = (b - 1) >> 6; wi <= last; ++wi) {
            for (uint64_t m = row[wi] & span(a - (wi << 6), b - (wi << 6)); m; m &= m - 1) f((wi << 6) + __builtin_ctzll(m));
        }
    }

private:
    // Bits [a, b) of a word, with a and b clipped to 0..64.
    static uint64_t span(int a, int b) {
        a = std::clamp(a, 0, 64), b = std::clamp(b, 0, 64);
        if (a >= b) return 0;
        const uint64_t hi = b >= 64 ? ~uint64_t(0) : (uint64_t(1) << b) - 1;
        return hi & (~uint64_t(0) << a);
    }
    void setChunks(int y, int k0, int k1) {
        uint64_t* row = bits.data() + size_t(y) * size_t(words);
        uint64_t* summary = nonzero.data() + size_t(y) * size_t(kSummary);
        uint64_t* group = groupNonzero.data() + size_t(y / kGroup) * size_t(kSummary);
        for (int wi = k0 >> 6, last = (k1 - 1) >> 6; wi <= last; ++wi) {
            row[wi] |= span(k0 - (wi << 6), k1 - (wi << 6));
            summary[wi >> 6] |= uint64_t(1) << (wi & 63);
            group[wi >> 6] |= uint64_t(1) << (wi & 63);
        }
    }
};
}  // namespace detail

void ProcessPainting4(StyleContext& ctx, RunHost& host);
void PreviewPainting4(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchPainting4(StyleContext& ctx, Bitmap& patch, Bitmap& dst);
void FillPainting4Rows(StyleRow& row);

}  // namespace styles
