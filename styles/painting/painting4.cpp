#include "styles/painting/painting4.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "styles/painting/angled_rect.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/row_access.h"
#include "toolkit/rotate.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::Floor;
using toolkit::kRowTableLarge;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::RangeError;
using toolkit::ReportProgress;
using toolkit::Rect;
using toolkit::Rgb;
using toolkit::TAngledRect;

namespace {
// ---------------------------------------------------------------------------------------------
// Brush stamps

void stampBrush(StyleContext& ctx, const Bitmap& picture, double X, double Y, double W, double H, double Angle,
                Bitmap& Target, int R, int G, int B) {
    toolkit::checkLimits(Target.width(), Target.height(), kRowTableLarge);
    if (picture.isEmpty() || Target.isEmpty()) return;
    Bitmap brush;
    brush.assign(picture);
    brush.setPixelFormat(PixelFormat::pf32bit);

    // A stroke thinner than a pixel still gets a one-pixel brush: an empty brush has nothing to
    // stretch into and nothing to rotate.
    const int sw = int(std::max<int64_t>(1, Floor(W)));
    const int sh = int(std::max<int64_t>(1, Floor(H)));
    toolkit::checkLimits(sw, sh, kRowTableLarge);
    Bitmap sized(sw, sh, PixelFormat::pf32bit);
    toolkit::StretchNearest32(brush, sized);

    const int keep = 255 - ctx.panel.position(toolkit::TrackBar3);
    for (int y = 0; y < sh; ++y) {
        uint8_t* row = sized.scanLine(y);
        for (int x = 0; x < sw; ++x) row[4 * x + 3] = uint8_t(row[4 * x + 3] * keep / 255);
    }

    const int degrees = int(Floor(Angle));
    brush.setBrushColor(toolkit::kBlack);
    if (ctx.main.PlgBltWorks) {
        brush.assign(sized);
        toolkit::RotateBitmapPlgBlt(brush, float(degrees), true, toolkit::kBlack);
    } else {
        toolkit::RotateBitmapAlpha(sized, brush, degrees);
    }

    // Colour and blend in one pass: only pixels that land inside the target and carry alpha matter.
    const int bw = brush.width(), bh = brush.height();
    const int left = int(Floor(X)) - bw / 2, top = int(Floor(Y)) - bh / 2;
    const int tw = Target.width(), th = Target.height(), tbpp = Target.bytesPerPixel();
    for (int i = 0; i < bh; ++i) {
        const int ty = top + i;
        if (ty < 0 || ty >= th) continue;
        const uint8_t* br = brush.scanLine(i);
        uint8_t* tr = Target.scanLine(ty);
        const int j0 = std::max(0, -left), j1 = std::min(bw, tw - left);
        for (int j = j0; j < j1; ++j) {
            const uint8_t* bp = br + 4 * j;
            const int a = bp[3];
            if (a == 0) continue;
            const int blue = (255 - bp[0]) * B / 255;
            const int green = (255 - bp[1]) * G / 255;
            const int red = (255 - bp[2]) * R / 255;
            uint8_t* tp = tr + tbpp * (left + j);
            tp[0] = uint8_t(((255 - a) * tp[0] + blue * a) / 255);
            tp[1] = uint8_t(((255 - a) * tp[1] + green * a) / 255);
            tp[2] = uint8_t(((255 - a) * tp[2] + red * a) / 255);
        }
    }
}

constexpr std::string_view kStandardBrushes[4] = {"Painting4Brush1", "Painting4Brush2", "Painting4Brush3",
                                                  "Painting4Brush4"};

void stampStroke(StyleContext& ctx, bool custom, double X, double Y, double W, double H, double Angle, Bitmap& Target,
                 Rgb colour, int index) {
    if (custom)
        StampCustomBrush(ctx, X, Y, W, H, Angle, Target, colour.r, colour.g, colour.b, index);
    else
        StampStandardBrush(ctx, X, Y, W, H, Angle, Target, colour.r, colour.g, colour.b, index);
}

// ---------------------------------------------------------------------------------------------
// Painting 4

inline Rgb px(const uint8_t* row, int x) { return toolkit::pixel24(row, x); }

inline int colourError(const uint8_t* a, const uint8_t* b) {
    const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
    return int(unsigned(dr * dr + dg * dg + db * db) / 3u);
}

// The error of the approximation against the source at every pixel of the working picture, kept
// up to date wherever the approximation changes, so that judging a candidate reads it rather than
// recomputing it (candidates outnumber accepted strokes by two orders of magnitude).
// A try passes only with a gain of at least this much per pixel it counts.
constexpr int kPassGain = 97;

// Besides the error itself, its running sums along each row, eight pixels to a step, and those of
// its excess over kPassGain: what any pixel of a box can add to a try's margin over passing.
struct ErrorMap {
    static constexpr int kStep = 8;
    std::vector<uint16_t> cells;
    std::vector<uint32_t> running;  // per row and step: the error's sum and the excess's, over the steps before
    int w = 0, h = 0, stride = 0;
    void resize(int width, int height) {
        w = width;
        h = height;
        cells.assign(size_t(w) * h, 0);
        stride = w / kStep + 1;
        running.assign(size_t(2) * size_t(stride) * size_t(h), 0);
        bandRows = (h + kStep - 1) / kStep;
        bands.assign(size_t(2) * size_t(stride + 1) * size_t(bandRows), 0);
    }
    void update(const std::vector<uint8_t*>& src, const std::vector<uint8_t*>& dst, int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w - 1), y1 = std::min(y1, h - 1);
        for (int y = y0; y <= y1; ++y) {
            const uint8_t* s = src[size_t(y)];
            const uint8_t* d = dst[size_t(y)];
            uint16_t* e = cells.data() + size_t(y) * w;
            for (int x = x0; x <= x1; ++x) e[x] = uint16_t(colourError(s + 3 * x, d + 3 * x));
            if (x0 <= x1) sumRow(y, x0 / kStep, x1 / kStep);
        }
        if (x0 <= x1 && y0 <= y1)
            for (int b = y0 / kStep; b <= y1 / kStep; ++b) sumBand(b, x0 / kStep, x1 / kStep);
    }
    void updateAll(const std::vector<uint8_t*>& src, const std::vector<uint8_t*>& dst) {
        // Whole bands of rows to a chunk, so that each band's sums are made by the chunk that made its rows.
        const int grain = std::max(1, toolkit::RowGrain(h, w) / kStep) * kStep;
        toolkit::ParallelFor(0, h, grain, [&](int a, int b) { update(src, dst, 0, a, w - 1, b - 1); });
    }
    // Over the bands of kStep rows: an upper bound of the excess's sum over the pixels [a, b) of the
    // rows y0..y1, from whole steps and bands around them; and the error's and the excess's sums over
    // the whole steps [k0, k1) of band `band` (at most 2048 steps, so the sums stay exact).
    int64_t excessOver(int y0, int y1, int a, int b) const {
        if (a >= b || y0 > y1) return 0;
        int64_t excess = 0;
        for (int band = y0 / kStep; band <= y1 / kStep; ++band) excess += bandExcess(band, a, b);
        return excess;
    }
    // At least the excess's sum over the pixels [a, b) of the rows of band `band`, from whole steps.
    int64_t bandExcess(int band, int a, int b) const {
        if (a >= b) return 0;
        const int s0 = a / kStep;
        const int s1 = b > (stride - 1) * kStep ? stride : (b + kStep - 1) / kStep;  // stride: the whole row
        const uint32_t* r = bandRow(band);
        return uint32_t(r[2 * s1 + 1] - r[2 * s0 + 1]);
    }
    // Asks for the entries bandExcess(band, a, b) reads, and those of bandSums(band, k0, k1).
    void prefetchBandExcess(int band, int a, int b) const {
        if (a >= b) return;
        const int s1 = b > (stride - 1) * kStep ? stride : (b + kStep - 1) / kStep;
        const uint32_t* r = bandRow(band);
        __builtin_prefetch(r + 2 * (a / kStep));
        __builtin_prefetch(r + 2 * s1);
    }
    void prefetchBandSums(int band, int k0, int k1) const {
        const uint32_t* r = bandRow(band);
        __builtin_prefetch(r + 2 * k0);
        __builtin_prefetch(r + 2 * k1);
    }
    void bandSums(int band, int k0, int k1, int64_t& error, int64_t& excess) const {
        const uint32_t* r = bandRow(band);
        error = uint32_t(r[2 * k1] - r[2 * k0]);
        excess = uint32_t(r[2 * k1 + 1] - r[2 * k0 + 1]);
    }
    const uint16_t* row(int y) const { return cells.data() + size_t(y) * w; }
    // The error's and the excess's sums over the pixels [a, b) of row y.
    void sums(int y, int a, int b, int64_t& error, int64_t& excess) const {
        if (a >= b) return;
        const uint16_t* e = row(y);
        auto direct = [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) error += e[x], excess += std::max(0, e[x] - kPassGain);
        };
        const int s0 = (a + kStep - 1) / kStep, s1 = b / kStep;
        if (s0 >= s1) {
            direct(a, b);
            return;
        }
        const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        error += r[2 * s1] - r[2 * s0];
        excess += r[2 * s1 + 1] - r[2 * s0 + 1];
        direct(a, s0 * kStep);
        direct(s1 * kStep, b);
    }

    // At least the excess's sum over the pixels [a, b) of row y: its sum over the whole steps around them.
    int64_t excessAround(int y, int a, int b) const {
        if (a >= b) return 0;
        const int s0 = a / kStep, s1 = std::min((b + kStep - 1) / kStep, stride - 1);
        const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        int64_t excess = r[2 * s1 + 1] - r[2 * s0 + 1];
        const uint16_t* e = row(y);
        for (int x = s1 * kStep; x < b; ++x) excess += std::max(0, e[x] - kPassGain);  // the row's last pixels
        return excess;
    }
    // At most how far the error of the pixels [a, b) of row y falls short of kPassGain, summed where it
    // does: that sum over the whole steps inside them, from the error's and the excess's.
    int64_t shortfallWithin(int y, int a, int b) const {
        const int s0 = (a + kStep - 1) / kStep, s1 = b / kStep;
        if (s0 >= s1) return 0;
        const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        const int64_t error = uint32_t(r[2 * s1] - r[2 * s0]), excess = uint32_t(r[2 * s1 + 1] - r[2 * s0 + 1]);
        return int64_t(kPassGain) * kStep * (s1 - s0) - error + excess;
    }
    // The error's sum over the pixels [a, b) of row y.
    int64_t errorSum(int y, int a, int b) const {
        const uint16_t* e = row(y);
        uint32_t error = 0;  // at most 32768 pixels of at most 21675
        const int s0 = (a + kStep - 1) / kStep, s1 = b / kStep;
        if (s0 >= s1) {
            for (int x = a; x < b; ++x) error += e[x];
            return error;
        }
        const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        error = r[2 * s1] - r[2 * s0];
        for (int x = a; x < s0 * kStep; ++x) error += e[x];
        for (int x = s1 * kStep; x < b; ++x) error += e[x];
        return error;
    }
    // At least the error's sum over the pixels [a, b) of row y, the same way.
    int64_t errorAround(int y, int a, int b) const {
        if (a >= b) return 0;
        const int s0 = a / kStep, s1 = std::min((b + kStep - 1) / kStep, stride - 1);
        const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        int64_t error = r[2 * s1] - r[2 * s0];
        const uint16_t* e = row(y);
        for (int x = s1 * kStep; x < b; ++x) error += e[x];
        return error;
    }

private:
    // Per band of kStep rows and per step, the sums of its rows' running sums, then one more entry with
    // the band's whole rows (the pixels after the last step included); kept modulo 2^32, exact in a
    // difference over at most 2048 steps.
    std::vector<uint32_t> bands;
    int bandRows = 0;
    const uint32_t* bandRow(int band) const { return bands.data() + size_t(2) * size_t(stride + 1) * size_t(band); }
    // Band `band`'s entries after steps first..last again from its rows; the later ones only move by
    // what those changed, and the whole rows' entry is summed again.
    void sumBand(int band, int first, int last) {
        last = std::min(last, stride - 2);
        uint32_t* t = bands.data() + size_t(2) * size_t(stride + 1) * size_t(band);
        const int y0 = band * kStep, y1 = std::min(h, y0 + kStep);
        if (first <= last) {
            const uint32_t oldError = t[2 * (last + 1)], oldExcess = t[2 * (last + 1) + 1];
            for (int k = 2 * (first + 1); k <= 2 * (last + 1) + 1; ++k) t[k] = 0;
            for (int y = y0; y < y1; ++y) {
                const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
                for (int k = 2 * (first + 1); k <= 2 * (last + 1) + 1; ++k) t[k] += r[k];
            }
            const uint32_t dError = t[2 * (last + 1)] - oldError, dExcess = t[2 * (last + 1) + 1] - oldExcess;
            if (dError != 0 || dExcess != 0)
                for (int k = last + 2; k < stride; ++k) t[2 * k] += dError, t[2 * k + 1] += dExcess;
        }
        uint32_t error = 0, excess = 0;
        for (int y = y0; y < y1; ++y) {
            const uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
            error += r[2 * (stride - 1)], excess += r[2 * (stride - 1) + 1];
            const uint16_t* e = row(y);
            for (int x = (stride - 1) * kStep; x < w; ++x) error += e[x], excess += uint32_t(std::max(0, e[x] - kPassGain));
        }
        t[2 * stride] = error, t[2 * stride + 1] = excess;
    }
    // Sums row y's steps first..last again from its pixels; the steps after them only move by what
    // those changed.
    void sumRow(int y, int first, int last) {
        last = std::min(last, stride - 2);
        if (first > last) return;
        const uint16_t* e = row(y);
        uint32_t* r = running.data() + size_t(2) * size_t(y) * size_t(stride);
        const uint32_t oldError = r[2 * (last + 1)], oldExcess = r[2 * (last + 1) + 1];
        uint32_t error = r[2 * first], excess = r[2 * first + 1];  // at most 32768 pixels of at most 21675
        for (int k = first; k <= last; ++k) {
            for (int x = k * kStep; x < (k + 1) * kStep; ++x) error += e[x], excess += uint32_t(std::max(0, e[x] - kPassGain));
            r[2 * (k + 1)] = error, r[2 * (k + 1) + 1] = excess;
        }
        const uint32_t dError = error - oldError, dExcess = excess - oldExcess;
        if (dError != 0 || dExcess != 0)
            for (int k = last + 2; k < stride; ++k) r[2 * k] += dError, r[2 * k + 1] += dExcess;
    }
};

// Copies the pixels of rect from src onto the same pixels of dst, clipped to both (24-bit pictures).
void copySameRect(Bitmap& dst, const Bitmap& src, Rect r) {
    const int x0 = std::max({r.left, 0}), y0 = std::max({r.top, 0});
    const int x1 = std::min({r.right, dst.width(), src.width()});
    const int y1 = std::min({r.bottom, dst.height(), src.height()});
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) std::memcpy(dst.scanLine(y) + 3 * x0, src.scanLine(y) + 3 * x0, size_t(3) * (x1 - x0));
}

struct Lengths {
    int A = 1, B = 2;
};

Lengths strokeLengths(int P1, int P2, int D) {
    Lengths l{P1 / D + 1, P2 / D + 1};
    if (l.A > l.B) l.B = l.A + 1;
    return l;
}

int thicknessDivisor(int n, int L) {
    if (n < L * 3 / 10) return 2;
    if (n < L * 5 / 10) return 16;
    if (n < L * 7 / 10) return 3;
    if (n < L * 8 / 10) return 12;
    return 5;
}

