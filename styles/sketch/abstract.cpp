#include "styles/sketch/abstract.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

// One shape of a layer: a square or a disc in the box (x - h, y - h) .. (x + h, y + h).
struct Shape {
    int x, y, h;
    bool square;
    Rgb colour;
};

// The columns [x0, x1) a shape covers on row `row` of a `width`-wide sheet, as the canvas fills them;
// false when it covers none. A disc's outline and inside share its colour, so the disc's row is its
// outer span.
bool ShapeSpan(const Shape& s, int row, int width, int& x0, int& x1) {
    const Rect r{s.x - s.h, s.y - s.h, s.x + s.h, s.y + s.h};
    if (row < r.top || row >= r.bottom) return false;
    if (s.square) {
        x0 = r.left;
        x1 = r.right;
    } else {
        const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        const double q = (row + 0.5 - cy) / b;
        if (q * q > 1) return false;
        const double ho = a * std::sqrt(1 - q * q);
        x0 = int(std::ceil(cx - ho - 0.5));
        x1 = int(std::floor(cx + ho - 0.5)) + 1;
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    return x0 < x1;
}

// Sums one row of every layer. Each layer is a white sheet on which later shapes cover earlier ones,
// so its shapes are taken from the last to the first and each adds only the columns no later shape
// has covered; what no shape covers adds white. The adds go into `diff` as steps (+c at a run's start,
// -c after its end), so a layer costs its runs, not its pixels.
class RowSummer {
public:
    explicit RowSummer(int width) : width_(width), diff_(3 * size_t(width + 1)) {}

    // diff() after this holds the row's steps, three per column (blue, green, red).
    void sum(const std::vector<std::vector<Shape>>& layers, int row) {
        std::fill(diff_.begin(), diff_.end(), 0);
        for (const std::vector<Shape>& layer : layers) {
            covered_.clear();
            for (auto it = layer.rbegin(); it != layer.rend(); ++it) {
                // A shape whose box is already covered on this row adds nothing: skip its span.
                if (row < it->y - it->h || row >= it->y + it->h) continue;
                if (hidden(std::max(it->x - it->h, 0), std::min(it->x + it->h, width_))) continue;
                int x0, x1;
                if (!ShapeSpan(*it, row, width_, x0, x1)) continue;
                cover(x0, x1, it->colour);
                if (covered_.size() == 1 && covered_[0].first == 0 && covered_[0].second == width_) break;
            }
            int pos = 0;
            for (const auto& [s, e] : covered_) {
                add(pos, s, kWhite);
                pos = e;
            }
            add(pos, width_, kWhite);
        }
    }
    const std::vector<int32_t>& diff() const { return diff_; }

private:
    // True when [x0, x1) lies inside one covered run.
    bool hidden(int x0, int x1) const {
        for (const auto& [s, e] : covered_)
            if (e >= x1) return s <= x0;
        return false;
    }

    void add(int x0, int x1, Rgb c) {
        if (x0 >= x1) return;
        int32_t* a = &diff_[3 * size_t(x0)];
        int32_t* b = &diff_[3 * size_t(x1)];
        a[0] += c.b;
        a[1] += c.g;
        a[2] += c.r;
        b[0] -= c.b;
        b[1] -= c.g;
        b[2] -= c.r;
    }

    // Adds the uncovered parts of [x0, x1) in colour c and marks the whole of it covered. The covered
    // runs stay sorted, apart and not touching.
    void cover(int x0, int x1, Rgb c) {
        size_t i = 0;
        while (i < covered_.size() && covered_[i].second < x0) ++i;
        size_t j = i;
        int pos = x0, lo = x0, hi = x1;
        while (j < covered_.size() && covered_[j].first <= x1) {
            add(pos, covered_[j].first, c);
            pos = std::max(pos, covered_[j].second);
            lo = std::min(lo, covered_[j].first);
            hi = std::max(hi, covered_[j].second);
            ++j;
        }
        add(pos, x1, c);
        if (i == j) {
            covered_.insert(covered_.begin() + std::ptrdiff_t(i), {lo, hi});
        } else {
            covered_[i] = {lo, hi};
            covered_.erase(covered_.begin() + std::ptrdiff_t(i + 1), covered_.begin() + std::ptrdiff_t(j));
        }
    }

    int width_;
    std::vector<int32_t> diff_;
    std::vector<std::pair<int, int>> covered_;
};

}  // namespace

