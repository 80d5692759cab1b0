// "Painting 4 (brushstrokes)", style 7: greedy rotated brush strokes, coarse to fine, judged on a
// flat approximation at a reduced working scale and stamped with a textured brush at about full
// size. Accepted strokes are recorded (StrokeRecords) for the HD re-render and written as SVG
// polygon lines (SVGMemo) for the export.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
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
// whose work pixel holds the colour. Both 24-bit rows, colour in byte order blue, green, red.
struct JudgeSums {
    int64_t count = 0, before = 0, after = 0;
};
JudgeSums Painting4SpanSums(const uint8_t* src, const uint16_t* err, int x0, int x1, const uint8_t colour[3]);
JudgeSums Painting4MatchingSums(const uint8_t* work, const uint8_t* src, const uint16_t* err, int x0, int x1,
                                const uint8_t colour[3]);
// The colour error of the source row's pixels [x0, x1) against the colour (as SpanSums sums it) and
// the floor under it that the judging drops hopeless tries with, which must never exceed it.
struct ColourErrorBounds {
    int64_t error = 0, floor = 0;
};
ColourErrorBounds Painting4ColourErrorBounds(const uint8_t* src, int width, int x0, int x1, const uint8_t colour[3]);

// Per row of the work canvas, the columns [begin, end) outside which it holds what the approximation
// does (a hull, so it may hold the same inside too): a restore copies only what lies inside. Each row
// is kept by whichever thread owns the row.
struct WorkDifference {
    std::vector<std::pair<int, int>> rows;
    int width = 0;
    void all(int w, int h) {
        width = w;
        rows.assign(size_t(h), {0, w});
    }
    void mark(int y, int a, int b) {
        if (a >= b) return;
        std::pair<int, int>& d = rows[size_t(y)];
        if (d.first >= d.second)
            d = {a, b};
        else
            d = {std::min(d.first, a), std::max(d.second, b)};
    }
    void mark(int y0, int y1, int a, int b) {  // rows [y0, y1), clipped to the canvas
        a = std::max(a, 0), b = std::min(b, width);
        for (int y = std::max(y0, 0), end = std::min(y1, int(rows.size())); y < end; ++y) mark(y, a, b);
    }
    // Copies the approximation's row over the work canvas's columns [x0, x1).
    void restore(int y, int x0, int x1, uint8_t* work, const uint8_t* dst) {
        std::pair<int, int>& d = rows[size_t(y)];
        const int a = std::max(d.first, x0), b = std::min(d.second, x1);
        if (a >= b) return;
        std::memcpy(work + 3 * a, dst + 3 * a, size_t(3) * (b - a));
        if (x0 <= d.first && x1 >= d.second)
            d = {0, 0};
        else if (x0 <= d.first)
            d.first = x1;
        else if (x1 >= d.second)
            d.second = x0;
    }
};
}  // namespace detail

void ProcessPainting4(StyleContext& ctx, RunHost& host);
void PreviewPainting4(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchPainting4(StyleContext& ctx, Bitmap& patch, Bitmap& dst);
void FillPainting4Rows(StyleRow& row);

}  // namespace styles