// The row addresses of a picture, fetched once (and again after the picture changes size).
std::vector<uint8_t*> rowTable(Bitmap& b) {
    std::vector<uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

// Gives a 24-bit bitmap a new size; the platform fills it with its brush colour.
void resize24(Bitmap& b, int w, int h) {
    b.setPixelFormat(PixelFormat::pf24bit);
    b.setSize(w, h);
}

// Moves a slider through its change logic (so the value is stored for the style and shown) without
// letting that change stop or restart the render that moved it.
void moveSliderKeepingRun(StyleContext& ctx, toolkit::Slider slider, int position) {
    const bool abort = ctx.flags.AbortRequested;
    const int debounce = ctx.panel.Timer3Interval;
    toolkit::SetSliderPosition(ctx.panel, ctx.flags, slider, position);
    ctx.flags.AbortRequested = abort;
    ctx.panel.Timer3Interval = debounce;
}

// The lists that the tries of a cycle make, kept together for all the tries one worker takes in a
// row. Their room is then about what one cycle needs, not what the largest stroke each try ever had
// needed (kept per try, that is most of a large picture's judging memory). Emptied at each cycle.
struct RunStore {
    std::vector<std::pair<int, int>> pairs;  // the fills' runs, and the runs of the covered pixels
    std::vector<int> starts;                 // where each row's runs begin
    std::vector<std::array<int, 3>> outside;
    void clear() { pairs.clear(), starts.clear(), outside.clear(); }
};

// One try of a cycle: its stroke, the box it is judged over, the pixels its rectangle covers on the
// work canvas (as runs per row) and its sums.
struct Candidate {
    int cx = 0, cy = 0, Lw = 0, Th = 0;
    double angle = 0;
    Rgb colour;
    int left = 0, top = 0, right = 0, bottom = 0;  // the box, within the picture
    int firstRow = 0, lastRow = -1;                // rows of the covered pixels
    // The lists, in `store` from these places; the pointers are set by bind() once the store holds them.
    RunStore* store = nullptr;
    size_t fillAt = 0, startsAt = 0, runsAt = 0, outsideAt = 0, outsideCount = 0;
    const int* rowStart = nullptr;                  // runs of row firstRow + i: rowStart[i] .. rowStart[i + 1] - 1
    const std::pair<int, int>* runs = nullptr;      // [begin, end) columns
    const std::pair<int, int>* fill = nullptr;      // the fill's run of row firstRow + i (empty when begin == end)
    int64_t count = 1, before = 0, after = 0;
    int64_t fillFloor = 0;  // at most the colour error over the fill in the box
    bool live = true;       // whether the try can pass at all
    uint8_t pattern[48];  // the colour 16 times, in byte order
    // A try that cannot pass leaves on the work canvas only what its rectangle sets outside the box it
    // restores: these runs (row, begin, end), by row, outsideCount of them.
    const std::array<int, 3>* outside = nullptr;
    // Starts the try's lists afresh in `into`.
    void reset(RunStore* into) {
        store = into;
        fillAt = startsAt = runsAt = outsideAt = outsideCount = 0;
    }
    void bind() {
        fill = store->pairs.data() + fillAt;
        runs = store->pairs.data() + runsAt;
        rowStart = store->starts.data() + startsAt;
        outside = store->outside.data() + outsideAt;
    }
};

// Asks for all of a try's fields. The threads take turns at a cycle's tries (drawn on the calling
// thread, judged on the pool, summed up on the calling thread), so each is a miss where it is next
// read: loops over the tries ask for one a few tries ahead.
inline void fetchCandidate(const Candidate& c) {
    const char* p = reinterpret_cast<const char*>(&c);
    for (size_t at = 0; at < sizeof(Candidate); at += 64) __builtin_prefetch(p + at, 1);
    __builtin_prefetch(p + sizeof(Candidate) - 1, 1);
}
constexpr int kFetchAhead = 4;

struct JudgeScratch {
    std::vector<int64_t> sums;  // count, before, after per try and band
    std::vector<int> order, batch, lastOfColour, previousOfColour;
    std::vector<uint32_t> slotColour;
    std::vector<uint8_t> reached;  // per try: whether an earlier try of the same colour may reach its box
    std::vector<std::array<int, 3>> spans;  // per try: the rows [0], [1] that judging it goes through, and where its drawing ends
    std::vector<std::array<int, 2>> bandsOf;  // per try: the bands of rows [first, end) that go through it
    // The cycle's run stores: a worker takes an idle one for its tries and hands it back.
    std::vector<std::unique_ptr<RunStore>> stores;
    std::vector<RunStore*> idle;
    std::mutex idleLock;
    void startCycle() {
        idle.clear();
        for (const auto& s : stores) s->clear(), idle.push_back(s.get());
    }
    RunStore* take() {
        const std::lock_guard<std::mutex> hold(idleLock);
        if (idle.empty()) {
            stores.push_back(std::make_unique<RunStore>());
            return stores.back().get();
        }
        RunStore* s = idle.back();
        idle.pop_back();
        return s;
    }
    void giveBack(RunStore* s) {
        const std::lock_guard<std::mutex> hold(idleLock);
        idle.push_back(s);
    }
    void release() {
        idle.clear();
        stores.clear();
    }
};

// Where a try's rectangle lands, worked out on one thread for each few tries.
struct CoverageScratch {
    std::vector<int> fillBegin, fillEnd;      // the fill's columns [begin, end) per row
    std::vector<std::pair<int, int>> dots;    // outline pixels outside the fill, as (row, column)
    std::vector<int> next;                    // where each row's next run goes
};

// The runs [a, b) of row y that the polygon's fill sets, by pixel centres, clipped to [0, width), in
// order from the left.
template <typename Run>
inline void fillRuns(const std::array<toolkit::Point, 4>& pts, int y, int width, toolkit::FillMode mode, Run&& run) {
    struct Cross {
        double x;
        int dir;
    };
    Cross xs[4];
    const double ys = y + 0.5;
    int nx = 0;
    for (size_t i = 0; i < 4; ++i) {
        const toolkit::Point& a = pts[i];
        const toolkit::Point& b = pts[(i + 1) % 4];
        if (a.y == b.y) continue;
        const double ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
        if (ys < ya || ys >= yb) continue;
        xs[nx++] = {a.x + (ys - a.y) * double(b.x - a.x) / double(b.y - a.y), b.y > a.y ? 1 : -1};
    }
    for (int i = 1; i < nx; ++i)
        for (int j = i; j > 0 && xs[j].x < xs[j - 1].x; --j) std::swap(xs[j], xs[j - 1]);
    auto fill = [&](double xl, double xr) {
        const int a = std::max(toolkit::CeilToInt(xl - 0.5), 0), b = std::min(toolkit::CeilToInt(xr - 0.5), width);
        if (a < b) run(a, b);
    };
    if (mode == toolkit::FillMode::Alternate) {
        for (int i = 0; i + 1 < nx; i += 2) fill(xs[i].x, xs[i + 1].x);
    } else {
        int wind = 0;
        for (int i = 0; i + 1 < nx; ++i) {
            wind += xs[i].dir;
            if (wind != 0) fill(xs[i].x, xs[i + 1].x);
        }
    }
}

// The pixels the canvas sets when it draws the rectangle as a polygon on a picture of that size with
// that state: the fill by pixel centres, then the pen's outline, each clipped to the picture. Stored
// as runs per row: the fill's run, then the outline's pixels that lie outside it. In two steps when
// asked: kFillOnly makes the fill's runs (c.fill), kOutline then the rest, with the same scratch.
enum CoverageStep { kWhole, kFillOnly, kOutline };
void coverage(Candidate& c, const std::array<toolkit::Point, 4>& pts, int width, int height,
              const toolkit::CanvasState& st, CoverageScratch& sc, CoverageStep step = kWhole) {
    int minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const toolkit::Point& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const bool pen = st.pen.style != toolkit::PenStyle::Clear;
    const int reach = pen ? std::max(1, st.pen.width) : 0;
    const int y0 = std::max(0, minY - reach), y1 = std::min(height - 1, maxY + reach);
    c.firstRow = y0;
    c.lastRow = std::max(y1, y0 - 1);
    const int rows = c.lastRow - y0 + 1;
    if (step != kOutline) {
        sc.fillBegin.assign(size_t(std::max(rows, 0)), 0);
        sc.fillEnd.assign(size_t(std::max(rows, 0)), 0);
        sc.dots.clear();
        if (st.brush.style == toolkit::BrushStyle::Solid) {
            const int fy0 = std::max(minY, 0), fy1 = std::min(maxY, height);
            for (int y = fy0; y < fy1; ++y) {
                // A quadrilateral's row has at most two runs: the first is kept as the fill's run, a second
                // one (a bent outline) as pixels.
                fillRuns(pts, y, width, st.fillMode, [&](int a, int b) {
                    const size_t r = size_t(y - y0);
                    if (sc.fillBegin[r] >= sc.fillEnd[r]) {
                        sc.fillBegin[r] = a, sc.fillEnd[r] = b;
                    } else {
                        for (int x = a; x < b; ++x) sc.dots.push_back({y, x});
                    }
                });
            }
        }
        if (step == kFillOnly) {
            std::vector<std::pair<int, int>>& pairs = c.store->pairs;
            c.fillAt = pairs.size();
            for (int r = 0; r < rows; ++r) pairs.push_back({sc.fillBegin[size_t(r)], sc.fillEnd[size_t(r)]});
            c.bind();
            return;
        }
    }
    if (pen) {
        const int pw = st.pen.width;
        auto plot = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return;
            const size_t r = size_t(y - y0);
            if (x >= sc.fillBegin[r] && x < sc.fillEnd[r]) return;
            sc.dots.push_back({y, x});
        };
        auto dot = [&](int x, int y) {
            if (pw <= 1) {
                plot(x, y);
                return;
            }
            const double r = pw / 2.0;
            const int lo = -(pw / 2), hi = lo + pw;
            for (int dy = lo; dy < hi; ++dy)
                for (int dx = lo; dx < hi; ++dx) {
                    const double ox = dx + 0.5 - (pw % 2 ? 0.5 : 0.0), oy = dy + 0.5 - (pw % 2 ? 0.5 : 0.0);
                    if (ox * ox + oy * oy <= r * r) plot(x + dx, y + dy);
                }
        };
        toolkit::Point from = pts[3];
        for (const toolkit::Point& to : pts) {
            int xa = from.x, ya = from.y;
            const int dx = std::abs(to.x - xa), dy = -std::abs(to.y - ya);
            const int sx = xa < to.x ? 1 : -1, sy = ya < to.y ? 1 : -1;
            int e = dx + dy;
            while (!(xa == to.x && ya == to.y)) {
                dot(xa, ya);
                const int e2 = 2 * e;
                if (e2 >= dy) e += dy, xa += sx;
                if (e2 <= dx) e += dx, ya += sy;
            }
            from = to;
        }
    }
    // The runs grouped by row: the fill's, then the outline's pixels (counted per row, then placed).
    // After the fill's own step its runs are in the store already, for the same rows.
    std::vector<std::pair<int, int>>& pairs = c.store->pairs;
    std::vector<int>& starts = c.store->starts;
    if (step != kOutline) {
        c.fillAt = pairs.size();
        for (int r = 0; r < rows; ++r) pairs.push_back({sc.fillBegin[size_t(r)], sc.fillEnd[size_t(r)]});
    }
    c.startsAt = starts.size();
    starts.resize(starts.size() + size_t(rows) + 1, 0);
    int* rowStart = starts.data() + c.startsAt;
    for (int r = 0; r < rows; ++r) rowStart[size_t(r) + 1] = sc.fillBegin[size_t(r)] < sc.fillEnd[size_t(r)] ? 1 : 0;
    for (const auto& dot : sc.dots) ++rowStart[size_t(dot.first - y0) + 1];
    for (int r = 0; r < rows; ++r) rowStart[size_t(r) + 1] += rowStart[size_t(r)];
    c.runsAt = pairs.size();
    pairs.resize(pairs.size() + size_t(rowStart[size_t(rows)]));
    std::pair<int, int>* runs = pairs.data() + c.runsAt;
    sc.next.assign(rowStart, rowStart + (rows > 0 ? rows : 1));
    for (int r = 0; r < rows; ++r)
        if (sc.fillBegin[size_t(r)] < sc.fillEnd[size_t(r)])
            runs[size_t(sc.next[size_t(r)]++)] = {sc.fillBegin[size_t(r)], sc.fillEnd[size_t(r)]};
    for (const auto& dot : sc.dots) runs[size_t(sc.next[size_t(dot.first - y0)]++)] = {dot.second, dot.second + 1};
    // A pixel of the outline can be met twice (the sides of a thin rectangle overlap): each row's
    // pixels once, from the left, so that they can be counted without being laid.
    int kept = 0;
    for (int r = 0; r < rows; ++r) {
        const int begin = rowStart[size_t(r)], end = rowStart[size_t(r) + 1];
        const int first = begin + (sc.fillBegin[size_t(r)] < sc.fillEnd[size_t(r)] ? 1 : 0);
        rowStart[size_t(r)] = kept;
        if (first > begin) runs[size_t(kept++)] = runs[size_t(begin)];
        if (end - first > 1) std::sort(runs + first, runs + end);
        const int rowFirst = kept;
        for (int k = first; k < end; ++k)
            if (kept == rowFirst || runs[size_t(k)].first != runs[size_t(kept) - 1].first) runs[size_t(kept++)] = runs[size_t(k)];
    }
    rowStart[size_t(rows)] = kept;
    pairs.resize(c.runsAt + size_t(kept));
    c.bind();
}

// The number of set bits, without a library call on processors the build does not assume to count
// them in one instruction.
inline int bitCount(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

// The error sum of the pixels [x0, x1) of an error row.
inline int64_t errorSum(const uint16_t* er, int x0, int x1) {
    uint32_t b = 0;  // at most 32768 pixels of at most 21675
    for (int x = x0; x < x1; ++x) b += er[x];
    return b;
}

#ifdef __SSE2__
// A colour's channels as 16-bit lanes in the order of 16 pixels' bytes (48 bytes, six registers).
inline void candidateLanes(const uint8_t cand[3], __m128i cw[6]) {
    for (int j = 0; j < 6; ++j) {
        alignas(16) int16_t lane[8];
        for (int l = 0; l < 8; ++l) lane[l] = int16_t(cand[(8 * j + l) % 3]);
        cw[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(lane));
    }
}
#endif

// The error against the candidate's colour summed over the pixels [x0, x1) of a source row: the
// judging spends most of its time here. Sixteen pixels at a time, the sum uses
//     sum of (q div 3) = (sum of q - sum of (q mod 3)) / 3,   q = db^2 + dg^2 + dr^2,
// where a square is 1 mod 3 exactly when its difference is not a multiple of 3, so q mod 3 is the
// number k of such channels, less 3 when all three are.
int64_t colourErrorSum(const uint8_t* sr, int x0, int x1, const uint8_t cand[3]) {
    if (x0 >= x1) return 0;
    int64_t after = 0;
    int x = x0;
    const int c0 = cand[0], c1 = cand[1], c2 = cand[2];
#ifdef __SSE2__
    if (x1 - x0 >= 16) {
        const __m128i zero = _mm_setzero_si128();
        __m128i cw[6];
        candidateLanes(cand, cw);
        const __m128i third = _mm_set1_epi16(int16_t(0xAAAB)), three = _mm_set1_epi16(3), one = _mm_set1_epi8(1);
        constexpr uint64_t kPixelStarts = 0x249249249249ull;
        __m128i accQ = zero, accK = zero;
        int64_t allThree = 0;
        for (; x + 16 <= x1; x += 16) {
            const uint8_t* q = sr + 3 * x;
            const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32))};
            __m128i r[6];
            for (int j = 0; j < 6; ++j) {
                const __m128i w = (j & 1) ? _mm_unpackhi_epi8(v[j / 2], zero) : _mm_unpacklo_epi8(v[j / 2], zero);
                const __m128i d = _mm_sub_epi16(w, cw[j]);
                const __m128i sq = _mm_mullo_epi16(d, d);  // at most 65025: exact as unsigned 16 bits
                accQ = _mm_add_epi32(accQ, _mm_add_epi32(_mm_unpacklo_epi16(sq, zero), _mm_unpackhi_epi16(sq, zero)));
                const __m128i div = _mm_srli_epi16(_mm_mulhi_epu16(sq, third), 1);
                r[j] = _mm_sub_epi16(sq, _mm_mullo_epi16(div, three));
                accK = _mm_add_epi16(accK, r[j]);
            }
            const uint64_t m0 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(r[0], r[1]), one)));
            const uint64_t m1 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(r[2], r[3]), one)));
            const uint64_t m2 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(r[4], r[5]), one)));
            const uint64_t m = m0 | (m1 << 16) | (m2 << 32);
            allThree += bitCount(m & (m >> 1) & (m >> 2) & kPixelStarts);
        }
        alignas(16) uint32_t lq[4];
        alignas(16) uint16_t lk[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lq), accQ);
        _mm_store_si128(reinterpret_cast<__m128i*>(lk), accK);
        int64_t sumQ = 0, sumK = 0;
        for (int i = 0; i < 4; ++i) sumQ += lq[i];
        for (int i = 0; i < 8; ++i) sumK += lk[i];
        after += (sumQ - (sumK - 3 * allThree)) / 3;
    }