void DrawAbstract(StyleContext& ctx, const Bitmap& source, Bitmap& destination, int P1, int P2, int /*P3*/,
                  int /*P4*/, int /*P5*/) {
    const int W = destination.width(), H = destination.height();
    checkLimits(W, H);
    if (source.width() < W || source.height() < H) throw RangeError();
    // At most 257 layers of 255 keep every sum within 16 bits.
    if (P2 < 0 || P2 > 256) throw RangeError();

    SetRandSeed(uint32_t(P1 + P2));
    const double D = double(int64_t(P1 + 1) * ctx.main.Image1.width()) / 314.0;
    const int64_t baseSize = Floor(D);

    destination.setPixelFormat(PixelFormat::pf24bit);
    ReportProgress(ctx, 0, 100, 1, 3);

    // The layers are planned here, in the order of the draws and with the pumps and the stop test
    // between them; painting and summing them is left to the rows below.
    const int shapes = std::min((W / 40) * (H / 40), 100);
    std::vector<std::vector<Shape>> layers;
    for (int j = 0; j <= P2; ++j) {
        std::vector<Shape>& layer = layers.emplace_back();
        layer.reserve(size_t(shapes) + 1);
        for (int k = 0; k <= shapes; ++k) {
            const int size = int(Random(uint32_t(baseSize + int64_t(P2 - j) * 4)));
            const int x = int(Random(uint32_t(W)));
            const int y = int(Random(uint32_t(H)));
            const int h = size / 2;
            // An empty box draws nothing.
            if (h > 0) layer.push_back(Shape{x, y, h, k % 4 == 0, pixel24(source.scanLine(y), x)});
            if (k % 50 == 0) ctx.processMessages();
        }
        ctx.processMessages();
        ReportProgress(ctx, j, P2, 1, 3);
        if (ctx.aborted()) break;
    }
    const int laid = int(layers.size());

    const int shift = ctx.panel.position(TrackBar3) - 127;
    std::vector<uint8_t> average(65536);
    for (int v = 0; v < 65536; ++v) average[size_t(v)] = clampByte(v / laid + shift);
    const WritableRows out(destination);
    ParallelFor(0, H, RowGrain(H, W), [&](int begin, int end) {
        RowSummer summer(W);
        for (int y = begin; y < end; ++y) {
            summer.sum(layers, y);
            const int32_t* d = summer.diff().data();
            uint8_t* row = out[y];
            int32_t b = 0, g = 0, r = 0;
            for (int x = 0; x < W; ++x) {
                b += d[3 * x];
                g += d[3 * x + 1];
                r += d[3 * x + 2];
                row[3 * x] = average[size_t(b)];
                row[3 * x + 1] = average[size_t(g)];
                row[3 * x + 2] = average[size_t(r)];
            }
        }
    });
    // One progress step per column, as a column-by-column sweep reports them.
    for (int x = 0; x < W; ++x) ReportProgress(ctx, x, W - 1, 2, 3);

    ReportProgress(ctx, 33, 100, 3, 3);
    EnhanceLocalContrast(ctx, destination, ctx.panel.position(TrackBar4) / 2);
    ReportProgress(ctx, 67, 100, 3, 3);
    AdjustSaturation(ctx, destination, (ctx.panel.position(TrackBar5) - 50) * 2);
    ReportProgress(ctx, 101, 100, 3, 3);
}

void RunAbstract(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    ctx.main.Busy = true;
    DrawAbstract(ctx, copy, blank, ctx.P(1), ctx.P(2) + 1, ctx.P(3), ctx.P(4), ctx.P(5));
    EndRun(ctx, host, &blank);
}

void PreviewAbstract(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    DrawAbstract(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ApplySoftenAndTexture(ctx, b, dst);
}

void RetouchAbstract(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawAbstract(ctx, region, target, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    region.assign(target);
    ApplySoftenAndTexture(ctx, region, target);
}

}  // namespace styles