#endif
    uint32_t a = 0;  // at most 15 pixels
    for (; x < x1; ++x) {
        const uint8_t* sp = sr + 3 * x;
        const int db = sp[0] - c0, dg = sp[1] - c1, dr = sp[2] - c2;
        a += unsigned(dr * dr + dg * dg + db * db) / 3u;
    }
    return after + a;
}

// Running sums along each row of the source, sixteen pixels to a step, for a floor under a try's
// colour error over a long run of its fill that costs a few look-ups: with q = db^2 + dg^2 + dr^2,
//     sum of q = sum of (b^2 + g^2 + r^2) - 2 (cb sum of b + cg sum of g + cr sum of r) + n (cb^2 + cg^2 + cr^2)
// and the error, the sum of q div 3, lies between (sum of q - 2n) / 3 and sum of q / 3. The squares'
// sums are kept modulo 2^32 and the channels' modulo 2^21, three to a word: a difference of two is
// exact for runs of up to 8224 pixels. A step's three words lie together, so a look-up is one cache
// line. Short runs are summed exactly instead, which costs no more.
struct SourceSums {
    static constexpr int kStep = 16;
    static constexpr int kShortRun = 64;
    static constexpr int kLongestRun = 8224;
    static constexpr uint64_t kField = (uint64_t(1) << 21) - 1;
    std::vector<uint32_t> words;  // per step: the squares' sum, then the channels' word, low half first
    int stride = 0, width = 0;
    void build(const std::vector<uint8_t*>& src, int w, int h) {
        stride = w / kStep + 1;
        width = w;
        words.resize(size_t(3) * size_t(stride) * size_t(h));
        toolkit::ParallelFor(0, h, toolkit::GrainFor(h, 8), [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) {
                const uint8_t* s = src[size_t(y)];
                uint32_t* e = words.data() + size_t(3) * size_t(y) * size_t(stride);
                uint32_t sq = 0, sb = 0, sg = 0, sr = 0;
                e[0] = e[1] = e[2] = 0;
                for (int x = 0; x + kStep <= w; x += kStep) {
                    for (int i = x; i < x + kStep; ++i) {
                        const uint32_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
                        sq += b * b + g * g + r * r;
                        sb += b, sg += g, sr += r;
                    }
                    const uint64_t c = (sb & kField) | (uint64_t(sg & kField) << 21) | (uint64_t(sr & kField) << 42);
                    uint32_t* f = e + 3 * (x / kStep + 1);
                    f[0] = sq, f[1] = uint32_t(c), f[2] = uint32_t(c >> 32);
                }
            }
        });
        bandCount = h / kBlock;
        blockStride = w / kBlock + 1;
        bandWords.resize(size_t(4) * size_t(blockStride) * size_t(bandCount));
        toolkit::ParallelFor(0, bandCount, toolkit::GrainFor(bandCount, 2), [&](int ba, int bb) {
            for (int band = ba; band < bb; ++band) {
                uint32_t* e = bandWords.data() + size_t(4) * size_t(blockStride) * size_t(band);
                uint32_t sq = 0, sb = 0, sg = 0, sr = 0;
                e[0] = e[1] = e[2] = e[3] = 0;
                for (int x = 0; x + kBlock <= w; x += kBlock) {
                    for (int y = band * kBlock; y < (band + 1) * kBlock; ++y) {
                        const uint8_t* s = src[size_t(y)];
                        for (int i = x; i < x + kBlock; ++i) {
                            const uint32_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
                            sq += b * b + g * g + r * r;
                            sb += b, sg += g, sr += r;
                        }
                    }
                    uint32_t* f = e + 4 * (x / kBlock + 1);
                    f[0] = sq, f[1] = sb, f[2] = sg, f[3] = sr;
                }
            }
        });
    }
    // A floor under the colour error of the whole 8 x 8 blocks [k0, k1) of band `band` (rows band x 8
    // and the seven after), with the same bound as errorFloor; spans of at most 256 steps at a time,
    // so that the sums stay exact modulo 2^32.
    int64_t blockFloor(int band, int k0, int k1, const uint8_t cand[3]) const {
        int64_t floor = 0;
        const uint32_t* e = bandWords.data() + size_t(4) * size_t(blockStride) * size_t(band);
        const int64_t cb = cand[0], cg = cand[1], cr = cand[2], cc = cb * cb + cg * cg + cr * cr;
        for (int a = k0; a < k1;) {
            const int b = std::min(k1, a + 256);
            const uint32_t* f0 = e + 4 * a;
            const uint32_t* f1 = e + 4 * b;
            const int64_t n = int64_t(b - a) * kBlock * kBlock;
            const int64_t q = int64_t(uint32_t(f1[0] - f0[0])) -
                              2 * (cb * int64_t(uint32_t(f1[1] - f0[1])) + cg * int64_t(uint32_t(f1[2] - f0[2])) +
                                   cr * int64_t(uint32_t(f1[3] - f0[3]))) +
                              n * cc;
            floor += std::max<int64_t>(0, (q - 2 * n) / 3);
            a = b;
        }
        return floor;
    }
    // Asks for the entries blockFloor(band, k0, k1) reads first.
    void prefetchBlocks(int band, int k0, int k1) const {
        const uint32_t* e = bandWords.data() + size_t(4) * size_t(blockStride) * size_t(band);
        __builtin_prefetch(e + 4 * k0);
        __builtin_prefetch(e + 4 * std::min(k1, k0 + 256));
    }
    int bands() const { return bandCount; }
    static constexpr int kBlock = 8;  // the blocks' side: a band's rows and a step of its sums
    std::vector<uint32_t> bandWords;  // per band of kBlock rows and step: the squares' and the channels' sums
    int bandCount = 0, blockStride = 0;
    // The sum of q over the pixels [x0, x1) of a source row, pixel by pixel.
    static int64_t squaresDirect(const uint8_t* s, int x0, int x1, const uint8_t cand[3]) {
        int64_t q = 0;
        for (int x = x0; x < x1; ++x) {
            const int db = s[3 * x] - cand[0], dg = s[3 * x + 1] - cand[1], dr = s[3 * x + 2] - cand[2];
            q += db * db + dg * dg + dr * dr;
        }
        return q;
    }
#ifdef __SSE2__
    // The sum of q over the pixels [p + lo, p + hi) of a source row, 0 <= lo < hi <= 16, from the 16
    // pixels at p, the channels of the others masked out before they are squared.
    static int64_t windowSquares(const uint8_t* s, int p, int lo, int hi, const __m128i cw[6]) {
        const __m128i zero = _mm_setzero_si128();
        const uint8_t* at = s + 3 * p;
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32))};
        const __m128i below = _mm_set1_epi16(int16_t(lo - 1)), above = _mm_set1_epi16(int16_t(hi));
        __m128i acc = zero;
        for (int j = 0; j < 6; ++j) {
            // The pixel of each 16-bit lane: byte 8 j + l of the 48 is a channel of pixel (8 j + l) / 3.
            const __m128i pixel = _mm_setr_epi16(int16_t((8 * j) / 3), int16_t((8 * j + 1) / 3), int16_t((8 * j + 2) / 3),
                                                 int16_t((8 * j + 3) / 3), int16_t((8 * j + 4) / 3), int16_t((8 * j + 5) / 3),
                                                 int16_t((8 * j + 6) / 3), int16_t((8 * j + 7) / 3));
            const __m128i keep = _mm_and_si128(_mm_cmpgt_epi16(pixel, below), _mm_cmpgt_epi16(above, pixel));
            const __m128i w = (j & 1) ? _mm_unpackhi_epi8(v[j / 2], zero) : _mm_unpacklo_epi8(v[j / 2], zero);
            const __m128i d = _mm_and_si128(_mm_sub_epi16(w, cw[j]), keep);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
        }
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
        return int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }
#endif
    // A try's colour as the sums below take it: its channels, and (with SSE2) their lanes, made once
    // for all the rows of its fill.
    struct Colour {
        uint8_t cand[3];
#ifdef __SSE2__
        __m128i cw[6];
#endif
        explicit Colour(const uint8_t colour[3]) : cand{colour[0], colour[1], colour[2]} {
#ifdef __SSE2__
            candidateLanes(cand, cw);
#endif
        }
    };
    // The sum of q over the pixels [x0, x1) of a source row of `width` pixels, fewer than 16: from the
    // 16 pixels that hold them where the row has as many.
    static int64_t squaresPart(const uint8_t* s, int x0, int x1, int width, const Colour& colour) {
        if (x0 >= x1) return 0;
#ifdef __SSE2__
        if (width >= 16) {
            const int p = std::min(x0, width - 16);
            return windowSquares(s, p, x0 - p, x1 - p, colour.cw);
        }
#endif
        return squaresDirect(s, x0, x1, colour.cand);
    }
    // The same sum, sixteen pixels at a time: each step adds to a lane of the sums six pairs of
    // squares, at most 130050 a pair, so blocks of 1024 steps stay within 32 bits.
    static int64_t squaresSum(const uint8_t* s, int x0, int x1, int width, const Colour& colour) {
        int64_t q = 0;
        int x = x0;
#ifdef __SSE2__
        if (width >= 16) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i* cw = colour.cw;
            while (x + 16 <= x1) {
                __m128i acc = zero;
                for (int steps = 0; steps < 1024 && x + 16 <= x1; ++steps, x += 16) {
                    const uint8_t* p = s + 3 * x;
                    const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
                    for (int j = 0; j < 6; ++j) {
                        const __m128i w = (j & 1) ? _mm_unpackhi_epi8(v[j / 2], zero) : _mm_unpacklo_epi8(v[j / 2], zero);
                        const __m128i d = _mm_sub_epi16(w, cw[j]);
                        acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
                    }
                }
                alignas(16) uint32_t lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
                q += int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
            }
            if (x < x1) {
                const int p = std::min(x, width - 16);
                q += windowSquares(s, p, x - p, x1 - p, cw);
            }
            return q;
        }
#endif
        return q + squaresDirect(s, x, x1, colour.cand);
    }
    // At most the colour error of the pixels [x0, x1) of row y, and within 2 (x1 - x0) / 3 of it.
    int64_t errorFloor(const std::vector<uint8_t*>& src, int y, int x0, int x1, const Colour& colour) const {
        if (x0 >= x1) return 0;
        const uint8_t* s = src[size_t(y)];
        const int64_t n = x1 - x0;
        // Short runs (and runs longer than the sums keep exact) from their pixels: the bound needs no
        // remainders, which is most of the exact error's cost.
        if (n < kShortRun || n > kLongestRun) return std::max<int64_t>(0, (squaresSum(s, x0, x1, width, colour) - 2 * n) / 3);
        const int b0 = (x0 + kStep - 1) / kStep, b1 = x1 / kStep;
        const uint32_t* e0 = words.data() + size_t(3) * (size_t(y) * size_t(stride) + size_t(b0));
        const uint32_t* e1 = words.data() + size_t(3) * (size_t(y) * size_t(stride) + size_t(b1));
        const int64_t m = int64_t(b1 - b0) * kStep;
        const int64_t sq = uint32_t(e1[0] - e0[0]);
        const uint64_t c0 = e0[1] | (uint64_t(e0[2]) << 32), c1 = e1[1] | (uint64_t(e1[2]) << 32);
        const int64_t sb = int64_t(((c1 & kField) - (c0 & kField)) & kField);
        const int64_t sg = int64_t((((c1 >> 21) & kField) - ((c0 >> 21) & kField)) & kField);
        const int64_t sr = int64_t((((c1 >> 42) & kField) - ((c0 >> 42) & kField)) & kField);
        const int64_t cb = colour.cand[0], cg = colour.cand[1], cr = colour.cand[2];
        int64_t q = sq - 2 * (cb * sb + cg * sg + cr * sr) + m * (cb * cb + cg * cg + cr * cr);
        q += squaresPart(s, x0, b0 * kStep, width, colour) + squaresPart(s, b1 * kStep, x1, width, colour);
        return std::max<int64_t>(0, (q - 2 * n) / 3);
    }
};

// Sums over the pixels [x0, x1) of a row that all hold the candidate's colour.
void spanSums(const uint8_t* sr, const uint16_t* er, int x0, int x1, const uint8_t cand[3], int64_t& count,
              int64_t& before, int64_t& after) {
    if (x0 >= x1) return;
    count += x1 - x0;
    before += errorSum(er, x0, x1);
    after += colourErrorSum(sr, x0, x1, cand);
}

// Sums over the pixels [x0, x1) of a row whose work pixel holds the candidate's colour (`pattern`:
// the colour 16 times, in byte order). Such pixels are rare outside the rectangle, so the row is
// scanned 16 pixels at a time for any; a part shorter than that, or its last pixels, take the 16
// pixels that end there (or start the row), and only the hits in the part count. `width` is the
// number of pixels the work row holds.
void matchingSums(const uint8_t* wr, const uint8_t* sr, const uint16_t* er, int x0, int x1, int width,
                  const uint8_t pattern[48], int64_t& count, int64_t& before, int64_t& after) {
    if (x0 >= x1) return;
    auto one = [&](int x) {
        ++count;
        before += er[x];
        after += colourError(sr + 3 * x, pattern);
    };
#ifdef __SSE2__
    if (width >= 16) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 32));
        constexpr uint64_t kPixelStarts = 0x249249249249ull;  // bits 0, 3, ..., 45
        for (int x = x0; x < x1; x += 16) {
            const int p = std::max(0, std::min(x, x1 - 16));
            const uint8_t* q = wr + 3 * p;
            const uint64_t m0 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), p0)));
            const uint64_t m1 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), p1)));
            const uint64_t m2 = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32)), p2)));
            const uint64_t m = m0 | (m1 << 16) | (m2 << 32);
            uint64_t hits = m & (m >> 1) & (m >> 2) & kPixelStarts;
            while (hits) {
                const int at = p + __builtin_ctzll(hits) / 3;
                if (at >= x && at < x1) one(at);
                hits &= hits - 1;
            }
        }
        return;
    }
#endif
    for (int x = x0; x < x1; ++x) {
        const uint8_t* wp = wr + 3 * x;
        if (wp[0] == pattern[0] && wp[1] == pattern[1] && wp[2] == pattern[2]) one(x);
    }
}

// The part [fa, fb) of row y's fill run that lies in the try's box; fa == fb when there is none.
inline void fillInBox(const Candidate& c, int y, int& fa, int& fb) {
    fa = fb = c.right + 1;
    if (y >= c.firstRow && y <= c.lastRow) {
        const std::pair<int, int> f = c.fill[size_t(y - c.firstRow)];
        fa = std::clamp(f.first, c.left, c.right + 1);
        fb = std::clamp(f.second, fa, c.right + 1);
        if (fa == fb) fa = fb = c.right + 1;
    }
}

// To the nearest integer with halves to the even neighbour, as toolkit::Round does, by the
// processor's own conversion (which rounds so in the default mode the program keeps) rather than a
// library call that saves and restores the floating-point state: a try takes ten of these.
inline int roundNear(double v) {
#ifdef __SSE2__
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return int(toolkit::Round(v));
#endif
}

// A try's corners: AngledRectCorners's expressions, with its rounding done by roundNear.
std::array<toolkit::Point, 4> exactCorners(double X, double Y, double W, double H, double Angle) {
    const double e = Angle * 3.141592653589793 / 180;
    const double r = std::sqrt((W / 2) * (W / 2) + (H / 2) * (H / 2));
    const double t = std::atan(H / W);
    const double cp = r * std::cos(t + e), sp = r * std::sin(t + e);
    const double cm = r * std::cos(t - e), sm = r * std::sin(t - e);
    return {toolkit::Point{roundNear(X - cp), roundNear(Y - sp)}, toolkit::Point{roundNear(X + cm), roundNear(Y - sm)},
            toolkit::Point{roundNear(X + cp), roundNear(Y + sp)}, toolkit::Point{roundNear(X - cm), roundNear(Y + sm)}};
}

// The same corners without the arc tangent and the four sines and cosines of every try: r cos(t +- e)
// and r sin(t +- e) are W/2 cos e -+ H/2 sin e and H/2 cos e +- W/2 sin e, with cos e and sin e of the
// whole degree from a table. Those differ from exactCorners's values by far less than kTieGuard, so
// where every coordinate lies further than that from a half the two round alike; otherwise (mostly
// the right angles with an odd side, which land on halves) the corners are worked out as there.
constexpr double kTieGuard = 1.0 / 4096;
std::array<toolkit::Point, 4> tryCorners(double X, double Y, double W, double H, double Angle) {
    struct Table {
        double c[360], s[360];
        Table() {
            for (int a = 0; a < 360; ++a) {
                const double e = double(a) * 3.141592653589793 / 180;
                c[a] = std::cos(e), s[a] = std::sin(e);
            }
        }
    };
    static const Table table;
    const int a = int(Angle);
    // Sides and places well within what keeps the two apart by much less than the guard.
    if (double(a) == Angle && a >= 0 && a < 360 && W >= 1 && H >= 1 && W <= 65536 && H <= 65536 &&
        std::fabs(X) <= 1048576 && std::fabs(Y) <= 1048576) {
        const double ce = table.c[a], se = table.s[a], hw = W / 2, hh = H / 2;
        const double cp = hw * ce - hh * se, sp = hh * ce + hw * se;
        const double cm = hw * ce + hh * se, sm = hh * ce - hw * se;
        const double v[8] = {X - cp, Y - sp, X + cm, Y - sm, X + cp, Y + sp, X - cm, Y + sm};
        int n[8];
        bool clear = true;
        for (int i = 0; i < 8; ++i) {
            n[i] = roundNear(v[i]);
            clear = clear && std::fabs(v[i] - double(n[i])) < 0.5 - kTieGuard;
        }
        if (clear)
            return {toolkit::Point{n[0], n[1]}, toolkit::Point{n[2], n[3]}, toolkit::Point{n[4], n[5]},
                    toolkit::Point{n[6], n[7]}};
    }
    return exactCorners(X, Y, W, H, Angle);
}

// |cos| and |sin| of a try's angle for its box. Angles are whole degrees, so each is worked out once,
// by the same expression.
void boxTurn(double angle, double& ce, double& se) {
    struct Table {
        double c[360], s[360];
        Table() {
            for (int a = 0; a < 360; ++a) {
                const double e = double(a) * 3.141592653589793 / 180;
                c[a] = std::fabs(std::cos(e)), s[a] = std::fabs(std::sin(e));
            }
        }
    };
    static const Table table;
    const int a = int(angle);
    if (double(a) == angle && a >= 0 && a < 360) {
        ce = table.c[a], se = table.s[a];
    } else {
        const double e = angle * 3.141592653589793 / 180;
        ce = std::fabs(std::cos(e)), se = std::fabs(std::sin(e));
    }
}

// The error against the try's colour over its fill's pixels in its box. It reads only the source,
// so it can be summed for any try at any time.
int64_t fillColourError(const Candidate& c, const std::vector<uint8_t*>& srcRows) {
    const uint8_t cand[3] = {c.colour.b, c.colour.g, c.colour.r};
    int64_t after = 0;
    for (int y = std::max(c.top, c.firstRow), last = std::min(c.bottom, c.lastRow); y <= last; ++y) {
        int fa, fb;
        fillInBox(c, y, fa, fb);
        after += colourErrorSum(srcRows[size_t(y)], fa, fb, cand);
    }
    return after;
}

using detail::WorkDifference;

// The most a try can pass by, its fill's colour error left out: what its rows can add at most to
// its gain less kPassGain per pixel counted, and the count's one taking kPassGain (see below).
// With `fillPart`, also the most its fill's pixels can add beyond their excess over kPassGain, which
// the excess of the columns its drawing can reach counts already (see nearExcess): less, in the
// whole steps inside each row's run, how far their error falls short of kPassGain, and nothing
// elsewhere. The two together bound what a try that no earlier try of its colour reaches can add.
int64_t passMargin(const Candidate& c, const ErrorMap& err, int64_t* fillPart = nullptr) {
    int64_t margin = -kPassGain, fill = 0;
    for (int y = c.top; y <= c.bottom; ++y) {
        int fa, fb;
        fillInBox(c, y, fa, fb);
        const int64_t box = err.excessAround(y, c.left, c.right + 1);
        if (fa < fb) {
            const int64_t inFill = err.errorAround(y, fa, fb) - int64_t(kPassGain) * (fb - fa);
            margin += std::min(box, inFill + err.excessAround(y, c.left, fa) + err.excessAround(y, fb, c.right + 1));
            fill -= err.shortfallWithin(y, fa, fb);
        } else {
            margin += box;
        }
    }
    if (fillPart) *fillPart = fill;
    return margin;
}

// The most a try can pass by, as passMargin but from what its box holds when the cycle starts, for
// a try that no earlier try of the cycle with the same colour can reach; c's coverage whole and its
// fill's floor summed over all its rows. A box pixel outside the fill is counted only where the work
// canvas holds the try's colour, and adds its error against the approximation less its error against
// the colour, less kPassGain. Where the work canvas holds what the approximation does, a match means
// the approximation holds the colour, and both errors are the same: the pixel adds -kPassGain.
// Earlier tries of the cycle leave on the canvas only their own colours, other than this one, and
// what their restores copy from the approximation. So only the columns the work canvas's difference
// marks at the cycle's start, and the outline's own pixels, can add anything, at most their excess
// over kPassGain; the fill's pixels add their error less kPassGain and less at least the floor.
int64_t markedMargin(const Candidate& c, const ErrorMap& err, const WorkDifference& difference) {
    int64_t margin = -kPassGain - c.fillFloor;
    for (int y = c.top; y <= c.bottom; ++y) {
        const uint16_t* e = err.row(y);
        int fa, fb;
        fillInBox(c, y, fa, fb);
        int64_t excess = 0;
        auto add = [&](int x) { excess += std::max(0, e[x] - kPassGain); };
        if (fa < fb) {
            margin += err.errorSum(y, fa, fb) - int64_t(kPassGain) * (fb - fa);
            difference.forEachMarked(y, c.left, fa, add);
            difference.forEachMarked(y, fb, c.right + 1, add);
        } else {
            difference.forEachMarked(y, c.left, c.right + 1, add);
        }
        if (y >= c.firstRow && y <= c.lastRow) {
            const size_t i = size_t(y - c.firstRow);
            for (int k = c.rowStart[i] + (c.fill[i].first < c.fill[i].second ? 1 : 0); k < c.rowStart[i + 1]; ++k) {
                const int x = c.runs[size_t(k)].first;
                if (x >= c.left && x <= c.right && (x < fa || x >= fb) && !difference.mayDiffer(y, x)) add(x);
            }
        }
        margin += excess;
    }
    return margin;
}

// The restored rectangle of a try: columns [x0, x1), rows [y0, y1) (empty when either is).
struct Restore {
    int x0, x1, y0, y1;
};
inline Restore restoreOf(const Candidate& c, int rx1, int ry1) {
    return {std::max(c.left - 1, 0), std::min(c.right + 1, rx1), std::max(c.top - 1, 0), std::min(c.bottom + 1, ry1)};
}

// The most the box's rows in each band of kStep rows can add to the margin of a try that no earlier
// try of the cycle with its colour reaches: as markedMargin, a box pixel the try does not draw adds
// something only where the work canvas's difference marks it at the cycle's start. So a band adds
// the excess over the columns the try's pixels can reach in its rows, and over the marked ones. The
// fill's pixels lie within half a pixel of the outline's crossings of their rows' centres; the pen's
// line keeps within half a pixel of the edges, and a wider pen reaches half its width further: what
// the try draws in the rows lies within `grow` rows and columns of the edges' parts in them, with a
// pixel to spare. The marks are taken by the difference's words of 64 columns in the band's group
// of rows (the same rows), and the sums over whole steps, which can only add more.
struct NearColumns {
    double cornerX[4], cornerY[4];
    double ya[4], yb[4], ax[4], ay[4], slope[4];
    int edges = 0;
    explicit NearColumns(const std::array<toolkit::Point, 4>& pts) {
        for (size_t i = 0; i < 4; ++i) {
            const toolkit::Point& a = pts[i];
            const toolkit::Point& b = pts[(i + 1) % 4];
            cornerX[i] = a.x, cornerY[i] = a.y;
            if (a.y == b.y) continue;  // its ends are corners
            ya[edges] = std::min(a.y, b.y), yb[edges] = std::max(a.y, b.y), ax[edges] = a.x, ay[edges] = a.y;
            slope[edges++] = double(b.x - a.x) / double(b.y - a.y);
        }
    }
    static int growFor(int penWidth) { return std::max(1, penWidth) / 2 + 1; }
    // The columns [from, to) of the rows [y0, y1] that the try may draw, within [left, right].
    bool columns(double y0, double y1, int grow, int left, int right, int& from, int& to) const {
        y0 -= grow, y1 += grow;
        double xl = 1e300, xr = -1e300;
        for (int i = 0; i < 4; ++i)
            if (cornerY[i] >= y0 && cornerY[i] <= y1) xl = std::min(xl, cornerX[i]), xr = std::max(xr, cornerX[i]);
        for (int i = 0; i < edges; ++i) {
            const double lo = std::max(y0, ya[i]), hi = std::min(y1, yb[i]);
            if (lo > hi) continue;
            const double xa = ax[i] + (lo - ay[i]) * slope[i], xb = ax[i] + (hi - ay[i]) * slope[i];
            xl = std::min({xl, xa, xb}), xr = std::max({xr, xa, xb});
        }
        if (!(xl <= xr)) return false;
        from = std::max(left, int(std::floor(xl)) - grow - 1);
        to = std::min(right + 1, int(std::ceil(xr)) + grow + 2);
        return from < to;
    }
};

int64_t nearExcess(const Candidate& c, const std::array<toolkit::Point, 4>& pts, const ErrorMap& err,
                   const WorkDifference& difference, int penWidth) {
    constexpr int S = ErrorMap::kStep;
    static_assert(S == WorkDifference::kGroup && WorkDifference::kChunk == 1, "a band's rows are a group's");
    const NearColumns near(pts);
    const int grow = NearColumns::growFor(penWidth);
    const int w0 = c.left >> 6, w1 = (c.right >> 6) + 1;  // the difference's words over the box: [w0, w1)
    int64_t excess = 0;
    // The bands' columns first, a batch at a time, with the sums they read asked for: the look-ups
    // lie far apart in memory, and this way they are waited for together rather than one by one.
    constexpr int kBatch = 32;
    int fromOf[kBatch], toOf[kBatch];
    bool drawnOf[kBatch];
    for (int batch = c.top / S, last = c.bottom / S; batch <= last; batch += kBatch) {
        const int batchEnd = std::min(last, batch + kBatch - 1);
        for (int band = batch; band <= batchEnd; ++band) {
            int& from = fromOf[band - batch];
            int& to = toOf[band - batch];
            const bool drawn = near.columns(std::max(c.top, band * S), std::min(c.bottom, band * S + S - 1), grow,
                                            c.left, c.right, from, to);
            if (!drawn) from = to = c.left;
            drawnOf[band - batch] = drawn;
            err.prefetchBandExcess(band, from, to);
            __builtin_prefetch(difference.groupNonzero.data() + size_t(band) * size_t(WorkDifference::kSummary) + (w0 >> 6));
        }
        for (int band = batch; band <= batchEnd; ++band) {
            const int from = fromOf[band - batch], to = toOf[band - batch];
            const bool drawn = drawnOf[band - batch];
            // The marked words' columns, from the left, merged with the drawn ones where they meet.
            const uint64_t* group = difference.groupNonzero.data() + size_t(band) * size_t(WorkDifference::kSummary);
            int runFrom = from, runTo = to;
            bool pending = drawn;
            for (int si = w0 >> 6, lastSummary = (w1 - 1) >> 6; si <= lastSummary; ++si) {
                const int lo = std::max(w0 - (si << 6), 0), hi = std::min(w1 - (si << 6), 64);
                uint64_t m = group[si] & ((hi >= 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1) & (~uint64_t(0) << lo));
                for (; m; m &= m - 1) {
                    const int word = (si << 6) + __builtin_ctzll(m);
                    const int a = std::max(c.left, word << 6), b = std::min(c.right + 1, (word + 1) << 6);
                    if (pending && a <= runTo && b >= runFrom) {
                        runFrom = std::min(runFrom, a), runTo = std::max(runTo, b);
                        continue;
                    }
                    if (pending && runTo < a) {
                        excess += err.bandExcess(band, runFrom, runTo);
                        runFrom = a, runTo = b;
                        continue;
                    }
                    if (!pending) {
                        runFrom = a, runTo = b, pending = true;
                        continue;
                    }
                    // The drawn columns lie right of this word: it goes on its own.
                    excess += err.bandExcess(band, a, b);
                }
            }
            if (pending) excess += err.bandExcess(band, runFrom, runTo);
        }
    }
    return excess;
}

// Whether a try surely fails, by its box and the 8 x 8 blocks that lie wholly in its fill, from the
// bands' sums only: at most what its pixels add to its margin over passing is the excess of its box
// (taken over whole steps and bands), less, for the blocks, how far their error falls short of
// kPassGain (they are always counted) and a floor of their error against the colour. A quadrilateral
// that is not convex is judged by the box alone. With nearOnly (no earlier try of the cycle with its
// colour reaches the box) the box's excess is only that of the columns the try's pixels can reach
// and of the marked ones (see nearExcess).
bool surelyFails(const Candidate& c, const std::array<toolkit::Point, 4>& pts, const ErrorMap& err,
                 const SourceSums& sourceSums, const WorkDifference& difference, bool solidFill, bool nearOnly,
                 int penWidth, int64_t& nearSum) {
    if (c.right - c.left + 1 > 16384) return false;
    // The blocks' columns in each band come first, and the sums they read are asked for before the
    // box's excess is summed: the look-ups lie far apart, and are then waited for together.
    struct Core {
        int band, k0, k1;
    };
    thread_local std::vector<Core> cores;
    cores.clear();
    bool convex = false;
    if (solidFill) {
        bool pos = false, neg = false;
        int minY = pts[0].y, maxY = pts[0].y;
        for (size_t i = 0; i < 4; ++i) {
            const toolkit::Point &a = pts[i], &b = pts[(i + 1) % 4], &d = pts[(i + 2) % 4];
            const int64_t cross = int64_t(b.x - a.x) * (d.y - b.y) - int64_t(b.y - a.y) * (d.x - b.x);
            pos = pos || cross > 0, neg = neg || cross < 0;
            minY = std::min(minY, a.y), maxY = std::max(maxY, a.y);
        }
        convex = pos != neg;
        if (convex) {
            // Where the row through pixel centres at ys crosses the outline, from each edge's slope
            // worked out once: within far less than the half pixel by which the columns taken below
            // stay inside the crossings the fill finds.
            struct Edge {
                double ya, yb, ax, ay, slope;
            };
            Edge edges[4];
            int edgeCount = 0;
            for (size_t i = 0; i < 4; ++i) {
                const toolkit::Point& a = pts[i];
                const toolkit::Point& b = pts[(i + 1) % 4];
                if (a.y == b.y) continue;
                edges[edgeCount++] = {double(std::min(a.y, b.y)), double(std::max(a.y, b.y)), double(a.x), double(a.y),
                                      double(b.x - a.x) / double(b.y - a.y)};
            }
            auto span = [&](double ys, double& xl, double& xr) {
                xl = 1e300, xr = -1e300;
                for (int i = 0; i < edgeCount; ++i) {
                    const Edge& e = edges[i];
                    if (ys < e.ya || ys >= e.yb) continue;
                    const double x = e.ax + (ys - e.ay) * e.slope;
                    xl = std::min(xl, x), xr = std::max(xr, x);
                }
            };
            constexpr int S = ErrorMap::kStep;
            static_assert(S == SourceSums::kBlock, "the error's bands and the source's blocks line up");
            const int firstBand = std::max((c.top + S - 1) / S, (minY + S - 1) / S);
            const int lastBand = std::min({(c.bottom + 1) / S, maxY / S, sourceSums.bands()}) - 1;
            for (int band = firstBand; band <= lastBand; ++band) {
                // Left edge convex and right edge concave along the rows: the band's first and last
                // rows bound every row between them.
                double l0, r0, l1, r1;
                span(band * S + 0.5, l0, r0);
                span(band * S + S - 0.5, l1, r1);
                const double xl = std::max(l0, l1), xr = std::min(r0, r1);
                if (!(xl < xr)) continue;
                const int a = std::max(int(std::ceil(xl)), c.left), b = std::min(int(std::floor(xr)), c.right + 1);
                const int k0 = (a + S - 1) / S, k1 = b / S;
                if (k0 >= k1) continue;
                cores.push_back({band, k0, k1});
                err.prefetchBandSums(band, k0, k1);
                sourceSums.prefetchBlocks(band, k0, k1);
            }
        }
    }
    int64_t bound = -kPassGain;
    if (nearOnly) {
        nearSum = nearExcess(c, pts, err, difference, penWidth);
        bound += nearSum;
    } else {
        bound += err.excessOver(c.top, c.bottom, c.left, c.right + 1);
    }
    if (bound < 0) return true;
    if (!convex) return false;
    const uint8_t cand[3] = {c.colour.b, c.colour.g, c.colour.r};
    constexpr int S = ErrorMap::kStep;
    for (const Core& core : cores) {
        int64_t error, excess;
        err.bandSums(core.band, core.k0, core.k1, error, excess);
        const int64_t n = int64_t(core.k1 - core.k0) * S * S;
        bound -= kPassGain * n - error + excess;
        bound -= sourceSums.blockFloor(core.band, core.k0, core.k1, cand);
        if (bound < 0) return true;
    }
    return false;
}

// What a try that cannot pass sets on the work canvas outside its restored rectangle and inside the
// working picture, [0, width) x [0, height): nothing when its corners, with the pen's reach, lie inside
// the rectangle; otherwise the runs of its coverage (made here on the canvas of canvasW x canvasH when
// it is not yet) outside it. The canvas beyond the working picture is never read before the next
// change of scale overwrites all of it, so what a try sets there does not matter.
void collectOutside(Candidate& c, const std::array<toolkit::Point, 4>& pts, bool covered, const Restore& r, int width,
                    int height, int canvasW, int canvasH, const toolkit::CanvasState& st, CoverageScratch& sc) {
    std::vector<std::array<int, 3>>& out = c.store->outside;
    const int reach = st.pen.style != toolkit::PenStyle::Clear ? std::max(1, st.pen.width) : 0;
    int minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const toolkit::Point& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int bx0 = std::max(minX - reach, 0), bx1 = std::min(maxX + reach, width - 1);
    const int by0 = std::max(minY - reach, 0), by1 = std::min(maxY + reach, height - 1);
    if (!covered) {
        c.firstRow = by0;
        c.lastRow = std::max(by1, by0 - 1);
    }
    if (bx0 > bx1 || by0 > by1) return;
    if (bx0 >= r.x0 && bx1 < r.x1 && by0 >= r.y0 && by1 < r.y1) return;
    if (st.pen.width <= 1) {
        // A pen of one pixel sets only pixels of the lines between the corners, and the fill lies
        // within them too: nothing beyond the corners' own extent.
        const int px0 = std::max(minX, 0), px1 = std::min(maxX, width - 1);
        const int py0 = std::max(minY, 0), py1 = std::min(maxY, height - 1);
        if (px0 > px1 || py0 > py1) return;
        if (px0 >= r.x0 && px1 < r.x1 && py0 >= r.y0 && py1 < r.y1) return;
    }
    auto add = [&](int y, int a, int b) {
        a = std::max(a, 0), b = std::min(b, width);
        if (y < 0 || y >= height || a >= b) return;
        if (r.x0 >= r.x1 || y < r.y0 || y >= r.y1) {
            out.push_back({y, a, b});
            return;
        }
        if (a < std::min(b, r.x0)) out.push_back({y, a, std::min(b, r.x0)});
        if (std::max(a, r.x1) < b) out.push_back({y, std::max(a, r.x1), b});
    };
    if (!covered && st.pen.width <= 1) {
        // Without the coverage: the outline's pixels outside, along the edges that leave the rectangle,
        // and the fill's runs of the rows where it can leave it.
        if (reach > 0) {
            toolkit::Point from = pts[3];
            for (const toolkit::Point& to : pts) {
                // The edge's box within the picture, and whether any of it lies outside the rectangle.
                const int ex0 = std::max(std::min(from.x, to.x), 0), ex1 = std::min(std::max(from.x, to.x), width - 1);
                const int ey0 = std::max(std::min(from.y, to.y), 0), ey1 = std::min(std::max(from.y, to.y), height - 1);
                const bool inside = ex0 > ex1 || ey0 > ey1 || (ex0 >= r.x0 && ex1 < r.x1 && ey0 >= r.y0 && ey1 < r.y1);
                if (!inside) {
                    // The line's i-th pixel is i steps along its longer side and Floor((2 s i + l) / (2 l))
                    // along the shorter, with l and s the sides' lengths, as coverage()'s walk steps; its
                    // coordinates move one way along it, so the pixels in a rectangle are one stretch of i.
                    const int64_t DX = std::abs(to.x - from.x), DY = std::abs(to.y - from.y);
                    const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
                    const bool xMajor = DX >= DY;
                    const int64_t longSide = xMajor ? DX : DY, shortSide = xMajor ? DY : DX;
                    auto at = [&](int64_t i, int& x, int& y) {
                        const int64_t m = (2 * shortSide * i + longSide) / (2 * longSide);
                        x = from.x + sx * int(xMajor ? i : m);
                        y = from.y + sy * int(xMajor ? m : i);
                    };
                    auto coordinate = [&](int64_t i, bool wantX) {
                        int x, y;
                        at(i, x, y);
                        return wantX ? x : y;
                    };
                    // The first i in [0, longSide] from which pred holds (pred turns true once and stays).
                    auto firstTrue = [&](auto&& pred) {
                        int64_t lo = 0, hi = longSide;
                        while (lo < hi) {
                            const int64_t mid = lo + (hi - lo) / 2;
                            if (pred(mid)) hi = mid; else lo = mid + 1;
                        }
                        return lo;
                    };
                    // The stretch [i0, i1) of the pixels in columns [X0, X1) and rows [Y0, Y1).
                    auto stretch = [&](int X0, int X1, int Y0, int Y1, int64_t& i0, int64_t& i1) {
                        i0 = 0, i1 = longSide;
                        for (int axis = 0; axis < 2; ++axis) {
                            const bool wantX = axis == 0;
                            const int lo = wantX ? X0 : Y0, hi = wantX ? X1 : Y1;
                            const bool up = (wantX ? sx : sy) > 0;
                            int64_t a, b;
                            if (up) {
                                a = firstTrue([&](int64_t i) { return coordinate(i, wantX) >= lo; });
                                b = firstTrue([&](int64_t i) { return coordinate(i, wantX) >= hi; });
                            } else {
                                a = firstTrue([&](int64_t i) { return coordinate(i, wantX) < hi; });
                                b = firstTrue([&](int64_t i) { return coordinate(i, wantX) < lo; });
                            }
                            i0 = std::max(i0, a), i1 = std::min(i1, b);
                        }
                        if (i1 < i0) i1 = i0;
                    };
                    int64_t p0, p1, q0, q1;
                    stretch(0, width, 0, height, p0, p1);
                    if (r.x0 < r.x1 && r.y0 < r.y1) stretch(r.x0, r.x1, r.y0, r.y1, q0, q1); else q0 = q1 = p1;
                    if (q0 >= q1) q0 = q1 = p1;
                    auto dots = [&](int64_t first, int64_t end) {
                        for (int64_t i = first; i < end; ++i) {
                            int x, y;
                            at(i, x, y);
                            out.push_back({y, x, x + 1});
                        }
                    };
                    dots(p0, std::min(p1, q0));
                    dots(std::max(p0, q1), p1);
                }
                from = to;
            }
        }
        if (st.brush.style == toolkit::BrushStyle::Solid) {
            const int fy0 = std::max(minY, 0), fy1 = std::min(maxY, height);
            // The rows outside the rectangle's, and those where a run can start left of its columns or
            // end right of them: where an edge crosses there. Along one edge the crossing moves one
            // way, so those rows are one end of the edge's rows.
            std::array<std::pair<int, int>, 10> spans;
            size_t count = 0;
            if (r.x0 >= r.x1 || r.y0 >= r.y1) {
                spans[count++] = {fy0, fy1};
            } else {
                spans[count++] = {fy0, std::min(fy1, r.y0)};
                spans[count++] = {std::max(fy0, r.y1), fy1};
                for (size_t i = 0; i < 4; ++i) {
                    const toolkit::Point& a = pts[i];
                    const toolkit::Point& b = pts[(i + 1) % 4];
                    if (a.y == b.y) continue;
                    const int ry0 = std::max({std::min(a.y, b.y), fy0, r.y0});
                    const int ry1 = std::min({std::max(a.y, b.y), fy1, r.y1});
                    if (ry0 >= ry1) continue;
                    auto cross = [&](int y) {
                        return int(std::ceil(a.x + (y + 0.5 - a.y) * double(b.x - a.x) / double(b.y - a.y) - 0.5));
                    };
                    for (int side = 0; side < 2; ++side) {
                        if (side == 0 ? r.x0 <= 0 : r.x1 >= width) continue;  // nothing of the picture there
                        auto out = [&](int y) { return side == 0 ? cross(y) < r.x0 : cross(y) > r.x1; };
                        const bool o0 = out(ry0), o1 = out(ry1 - 1);
                        if (!o0 && !o1) continue;
                        if (o0 && o1) {
                            spans[count++] = {ry0, ry1};
                            continue;
                        }
                        // The boundary between the rows in and out, by halving.
                        int lo = ry0, hi = ry1 - 1;  // out(lo) != out(hi)
                        while (hi - lo > 1) {
                            const int mid = lo + (hi - lo) / 2;
                            (out(mid) == o0 ? lo : hi) = mid;
                        }
                        spans[count++] = o0 ? std::pair<int, int>{ry0, lo + 1} : std::pair<int, int>{hi, ry1};
                    }
                }
            }
            std::sort(spans.begin(), spans.begin() + count);
            int done = fy0;
            for (size_t i = 0; i < count; ++i)
                for (int y = std::max(spans[i].first, done); y < spans[i].second; ++y, done = y)
                    fillRuns(pts, y, width, st.fillMode, [&](int a, int b) { add(y, a, b); });
        }
        return;
    }
    if (!covered) coverage(c, pts, canvasW, canvasH, st, sc);
    const int rows = c.lastRow - c.firstRow + 1;
    for (int i = 0; i < rows; ++i) {
        const int y = c.firstRow + i;
        for (int k = c.rowStart[size_t(i)]; k < c.rowStart[size_t(i) + 1]; ++k)
            add(y, c.runs[size_t(k)].first, c.runs[size_t(k)].second);
    }
}

void outsideRuns(Candidate& c, const std::array<toolkit::Point, 4>& pts, bool covered, const Restore& r, int width,
                 int height, int canvasW, int canvasH, const toolkit::CanvasState& st, CoverageScratch& sc) {
    std::vector<std::array<int, 3>>& out = c.store->outside;
    c.outsideAt = out.size();
    collectOutside(c, pts, covered, r, width, height, canvasW, canvasH, st, sc);
    c.outsideCount = out.size() - c.outsideAt;
    // By row, so that each band finds its own.
    const auto first = out.begin() + std::ptrdiff_t(c.outsideAt);
    if (!std::is_sorted(first, out.end(), [](const std::array<int, 3>& a, const std::array<int, 3>& b) { return a[0] < b[0]; }))
        std::sort(first, out.end(), [](const std::array<int, 3>& a, const std::array<int, 3>& b) { return a[0] < b[0]; });
    c.bind();
}

// Judges the tries of a cycle as drawing each on the work canvas, summing over its box and restoring
// the box from the approximation would, one after another, and returns the first try of the greatest
// gain that passes, or -1. Every row sees the canvas changes in try order, so bands of rows run on
// their own; a try's sums are its bands' sums added up. The fill's own run is never read back (its
// pixels count as the colour wherever they lie in the box), so it is laid only where the restore
// does not cover it. Its error against the colour, the costly part, is summed afterwards and only
// for the tries that can still win: the gain cannot exceed the sums without it.
// Below this many box rows in a cycle its tries are judged on the calling thread. A lower bound
// loses a little on the early levels of large pictures, a higher one a lot on the preview.
constexpr int64_t kAloneRows = 1500;

int judgeCandidates(std::vector<Candidate>& cands, int tries, Bitmap& work, const std::vector<uint8_t*>& workRows,
                    WorkDifference& difference,
                    const std::vector<uint8_t*>& srcRows, const std::vector<uint8_t*>& dstRows, const ErrorMap& err,
                    const SourceSums& sourceSums, int w, int h, JudgeScratch& scratch,
                    const std::function<void(const std::atomic<bool>& stop)>& aside) {
    const int CW = work.width(), CH = work.height();
    const toolkit::CanvasState& st = work.canvasState();
    const bool solidFill = st.brush.style == toolkit::BrushStyle::Solid;
    const int rx1 = std::min(CW, w), ry1 = std::min(CH, h);
    // The boxes first: a cycle whose boxes hold few rows is judged on this thread, where waking the
    // pool would cost more than it saves.
    int64_t boxRows = 0;
    for (int t = 0; t < tries; ++t) {
        Candidate& c = cands[size_t(t)];
        double ce, se;
        boxTurn(c.angle, ce, se);
        const int hw = roundNear(c.Lw * ce + c.Th * se) >> 1;
        const int hh = roundNear(c.Th * ce + c.Lw * se) >> 1;
        c.left = std::max(c.cx - hw, 0);
        c.right = std::min(c.cx + hw, w - 1);
        c.top = std::max(c.cy - hh, 0);
        c.bottom = std::min(c.cy + hh, h - 1);
        boxRows += c.bottom - c.top + 1;
    }
    const bool alone = boxRows < kAloneRows;
    // Which tries an earlier try of the same colour may reach: what it leaves on the work canvas
    // lies within its box and a few pixels around it (the corners are within a pixel of the box,
    // the pen's reach beyond them).
    std::vector<uint8_t>& reachedBySameColour = scratch.reached;
    reachedBySameColour.assign(size_t(tries), 0);
    {
        // The tries by colour, each listing the earlier tries of its colour: a table of the last try of
        // each colour seen, open addressing, and per try the one before it of its colour.
        size_t tableSize = 64;
        while (tableSize < size_t(2 * tries)) tableSize *= 2;
        std::vector<int>& lastOfColour = scratch.lastOfColour;
        std::vector<uint32_t>& slotColour = scratch.slotColour;
        std::vector<int>& previousOfColour = scratch.previousOfColour;
        lastOfColour.assign(tableSize, -1);
        slotColour.resize(tableSize);
        previousOfColour.resize(size_t(tries));
        const int reach = (st.pen.style != toolkit::PenStyle::Clear ? std::max(1, st.pen.width) : 0) + 3;
        for (int t = 0; t < tries; ++t) {
            const Candidate& later = cands[size_t(t)];
            const uint32_t key = uint32_t(later.colour.r) | uint32_t(later.colour.g) << 8 | uint32_t(later.colour.b) << 16;
            size_t slot = (key * 2654435761u) & (tableSize - 1);
            while (lastOfColour[slot] >= 0 && slotColour[slot] != key) slot = (slot + 1) & (tableSize - 1);
            int earlierTry = lastOfColour[slot];
            previousOfColour[size_t(t)] = earlierTry;
            for (; earlierTry >= 0 && !reachedBySameColour[size_t(t)]; earlierTry = previousOfColour[size_t(earlierTry)]) {
                const Candidate& earlier = cands[size_t(earlierTry)];
                if (earlier.left - reach <= later.right && later.left <= earlier.right + reach &&
                    earlier.top - reach <= later.bottom && later.top <= earlier.bottom + reach)
                    reachedBySameColour[size_t(t)] = 1;
            }
            lastOfColour[slot] = t;
            slotColour[slot] = key;
        }
    }
    const bool inFull = detail::Painting4JudgeEveryTryInFull;
    scratch.startCycle();
    scratch.spans.resize(size_t(tries));
    // Serial work of the caller's runs beside both loops, until their last chunks are taken.
    std::atomic<bool> lastTaken{false};
    toolkit::ParallelForBeside(0, tries, alone ? tries : 8, [&](int a, int b) {
        if (b == tries) lastTaken.store(true, std::memory_order_relaxed);
        thread_local CoverageScratch mask;
        struct Held {
            JudgeScratch& scratch;
            RunStore* store;
            ~Held() { scratch.giveBack(store); }
        } held{scratch, scratch.take()};
        auto judgeTry = [&](int t) {
            Candidate& c = cands[size_t(t)];
            c.reset(held.store);
            for (int i = 0; i < 48; i += 3) c.pattern[i] = c.colour.b, c.pattern[i + 1] = c.colour.g, c.pattern[i + 2] = c.colour.r;
            const std::array<toolkit::Point, 4> pts = tryCorners(double(c.cx), double(c.cy), double(c.Lw), double(c.Th), c.angle);
            const Restore restore = restoreOf(c, rx1, ry1);
            if (inFull) {
                c.live = true;
                c.fillFloor = 0;
                coverage(c, pts, CW, CH, st, mask);
                return;
            }
            int64_t nearSum = -1;
            if (surelyFails(c, pts, err, sourceSums, difference, solidFill, !reachedBySameColour[size_t(t)], st.pen.width,
                            nearSum)) {
                c.live = false;
                outsideRuns(c, pts, false, restore, rx1, ry1, CW, CH, st, mask);
                return;
            }
            coverage(c, pts, CW, CH, st, mask, kFillOnly);
            // The most the try can pass by: the fill's pixels are all counted, each adding its error
            // less kPassGain and less its error against the colour; any other pixel of the box adds at
            // most its excess over kPassGain; and the count's one takes kPassGain. Each row adds the
            // less of that and the excess of its whole box (which bounds the fill's pixels too), the
            // sums taken over whole steps of the running sums around the runs, which can only raise
            // them; the floor of the fill's error against the colour, the dearer part, only when the
            // rest leaves a margin. For a try that no earlier try of its colour reaches, the columns its
            // drawing can reach and the marked ones bound what lies outside its fill instead, when
            // that is less.
            int64_t fillPart = 0;
            int64_t margin = passMargin(c, err, &fillPart);
            if (nearSum >= 0) margin = std::min(margin, fillPart + nearSum - kPassGain);
            c.fillFloor = 0;
            if (margin >= 0) {
                // Once the floor passes the margin the try cannot pass, and the rest is not needed.
                const uint8_t cand[3] = {c.colour.b, c.colour.g, c.colour.r};
                const SourceSums::Colour floorColour(cand);
                for (int y = std::max(c.top, c.firstRow), last = std::min(c.bottom, c.lastRow);
                     y <= last && c.fillFloor <= margin; ++y) {
                    int fa, fb;
                    fillInBox(c, y, fa, fb);
                    c.fillFloor += sourceSums.errorFloor(srcRows, y, fa, fb, floorColour);
                }
            }
            c.live = margin - c.fillFloor >= 0;
            if (c.live) {
                coverage(c, pts, CW, CH, st, mask, kOutline);
                if (!reachedBySameColour[size_t(t)] && markedMargin(c, err, difference) < 0) {
                    c.live = false;
                    outsideRuns(c, pts, true, restore, rx1, ry1, CW, CH, st, mask);
                }
            } else {
                outsideRuns(c, pts, false, restore, rx1, ry1, CW, CH, st, mask);
            }
        };
        // The next try is asked for while one is judged.
        fetchCandidate(cands[size_t(a)]);
        for (int t = a; t < b; ++t) {
            if (t + 1 < b) fetchCandidate(cands[size_t(t) + 1]);
            judgeTry(t);
            // The rows the second loop goes through for the try (maybe more; below 0 and from the
            // loop's last row on, cut off there), and the rows its drawing reaches.
            const Candidate& c = cands[size_t(t)];
            std::array<int, 3>& span = scratch.spans[size_t(t)];
            if (c.live) {
                span[0] = std::max(0, std::min(c.firstRow, c.top - 1));
                span[1] = std::max(c.lastRow + 1, c.bottom + 2);
            } else {
                const Restore r = restoreOf(c, rx1, ry1);
                span[0] = r.x0 < r.x1 ? r.y0 : std::numeric_limits<int>::max(), span[1] = r.x0 < r.x1 ? r.y1 : 0;
                if (c.outsideCount > 0) {
                    const std::array<int, 3>* out = c.store->outside.data() + c.outsideAt;
                    span[0] = std::min(span[0], out[0][0]), span[1] = std::max(span[1], out[c.outsideCount - 1][0] + 1);
                }
            }
            span[2] = c.lastRow + 1;
        }
    }, [&] { aside(lastTaken); });
    // The stores hold all their lists now: point the tries at them.
    for (int t = 0; t < tries; ++t) {
        if (t + kFetchAhead < tries) fetchCandidate(cands[size_t(t) + kFetchAhead]);
        cands[size_t(t)].bind();
    }
    int rows = h;
    for (int t = 0; t < tries; ++t) rows = std::max(rows, scratch.spans[size_t(t)][2]);
    rows = std::min(rows, CH);
    // Whole groups of rows to a band: a group's summary of the work canvas's difference is its band's.
    constexpr int kGroup = WorkDifference::kGroup;
    const int grain = (toolkit::GrainFor(rows, 8) + kGroup - 1) / kGroup * kGroup;
    const int bands = (rows + grain - 1) / grain;
    // Every band that goes through a try that can pass writes its sums; only those are read.
    scratch.sums.resize(size_t(tries) * size_t(bands) * 3);
    // Each band goes through only the tries whose drawing, sums or restore reach its rows (a few
    // bands each), in try order: the bands [first, end) of each try.
    std::vector<std::array<int, 2>>& bandsOf = scratch.bandsOf;
    bandsOf.resize(size_t(tries));
    for (int t = 0; t < tries; ++t) {
        const std::array<int, 3>& span = scratch.spans[size_t(t)];
        const int lo = std::max(std::min(span[0], rows), 0), hi = std::min(span[1], rows);
        bandsOf[size_t(t)] = {lo / grain, lo < hi ? (hi - 1) / grain + 1 : lo / grain};
    }
    lastTaken = false;
    toolkit::ParallelForBeside(0, rows, alone ? rows : grain, [&](int ya, int yb) {
        if (yb == rows) lastTaken.store(true, std::memory_order_relaxed);
        const int band = ya / grain;
        // The band's tries, in order, gathered without a branch a try, and taken with the next few
        // asked for ahead; for the next one, whose own fields are here by then, also where its runs
        // outside the restore lie.
        thread_local std::vector<int> mine;
        mine.resize(size_t(tries));
        int taken = 0;
        for (int t = 0; t < tries; ++t) {
            mine[size_t(taken)] = t;
            const std::array<int, 2>& of = bandsOf[size_t(t)];
            taken += alone || unsigned(band - of[0]) < unsigned(of[1] - of[0]);
        }
        for (int i = 0; i < kFetchAhead && i < taken; ++i) fetchCandidate(cands[size_t(mine[size_t(i)])]);
        for (int i = 0; i < taken; ++i) {
            if (i + kFetchAhead < taken) fetchCandidate(cands[size_t(mine[size_t(i + kFetchAhead)])]);
            if (i + 1 < taken) {
                const Candidate& next = cands[size_t(mine[size_t(i) + 1])];
                if (!next.live && next.outsideCount > 0) {
                    __builtin_prefetch(next.outside);
                    __builtin_prefetch(next.outside + next.outsideCount - 1);
                }
            }
            const int t = mine[size_t(i)];
            int64_t* sums = scratch.sums.data() + (size_t(t) * size_t(bands) + size_t(band)) * 3;
            const Candidate& c = cands[size_t(t)];
            const uint8_t* pattern = c.pattern;
            auto lay = [&](int y, int x0, int x1) {
                if (x0 >= x1) return;
                difference.mark(y, x0, x1);
                uint8_t* p = workRows[size_t(y)] + 3 * x0;
                int left = x1 - x0;
                for (; left >= 16; left -= 16, p += 48) std::memcpy(p, pattern, 48);
                if (left <= 2) {
                    // Mostly single pixels of the outline: no call for a few bytes.
                    for (int i = 0; i < 3 * left; ++i) p[i] = pattern[i];
                } else {
                    std::memcpy(p, pattern, size_t(3 * left));
                }
            };
            if (!c.live) {
                // Drawn, restored and drawn again where the restore did not reach, with nothing read.
                const Restore r = restoreOf(c, rx1, ry1);
                if (r.x0 < r.x1)
                    difference.restoreRows(std::max(r.y0, ya), std::min(r.y1, yb), r.x0, r.x1, workRows.data(), dstRows.data());
                const std::array<int, 3>* end = c.outside + c.outsideCount;
                auto o = std::lower_bound(c.outside, end, ya, [](const std::array<int, 3>& run, int y) { return run[0] < y; });
                for (; o != end && (*o)[0] < yb; ++o) lay((*o)[0], (*o)[1], (*o)[2]);
                continue;
            }
            const int coverFirst = std::max(ya, c.firstRow), coverLast = std::min(yb - 1, c.lastRow);
            // The restored rectangle's part in this band.
            const int x0 = std::max(c.left - 1, 0), x1 = std::min(c.right + 1, rx1);
            const int restoreFirst = std::max({c.top - 1, 0, ya}), restoreEnd = std::min({c.bottom + 1, ry1, yb});
            // The outline's pixels outside the fill (one run each, after the fill's own). Those the
            // restore covers would only be laid to be read and taken back: they are counted instead.
            auto dots = [&](int y, const std::pair<int, int>*& begin, const std::pair<int, int>*& end) {
                const size_t i = size_t(y - c.firstRow);
                begin = c.runs + c.rowStart[i] + (c.fill[i].first < c.fill[i].second ? 1 : 0);
                end = c.runs + c.rowStart[i + 1];
            };
            for (int y = coverFirst; y <= coverLast; ++y) {
                const std::pair<int, int> *d, *end;
                dots(y, d, end);
                const bool restored = x0 < x1 && y >= restoreFirst && y < restoreEnd;
                for (; d != end; ++d)
                    if (!restored || d->first < x0 || d->first >= x1) lay(y, d->first, d->second);
            }
            int64_t count = 0, before = 0, after = 0;
            for (int y = std::max(ya, c.top), last = c.live ? std::min(yb - 1, c.bottom) : ya - 1; y <= last; ++y) {
                const uint8_t* wr = workRows[size_t(y)];
                const uint8_t* sr = srcRows[size_t(y)];
                const uint16_t* er = err.row(y);
                // The fill's run holds the try's colour throughout; elsewhere a pixel counts only where
                // the work canvas happens to hold it.
                int fa, fb;
                fillInBox(c, y, fa, fb);
                matchingSums(wr, sr, er, c.left, fa, CW, pattern, count, before, after);
                count += fb - fa;
                if (fa < fb) before += err.errorSum(y, fa, fb);
                matchingSums(wr, sr, er, fb, c.right + 1, CW, pattern, count, before, after);
                // The outline's pixels in the box, which hold the colour once drawn; the scan has
                // counted those that held it already.
                if (y >= c.firstRow && y <= c.lastRow) {
                    const std::pair<int, int> *d, *end;
                    dots(y, d, end);
                    for (; d != end; ++d) {
                        const int x = d->first;
                        if (x < c.left || x > c.right) continue;
                        const uint8_t* wp = wr + 3 * x;
                        if (wp[0] == pattern[0] && wp[1] == pattern[1] && wp[2] == pattern[2]) continue;
                        ++count;
                        before += er[x];
                        after += colourError(sr + 3 * x, pattern);
                    }
                }
            }
            sums[0] = count, sums[1] = before, sums[2] = after;
            if (x0 < x1) difference.restoreRows(restoreFirst, restoreEnd, x0, x1, workRows.data(), dstRows.data());
            // The fill where the restore did not reach keeps the colour.
            for (int y = coverFirst; y <= coverLast; ++y) {
                const std::pair<int, int> f = c.fill[size_t(y - c.firstRow)];
                if (f.first >= f.second) continue;
                if (x0 < x1 && y >= restoreFirst && y < restoreEnd) {
                    lay(y, f.first, std::min(f.second, x0));
                    lay(y, std::max(f.first, x1), f.second);
                } else {
                    lay(y, f.first, f.second);
                }
            }
        }
    }, [&] { aside(lastTaken); });
    // The sums without the fill's colour error, and the tries in the order of what they could gain.
    std::vector<int>& order = scratch.order;
    order.clear();
    for (int t = 0; t < tries; ++t) {
        if (t + kFetchAhead < tries) fetchCandidate(cands[size_t(t) + kFetchAhead]);
        Candidate& c = cands[size_t(t)];
        const int64_t* sums = scratch.sums.data() + size_t(t) * size_t(bands) * 3;
        c.count = 1, c.before = 0, c.after = 0;
        if (!c.live) continue;
        for (int b = alone ? 0 : bandsOf[size_t(t)][0], end = alone ? 1 : bandsOf[size_t(t)][1]; b < end; ++b)
            c.count += sums[3 * b], c.before += sums[3 * b + 1], c.after += sums[3 * b + 2];
        // A pass needs a gain of at least 97 per pixel counted.
        if (c.live && c.before - c.after - c.fillFloor >= kPassGain * c.count) order.push_back(t);
    }
    if (inFull) {
        // The first try of the greatest gain that passes, from every try's own sums.
        int winner = -1;
        int64_t best = 0;
        for (int t = 0; t < tries; ++t) {
            Candidate& c = cands[size_t(t)];
            c.after += fillColourError(c, srcRows);
            const int64_t gain = c.before - c.after;
            if (gain / c.count > 96 && gain > best) best = gain, winner = t;
        }
        return winner;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int64_t ga = cands[size_t(a)].before - cands[size_t(a)].after - cands[size_t(a)].fillFloor;
        const int64_t gb = cands[size_t(b)].before - cands[size_t(b)].after - cands[size_t(b)].fillFloor;
        return ga != gb ? ga > gb : a < b;
    });
    int winner = -1;
    int64_t best = 0;
    std::vector<int>& batch = scratch.batch;
    const size_t batchSize = size_t(std::max(4, 2 * toolkit::ThreadCount()));
    size_t next = 0;
    while (next < order.size()) {
        batch.clear();
        int64_t area = 0;
        for (; next < order.size() && batch.size() < batchSize; ++next) {
            const int t = order[next];
            const Candidate& c = cands[size_t(t)];
            const int64_t bound = c.before - c.after - c.fillFloor;
            if (bound < best) {
                next = order.size();
                break;
            }
            if (winner >= 0 && bound == best && t > winner) continue;
            batch.push_back(t);
            area += int64_t(c.right - c.left + 1) * (c.bottom - c.top + 1);
        }
        auto finish = [&](int a, int b) {
            for (int i = a; i < b; ++i) {
                Candidate& c = cands[size_t(batch[size_t(i)])];
                c.after += fillColourError(c, srcRows);
            }
        };
        if (area < 40000)
            finish(0, int(batch.size()));
        else
            toolkit::ParallelFor(0, int(batch.size()), 1, finish);
        for (const int t : batch) {
            const Candidate& c = cands[size_t(t)];
            const int64_t gain = c.before - c.after;
            if (gain / c.count > 96 && (winner < 0 || gain > best || (gain == best && t < winner))) {
                best = gain;
                winner = t;
            }
        }
    }
    return winner;
}

}  // namespace

namespace detail {

bool Painting4JudgeEveryTryInFull = false;

std::array<toolkit::Point, 4> Painting4TryCorners(double X, double Y, double W, double H, double Angle) {
    return tryCorners(X, Y, W, H, Angle);
}

bool Painting4NearColumns(const std::array<toolkit::Point, 4>& pts, int y0, int y1, int penWidth, int left, int right,
                          int& from, int& to) {
    return NearColumns(pts).columns(y0, y1, NearColumns::growFor(penWidth), left, right, from, to);
}

JudgeSums Painting4SpanSums(const uint8_t* src, const uint16_t* err, int x0, int x1, const uint8_t colour[3]) {
    JudgeSums s;
    spanSums(src, err, x0, x1, colour, s.count, s.before, s.after);
    return s;
}

JudgeSums Painting4MatchingSums(const uint8_t* work, int width, const uint8_t* src, const uint16_t* err, int x0,
                                int x1, const uint8_t colour[3]) {
    JudgeSums s;
    uint8_t pattern[48];
    for (int i = 0; i < 48; ++i) pattern[i] = colour[i % 3];
    matchingSums(work, src, err, x0, x1, width, pattern, s.count, s.before, s.after);
    return s;
}

// The error map of a packed w x h source against a packed approximation, for the tests' entries.
static ErrorMap errorMapOf(const uint8_t* src, const uint8_t* dst, int w, int h) {
    std::vector<uint8_t*> srcRows, dstRows;
    for (int y = 0; y < h; ++y)
        srcRows.push_back(const_cast<uint8_t*>(src) + size_t(3 * w) * size_t(y)),
            dstRows.push_back(const_cast<uint8_t*>(dst) + size_t(3 * w) * size_t(y));
    ErrorMap err;
    err.resize(w, h);
    err.update(srcRows, dstRows, 0, 0, w - 1, h - 1);
    return err;
}

int64_t Painting4PassMargin(const uint8_t* src, const uint8_t* dst, int w, int h, int left, int top, int right,
                            int bottom, const std::vector<std::pair<int, int>>& fill) {
    const ErrorMap err = errorMapOf(src, dst, w, h);
    Candidate c;
    c.left = left, c.top = top, c.right = right, c.bottom = bottom;
    c.firstRow = top, c.lastRow = top + int(fill.size()) - 1;
    c.fill = fill.data();
    return passMargin(c, err);
}

// The difference of a packed w x h work canvas from a packed approximation, pixel by pixel.
static WorkDifference differenceOf(const uint8_t* work, const uint8_t* dst, int w, int h) {
    WorkDifference difference;
    difference.all(w, h);
    std::fill(difference.bits.begin(), difference.bits.end(), 0);
    std::fill(difference.nonzero.begin(), difference.nonzero.end(), 0);
    std::fill(difference.groupNonzero.begin(), difference.groupNonzero.end(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::memcmp(work + 3 * (size_t(w) * y + x), dst + 3 * (size_t(w) * y + x), 3) != 0) difference.mark(y, x, x + 1);
    return difference;
}

int64_t Painting4NearMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left, int top,
                            int right, int bottom, const std::array<toolkit::Point, 4>& pts, int penWidth) {
    const ErrorMap err = errorMapOf(src, dst, w, h);
    const WorkDifference difference = differenceOf(work, dst, w, h);
    Candidate c;
    c.left = left, c.top = top, c.right = right, c.bottom = bottom;
    return nearExcess(c, pts, err, difference, penWidth) - kPassGain;
}

int64_t Painting4NearFillMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left,
                                int top, int right, int bottom, const std::array<toolkit::Point, 4>& pts, int penWidth,
                                const std::vector<std::pair<int, int>>& fill) {
    const ErrorMap err = errorMapOf(src, dst, w, h);
    const WorkDifference difference = differenceOf(work, dst, w, h);
    Candidate c;
    c.left = left, c.top = top, c.right = right, c.bottom = bottom;
    c.firstRow = top, c.lastRow = top + int(fill.size()) - 1;
    c.fill = fill.data();
    int64_t fillPart = 0;
    passMargin(c, err, &fillPart);
    return fillPart + nearExcess(c, pts, err, difference, penWidth) - kPassGain;
}

int64_t Painting4MarkedMargin(const uint8_t* src, const uint8_t* dst, const uint8_t* work, int w, int h, int left,
                              int top, int right, int bottom, const std::vector<std::pair<int, int>>& fill,
                              const std::vector<std::pair<int, int>>& dots, int64_t fillFloor) {
    const ErrorMap err = errorMapOf(src, dst, w, h);
    const WorkDifference difference = differenceOf(work, dst, w, h);
    // The try's runs as coverage() keeps them: per row the fill's run (when not empty), then its dots.
    const int rows = int(fill.size());
    std::vector<std::pair<int, int>> runs;
    std::vector<int> starts;
    for (int r = 0; r < rows; ++r) {
        starts.push_back(int(runs.size()));
        if (fill[size_t(r)].first < fill[size_t(r)].second) runs.push_back(fill[size_t(r)]);
        for (const auto& d : dots)
            if (d.first == top + r) runs.push_back({d.second, d.second + 1});
    }
    starts.push_back(int(runs.size()));
    Candidate c;
    c.left = left, c.top = top, c.right = right, c.bottom = bottom;
    c.firstRow = top, c.lastRow = top + rows - 1;
    c.fill = fill.data();
    c.runs = runs.data();
    c.rowStart = starts.data();
    c.fillFloor = fillFloor;
    return markedMargin(c, err, difference);
}

ColourErrorBounds Painting4ColourErrorBounds(const uint8_t* src, int width, int x0, int x1, const uint8_t colour[3]) {
    const std::vector<uint8_t*> rows{const_cast<uint8_t*>(src)};
    SourceSums sums;
    sums.build(rows, width, 1);
    return {colourErrorSum(src, x0, x1, colour), sums.errorFloor(rows, 0, x0, x1, SourceSums::Colour(colour))};
}

}  // namespace detail

void StampCustomBrush(StyleContext& ctx, double X, double Y, double W, double H, double Angle, Bitmap& Target, int R,
                      int G, int B, int Index) {
    const std::vector<Bitmap>& brushes = ctx.panel.CustomBrushes;
    if (Index < 0 || Index >= int(brushes.size())) throw RangeError();
    const Bitmap& chosen = brushes[size_t(Index)];
    // The repository's work picture keeps the user brush last stamped.
    if (Bitmap* repo = ctx.assets.writable("Painting4Brush")) {
        repo->assign(chosen);
        stampBrush(ctx, *repo, X, Y, W, H, Angle, Target, R, G, B);
    } else {
        stampBrush(ctx, chosen, X, Y, W, H, Angle, Target, R, G, B);
    }
}

void StampStandardBrush(StyleContext& ctx, double X, double Y, double W, double H, double Angle, Bitmap& Target,
                        int R, int G, int B, int Index) {
    if (Index < 0 || Index > 3) throw RangeError();
    stampBrush(ctx, ctx.assets.picture(kStandardBrushes[Index]), X, Y, W, H, Angle, Target, R, G, B);
}

int Painting4LevelCount(int divisor, int w0, int h0, int p3) {
    const int l0 = 8 * p3 + 1;
    const int64_t area = int64_t(divisor) * divisor * w0 * h0;
    const double s = std::sqrt(double(area) / 275217.0);
    return int(Floor((s * 100) * l0) / 100) + 1;
}

void PaintPainting4(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int /*P4*/,
                    int P5, int Divisor, bool PreviewCall) {
    toolkit::SetRandSeed(1969);
    const int W0 = Source.width(), H0 = Source.height();
    // Below 3 x 3 there is no room for a stroke centre (columns and rows 2..size - 1).
    if (W0 < 3 || H0 < 3) return;
    if (Destination.width() != W0 || Destination.height() != H0) throw RangeError("Painting 4: picture sizes differ");

    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    const bool erase = main.EraseBackground;
    // Only a full-size run writes SVG lines, so only it starts them afresh: a retouch stroke must not
    // empty the memo while StrokeRecords keeps the painting.
    if (!PreviewCall && !panel.Visible && erase) main.SVGMemo.clear();
    ReportProgress(ctx, 0, 100, 1, 1);

    int D = Divisor;
    Lengths len = strokeLengths(P1, P2, D);
    const int L = Painting4LevelCount(D, W0, H0, P3);

    const int CW = W0 * Divisor + Divisor, CH = H0 * Divisor + Divisor;
    toolkit::checkLimits(CW, CH, kRowTableLarge);
    toolkit::checkLimits(W0, H0, kRowTableLarge);
    Bitmap work(CW, CH);
    Bitmap paint(CW, CH);
    const Rgb background = panel.ColorDialog1Color;
    paint.setBrushColor(background);
    Destination.setBrushColor(background);
    if (erase) {
        paint.fill(background);
        Destination.fill(background);
    } else {
        Canvas(paint).draw(0, 0, main.Image2);
    }

    const bool custom = panel.CustomBrushesLoaded;
    const int customCount = int(panel.CustomBrushes.size());
    std::vector<TAngledRect> strokes;
    strokes.reserve(512);

    auto showOnResult = [&] {
        if (main.Image2.pixelFormat() == PixelFormat::pf24bit) {
            // What drawing at (0, 0) does, the rows on the pool.
            const int cw = std::min(main.Image2.width(), paint.width());
            const int ch = std::min(main.Image2.height(), paint.height());
            if (cw > 0 && ch > 0) {
                const toolkit::WritableRows to(main.Image2);
                const toolkit::ReadRows from(std::as_const(paint));
                toolkit::ParallelFor(0, ch, toolkit::RowGrain(ch, cw), [&](int a, int b) {
                    for (int y = a; y < b; ++y) std::memcpy(to[y], from[y], size_t(3) * size_t(cw));
                });
            }
        } else
            Canvas(main.Image2).draw(0, 0, paint);
        ctx.views.refreshResult();
    };
    // What a full-size run publishes, at its end and when stopped: the SVG lines and the records.
    auto publish = [&] {
        for (const TAngledRect& s : strokes)
            AddAngledRectSVG(ctx, double(s.CenterX * s.Scale), double(s.CenterY * s.Scale), double(s.Width * s.Scale),
                             double(s.Height * s.Scale), s.Angle, s.Color);
        if (erase)
            main.StrokeRecords = strokes;
        else
            main.StrokeRecords.insert(main.StrokeRecords.end(), strokes.begin(), strokes.end());
        panel.setIconsVisible(true);
    };

    std::vector<uint8_t*> srcRows = rowTable(Source), dstRows = rowTable(Destination), workRows = rowTable(work);
    rowTable(paint);  // detaches the canvas once, before stamping starts
    WorkDifference difference;
    difference.all(CW, CH);
    ErrorMap err;
    err.resize(W0, H0);
    err.updateAll(srcRows, dstRows);
    SourceSums sourceSums;
    sourceSums.build(srcRows, W0, H0);

    std::vector<Candidate> cands;
    JudgeScratch scratch;
    // A cycle's tries as drawn, before they are taken, with the error cells each one read: the next
    // cycle's are drawn while this one's are judged, from where the generator will be if this cycle
    // finds a stroke, and each is taken as drawn unless the stroke changed a cell it read.
    struct DrawnTry {
        int cx, cy, Lw, Th;
        Rgb colour;
        double angle;
        uint32_t seedAfter;  // the generator after the try's draws
        int reads;           // the cells it read: the first `reads` of its `samples` slots in drawnCells
    };
    std::vector<DrawnTry> drawn;
    std::vector<uint32_t> drawnCells;  // per try, `samples` slots of (row << 16) | column
    struct Ahead {
        bool ready = false;
        int n = 0, cycle = 0;
        uint32_t seed = 0;  // the generator's seed they were drawn from
        int drawnTo = 0;    // those drawn so far: [0, drawnTo)
        uint32_t next = 0;  // the generator after them
    } ahead;
    // The winner's stamp on the painting, which only the next winner's copy to the work canvas (and
    // what shows or resizes the painting) reads: it is made while the next cycle is judged.
    struct PendingStamp {
        bool due = false;
        double X = 0, Y = 0, W = 0, H = 0, angle = 0;
        Rgb colour;
        int index = 0;
    } pending;
    auto flushStamp = [&] {
        if (!pending.due) return;
        pending.due = false;
        stampStroke(ctx, custom, pending.X, pending.Y, pending.W, pending.H, pending.angle, paint, pending.colour,
                    pending.index);
    };
    bool lastFound = true;
    int k = 1;
    bool tooSmall = false;
    for (int n = 0; n <= L && !tooSmall; ++n) {
        // Change of scale.
        if (D > 1) {
            const int u = (100 - (n * 100 / L)) / 20;
            if (u != D) {
                D = std::max(u, 1);
                const int SW = PreviewCall ? panel.CropWidth : main.Image1.width();
                const int SH = PreviewCall ? panel.CropHeight : main.Image1.height();
                resize24(Source, SW / D, SH / D);
                if (Source.width() < 3 || Source.height() < 3) {
                    tooSmall = true;  // the crop fields disagree with the picture: nothing left to paint on
                    break;
                }
                toolkit::checkLimits(Source.width(), Source.height(), kRowTableLarge);
                toolkit::SmoothResize(Destination, work);
                resize24(Destination, Source.width(), Source.height());
                Canvas(Destination).stretchDraw(Rect{0, 0, Destination.width(), Destination.height()}, work);
                if (!PreviewCall) {
                    toolkit::SmoothResize(main.Image1, Source);
                } else {
                    resize24(work, panel.CropWidth, panel.CropHeight);
                    Canvas(work).copyRect(Rect{0, 0, panel.CropWidth, panel.CropHeight}, main.Image1,
                                          Rect{panel.CropLeft, panel.CropTop, panel.CropLeft + panel.CropWidth,
                                               panel.CropTop + panel.CropHeight});
                    toolkit::SmoothResize(work, Source);
                    resize24(work, CW, CH);
                }
                srcRows = rowTable(Source);
                dstRows = rowTable(Destination);
                workRows = rowTable(work);
                difference.all(CW, CH);
                err.resize(Source.width(), Source.height());
                err.updateAll(srcRows, dstRows);
                sourceSums.build(srcRows, Source.width(), Source.height());
                len = strokeLengths(P1, P2, D);
            }
        }

        const int cycles = n * 15 / L + 2;
        const int tries = (n <= L / 4 ? P5 + 1 : 7 * P5 + 1) + 1;
        const int samples = n * 8 / L + 1;
        const int q = thicknessDivisor(n, L);
        const bool earlyLong = n < L / 4 && erase;
        const toolkit::SeedJump aheadSkip = toolkit::SeedJump::by(earlyLong ? 2 : 3);
        const int w = Destination.width(), h = Destination.height();
        const int ww = std::max(Source.width(), Source.height());
        // Draws the tries [from, to) of a cycle of this level from `seed`. Nothing but the error cells
        // it reads (and the source, the same all level) decides what a try draws.
        auto drawTries = [&](int from, int to, uint32_t seed) {
            drawn.resize(size_t(tries));
            drawnCells.resize(size_t(tries) * size_t(samples));
            constexpr int kAhead = 4;  // tries whose reads are fetched ahead of the one being drawn
            std::array<uint32_t, kAhead> aheadSeeds{};
            // Fetches what try `at` will read, taking its draws from `next`, and notes the seed where
            // it starts.
            uint32_t next = 0;
            auto fetchAhead = [&](int at) {
                aheadSeeds[size_t(at % kAhead)] = next;
                const int x0 = int(toolkit::RandomAhead(next, uint32_t(w - 2))) + 2;
                const int y0 = int(toolkit::RandomAhead(next, uint32_t(h - 2))) + 2;
                __builtin_prefetch(srcRows[size_t(y0)] + 3 * x0);
                for (int s = 0; s < samples; ++s) {
                    const int x = int(toolkit::RandomAhead(next, uint32_t(w - 2))) + 2;
                    const int y = int(toolkit::RandomAhead(next, uint32_t(h - 2))) + 2;
                    __builtin_prefetch(err.row(y) + x);
                    __builtin_prefetch(srcRows[size_t(y)] + 3 * x);
                }
                next = aheadSkip.apply(next);  // the length (unless early), the thickness and the angle
            };
            for (int t = from; t < to; ++t) {
                // The samples' error cells and source pixels lie anywhere in the picture: they are
                // fetched a few tries ahead, from where the generator will be if no try stops its
                // sampling early; when one does, the look-ahead starts again from the generator.
                if (t == from || seed != aheadSeeds[size_t(t % kAhead)]) {
                    next = seed;
                    for (int a = 0; a < kAhead && t + a < to; ++a) fetchAhead(t + a);
                } else if (t + kAhead - 1 < to) {
                    fetchAhead(t + kAhead - 1);
                }
                uint32_t* cells = drawnCells.data() + size_t(t) * size_t(samples);
                int reads = 0;
                int cx = int(toolkit::RandomAhead(seed, uint32_t(w - 2))) + 2;
                int cy = int(toolkit::RandomAhead(seed, uint32_t(h - 2))) + 2;
                int m = 0;
                for (int s = 0; s < samples; ++s) {
                    const int x = int(toolkit::RandomAhead(seed, uint32_t(w - 2))) + 2;
                    const int y = int(toolkit::RandomAhead(seed, uint32_t(h - 2))) + 2;
                    cells[reads++] = uint32_t(y) << 16 | uint32_t(x);
                    const int e = err.row(y)[x];
                    if (e > m) {
                        m = e;
                        cx = x;
                        cy = y;
                    }
                    if (m > 4800) break;
                }
                int Lw;
                if (earlyLong)
                    Lw = std::min(512, std::max(3 * len.B, ww / 10));
                else
                    Lw = int(toolkit::RandomAhead(seed, uint32_t(len.B) * uint32_t(L - n)) / uint32_t(L)) + len.A;
                const int Th = int(toolkit::RandomAhead(seed, uint32_t(Lw))) + Lw / q + 1;
                const double angle = double(toolkit::RandomAhead(seed, 360));
                drawn[size_t(t)] = DrawnTry{cx, cy, Lw, Th, px(srcRows[size_t(cy)], cx), angle, seed, reads};
            }
        };
        // The error cells the last winner changed, which tries drawn before it must not have read.
        int changedX0 = 1, changedX1 = 0, changedY0 = 1, changedY1 = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            // The tries are drawn one after another (the generator's order is the picture), then judged
            // together: nothing a try does changes what the next one draws or how it is judged, except
            // the work canvas, whose rows each keep their own order of changes.
            cands.resize(size_t(tries));
            const bool drawnAhead = ahead.ready && ahead.n == n && ahead.cycle == cycle && ahead.seed == toolkit::RandSeed;
            ahead.ready = false;
            // Those the judging left undrawn are drawn now, from the cells as they are.
            const int checkedTo = drawnAhead ? ahead.drawnTo : 0;
            if (checkedTo < tries) drawTries(checkedTo, tries, drawnAhead ? ahead.next : toolkit::RandSeed);
            // Tries drawn ahead stand while the cells they read are the same; from the first that read
            // a changed one they are drawn again, the rest too if it ends with the generator elsewhere.
            bool check = drawnAhead && changedX0 <= changedX1 && changedY0 <= changedY1;
            uint32_t seed = toolkit::RandSeed;
            for (int t = 0; t < tries; ++t) {
                if (PreviewCall && !panel.Visible && !main.ManualBrushActive) ctx.flags.AbortRequested = true;
                if (ctx.flags.AbortRequested) {
                    toolkit::RandSeed = seed;
                    flushStamp();
                    ReportProgress(ctx, 101, 100, 1, 1);
                    main.Busy = false;
                    if (!PreviewCall) publish();
                    return;
                }
                if (check && t < checkedTo) {
                    const uint32_t* cells = drawnCells.data() + size_t(t) * size_t(samples);
                    bool changed = false;
                    for (int i = 0; i < drawn[size_t(t)].reads && !changed; ++i) {
                        const int x = int(cells[i] & 0xFFFF), y = int(cells[i] >> 16);
                        changed = x >= changedX0 && x <= changedX1 && y >= changedY0 && y <= changedY1;
                    }
                    if (changed) {
                        const uint32_t after = drawn[size_t(t)].seedAfter;
                        drawTries(t, t + 1, seed);
                        if (drawn[size_t(t)].seedAfter != after) {
                            drawTries(t + 1, tries, drawn[size_t(t)].seedAfter);
                            check = false;
                        }
                    }
                }
                if (t + kFetchAhead < tries) fetchCandidate(cands[size_t(t) + kFetchAhead]);
                const DrawnTry& d = drawn[size_t(t)];
                Candidate& c = cands[size_t(t)];
                c.cx = d.cx;
                c.cy = d.cy;
                c.Lw = d.Lw;
                c.Th = d.Th;
                c.colour = d.colour;
                c.angle = d.angle;
                seed = d.seedAfter;
                ctx.processMessages();
            }
            toolkit::RandSeed = seed;
            // While the pool judges: the last winner's stamp, and the next cycle's tries drawn from
            // where the generator will be if this cycle finds a stroke as the last one did (the
            // winner's brush takes one draw).
            const bool drawNext = cycle + 1 < cycles;
            const uint32_t nextSeed = lastFound ? toolkit::SeedJump::by(1).apply(seed) : seed;
            if (drawNext) ahead.ready = true, ahead.n = n, ahead.cycle = cycle + 1, ahead.seed = nextSeed;
            ahead.drawnTo = 0, ahead.next = nextSeed;
            const std::function<void(const std::atomic<bool>&)> aside = [&](const std::atomic<bool>& stop) {
                flushStamp();
                // A few tries at a time, until the pool runs out of chunks.
                while (drawNext && ahead.drawnTo < tries && !stop.load(std::memory_order_relaxed)) {
                    const int to = std::min(tries, ahead.drawnTo + 8);
                    drawTries(ahead.drawnTo, to, ahead.next);
                    ahead.next = drawn[size_t(to) - 1].seedAfter;
                    ahead.drawnTo = to;
                }
            };
            const int winner = judgeCandidates(cands, tries, work, workRows, difference, srcRows, dstRows, err, sourceSums,
                                               w, h, scratch, aside);

            const bool found = winner >= 0;
            TAngledRect chosen;
            if (found) {
                const Candidate& c = cands[size_t(winner)];
                chosen.CenterX = c.cx;
                chosen.CenterY = c.cy;
                chosen.Width = c.Lw;
                chosen.Height = c.Th;
                chosen.Angle = c.angle;
                chosen.Color = c.colour;
                chosen.Left = c.left;
                chosen.Right = c.right;
                chosen.Top = c.top;
                chosen.Bottom = c.bottom;
            }

            if (found) {
                chosen.BrushIndex = custom ? int(Random(uint32_t(customCount))) : int(Random(4));
                int l, t, r, b;
                DrawAngledRect(chosen.CenterX, chosen.CenterY, chosen.Width, chosen.Height, chosen.Angle, Destination,
                               chosen.Color, l, t, r, b);
                // The polygon may reach a pixel or so beyond the box computed from its extents. The
                // tries drawn ahead of this winner read the cells as they were: those that read one in
                // the very area updated here are drawn again, so the two share one set of bounds.
                const int ex0 = l - 3, ey0 = t - 3, ex1 = r + 3, ey1 = b + 3;
                err.update(srcRows, dstRows, ex0, ey0, ex1, ey1);
                changedX0 = ex0, changedX1 = ex1, changedY0 = ey0, changedY1 = ey1;
                {
                    // Where the approximation may have changed: the polygon's corners with the pen's
                    // reach, and the box, with room to spare.
                    const std::array<toolkit::Point, 4> pts =
                        AngledRectCorners(double(chosen.CenterX), double(chosen.CenterY), double(chosen.Width),
                                          double(chosen.Height), chosen.Angle);
                    const int m = std::max(3, Destination.canvasState().pen.width + 1);
                    int x0 = l - m, x1 = r + m, y0 = t - m, y1 = b + m;
                    for (const toolkit::Point& p : pts)
                        x0 = std::min(x0, p.x - m), x1 = std::max(x1, p.x + m), y0 = std::min(y0, p.y - m),
                        y1 = std::max(y1, p.y + m);
                    difference.mark(y0, y1 + 1, x0, x1 + 1);
                }
                flushStamp();
                copySameRect(work, paint, Rect{l * D, t * D, r * D + 1, b * D + 1});
                difference.mark(t * D, b * D + 1, l * D, r * D + 1);
                chosen.Scale = D;
                strokes.push_back(chosen);
                pending = PendingStamp{true,         double(chosen.CenterX * D), double(chosen.CenterY * D),
                                       double(chosen.Width * D), double(chosen.Height * D), chosen.Angle,
                                       chosen.Color, chosen.BrushIndex};
            } else {
                changedX0 = 1, changedX1 = 0;
            }
            lastFound = found;

            if (PreviewCall) {
                if (n % 10 == 0 && cycle % 10 == 0) {
                    flushStamp();
                    if (!panel.PreviewBitmap.isEmpty()) toolkit::SmoothResize(paint, panel.PreviewBitmap);
                    panel.PreviewImage.canvasState().pen.color = Rgb{0x80, 0xBE, 0xFF};
                    toolkit::ShowPreviewProgress(ctx, paint, n * 100 / L);
                }
            } else if ((n + 2) % 15 == 0 && cycle == 0 && ctx.views.showsWork()) {
                // With no window to show it in, the result gets the painting only at the end (the
                // same pixels), and is not copied before that.
                flushStamp();
                showOnResult();
            }
            ReportProgress(ctx, n * 100 / L, 100, 1, 1);
            ctx.processMessages();
        }

        if (n * 16 / L > k) {
            ++k;
            flushStamp();
            toolkit::SmoothResize(paint, Destination);
            difference.all(CW, CH);
            err.updateAll(srcRows, dstRows);
        }
    }

    flushStamp();
    // The judging's pictures are done with: let go of them before the result takes its copy.
    work = Bitmap();
    workRows.clear();
    err = ErrorMap();
    sourceSums = SourceSums();
    cands = std::vector<Candidate>();
    scratch.release();
    difference = WorkDifference();
    if (PreviewCall) {
        // The preview keeps the finished painting, not the last periodic snapshot of it.
        if (!main.ManualBrushActive && !panel.PreviewBitmap.isEmpty()) toolkit::SmoothResize(paint, panel.PreviewBitmap);
        toolkit::ShowPreviewProgress(ctx, paint, 100);
    } else {
        showOnResult();
    }
    if (main.ManualBrushActive) Canvas(Destination).draw(0, 0, paint);
    ctx.processMessages();
    if (!PreviewCall) publish();
}

// ---------------------------------------------------------------------------------------------
// HD re-render

namespace {

// A new 24-bit canvas of that size, or the memory message when it cannot be had.
Bitmap allocateCanvas(int w, int h, Rgb brush) {
    Bitmap b;
    b.setBrushColor(brush);
    b.setSize(w, h);
    if (b.isEmpty()) throw std::bad_alloc();
    return b;
}

}  // namespace

void RenderStrokesHD(StyleContext& ctx, double Zoom, HDRenderWindow& window) {
    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    const std::vector<TAngledRect>& records = main.StrokeRecords;
    const int N = int(records.size());
    const int64_t fullW = toolkit::Round(main.Image1.width() * Zoom);
    const int64_t fullH = toolkit::Round(main.Image1.height() * Zoom);
    // The stamps address 32768 rows and columns, the enlargement resamples rows of at most 21845
    // pixels: refuse a size beyond either before any work, rather than fail after the first tenth.
    if (fullW < 1 || fullH < 1 || fullW > 21845 || fullH > kRowTableLarge) throw RangeError();
    const int halfW = std::max(1, int(fullW / 2)), halfH = std::max(1, int(fullH / 2));

    ReportProgress(ctx, 0, N, 1, 1);
    auto failMemory = [&] {
        ReportProgress(ctx, 101, 100, 1, 1);
        main.Busy = false;
        throw std::runtime_error(toolkit::kNotEnoughMemoryMessage);
    };

    const Rgb background = panel.ColorDialog1Color;
    Bitmap canvas;
    try {
        canvas = allocateCanvas(halfW, halfH, background);
    } catch (const std::bad_alloc&) {
        failMemory();
    }
    canvas.fill(background);

    const bool custom = panel.CustomBrushesLoaded;
    const int customCount = int(panel.CustomBrushes.size());
    bool half = true;
    auto finish = [&](bool closeWindow) {
        window.setCaption(QStringLiteral("100 %"));
        main.Image2.assign(canvas);
        main.ResultWidth = main.Image2.width();
        main.ResultHeight = main.Image2.height();
        ctx.views.refreshResult();
        ctx.views.centerImages();
        ReportProgress(ctx, 101, 100, 1, 1);
        main.Busy = false;
        if (closeWindow) window.close();
    };

    for (int j = 0; j < N; ++j) {
        const TAngledRect s = records[size_t(j)];
        int b = s.BrushIndex;
        ReportProgress(ctx, j, N, 1, 1);
        ctx.processMessages();
        if (custom) {
            if (b > customCount - 1) b = int(Random(uint32_t(customCount)));
        } else if (b > 3) {
            b = int(Random(4));
        }
        double f;
        if (j < N / 10) {
            f = s.Scale * Zoom / 2;
        } else {
            if (half) {
                half = false;
                Bitmap copy;
                copy.assign(canvas);
                try {
                    canvas = allocateCanvas(int(fullW), int(fullH), background);
                } catch (const std::bad_alloc&) {
                    failMemory();
                }
                toolkit::SmoothResize(copy, canvas);
                ctx.processMessages();
                main.Image2.assign(canvas);
                main.ResultWidth = main.Image2.width();
                main.ResultHeight = main.Image2.height();
                ctx.views.refreshResult();
                ctx.views.centerImages();
                ctx.processMessages();
            }
            f = s.Scale * Zoom;
        }
        stampStroke(ctx, custom, s.CenterX * f, s.CenterY * f, s.Width * f, s.Height * f, s.Angle, canvas, s.Color, b);
        if (!half && j % 50 == 0) {
            main.Image2.assign(canvas);
            ctx.views.refreshResult();
        }
        window.setCaption(QString::number(j) + QLatin1Char('/') + QString::number(N));
        ctx.processMessages();
        if (ctx.flags.AbortRequested) {
            finish(false);
            return;
        }
    }
    finish(true);
}

// ---------------------------------------------------------------------------------------------
// Registry rows

void ProcessPainting4(StyleContext& ctx, RunHost& host) {
    toolkit::MainState& main = ctx.main;
    main.Busy = true;
    const bool erase = main.EraseBackground;
    if (erase) main.Image2.assign(main.Image1);
    host.prepareNaturalSize();
    const int divisor = erase ? 7 : 1;
    const int SW = main.Image1.width(), SH = main.Image1.height();
    Bitmap r1(SW / divisor, SH / divisor), r2(SW / divisor, SH / divisor);
    const bool paintable = r1.width() >= 3 && r1.height() >= 3;
    if (paintable) {
        toolkit::SmoothResize(main.Image1, r1);
        toolkit::SmoothResize(main.Image1, r2);
    }
    if (erase || main.Image2.isEmpty()) {
        main.Image2.assign(main.Image1);
    } else {
        Bitmap resampled(SW, SH);
        toolkit::SmoothResize(main.Image2, resampled);
        main.Image2.assign(resampled);
    }
    host.centerImages();
    if (paintable)
        PaintPainting4(ctx, r1, r2, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5), divisor, false);
    r1 = Bitmap(), r2 = Bitmap();  // the working pictures are done with before the finishing takes its share
    toolkit::ApplySoftenAndTexture(ctx, main.Image2, main.Image2);
    main.EraseBackground = true;
    ReportProgress(ctx, 101, 100, 1, 1);
    EndRun(ctx, host, nullptr);
}

void PreviewPainting4(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap& pb = ctx.panel.PreviewBitmap;
    resize24(pb, crop.width(), crop.height());
    pb.fill(toolkit::kWhite);
    if (toolkit::BitmapsEqual(ctx.main.Image1, ctx.main.Image2)) ctx.panel.EraseBkCheckBox = false;
    const int w = crop.width() / 7, h = crop.height() / 7;
    if (w < 3 || h < 3) {
        // Too small to hold a stroke at a seventh of its size: shown unpainted.
        dst.assign(crop);
        dst.setPixelFormat(PixelFormat::pf24bit);
        toolkit::ApplySoftenAndTexture(ctx, dst, dst);
        return;
    }
    Bitmap first(w, h), second(w, h);
    toolkit::SmoothResize(crop, first);
    toolkit::SmoothResize(crop, second);
    if (ctx.P(1) > ctx.P(2)) moveSliderKeepingRun(ctx, toolkit::TrackBar1, ctx.P(2));
    PaintPainting4(ctx, first, second, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5), 7, true);
    if (&dst != &pb) dst.assign(pb);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

void RetouchPainting4(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    resize24(dst, patch.width(), patch.height());
    dst.fill(toolkit::kWhite);
    if (patch.width() >= 3 && patch.height() >= 3)
        PaintPainting4(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5), 1, true);
    else
        dst.assign(patch);  // too small for a stroke: left as it was
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

void FillPainting4Rows(StyleRow& row) {
    if (row.index != 7) return;
    row.fullRun = ProcessPainting4;
    row.preview = PreviewPainting4;
    row.retouch = RetouchPainting4;
}

}  // namespace styles
