#include "styles/sketch/new_pencil_sketch.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <future>
#include <unordered_map>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/large_pages.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

std::array<Bitmap, kRotatedStrokeCount> RotatedPencilStrokes;

namespace {

constexpr int kTile = 100;
constexpr int kPreviewSide = 220;

// A 24-bit view of a picture: the picture itself, or a converted copy held in `keep`.
const Bitmap& as24(const Bitmap& b, Bitmap& keep) {
    if (b.pixelFormat() == PixelFormat::pf24bit) return b;
    keep.assign(b);
    keep.setPixelFormat(PixelFormat::pf24bit);
    return keep;
}

// Builds every empty entry of the cache. Stop requests are discarded while it runs: the flag is cleared
// before each entry and an entry is always turned whole.
void buildStrokeCache(StyleContext& ctx, Bitmap& work) {
    for (int i = 0; i < kRotatedStrokeCount; ++i) {
        Bitmap& entry = RotatedPencilStrokes[size_t(i)];
        if (!entry.isEmpty()) continue;
        if (i > 0 && i % 60 == 0) {
            Canvas(ctx.panel.PreviewImage).textOut(100, 102, QString(i / 60, QLatin1Char('.')));
            ctx.views.refreshPreview();
            ctx.processMessages();
        }
        ctx.flags.AbortRequested = false;
        const Bitmap* stroke = ctx.assets.find(i % 3 == 0 ? "PencilStroke2" : "PencilStroke");
        if (!stroke || stroke->isEmpty()) continue;

        Bitmap keep;
        SmoothResize(as24(*stroke, keep), work);
        Bitmap turned(kTile, kTile);
        // The turn polls a stop flag of its own, which nothing raises, so it always runs to its end;
        // a stop the user asks for meanwhile stays in the real flag.
        RunFlags whole;
        StyleContext turning(ctx.panel, ctx.main, whole, ctx.assets, ctx.sink, ctx.views);
        RotateBitmapByAngle(turning, work, turned, i);
        if (i % 2 == 0) BoxBlur3x3(turned);
        // Centre the turned tile on a white tile of the cache's size, cropping what the turn enlarged.
        work.fill(kWhite);
        Canvas(work).draw((kTile - turned.width()) / 2, (kTile - turned.height()) / 2, turned);
        Bitmap built(kTile, kTile);
        Canvas(built).draw(0, 0, work);
        entry = std::move(built);
    }
}

// A resampled stroke tile: side x side pixels, rows `stride` bytes apart.
struct Stamp {
    const uint8_t* pixels = nullptr;
    qsizetype stride = 0;
    int side = 0;
};

// The stamps of one call. A stamp is the cache entry resampled to the stroke's side; the same entry at
// the same side gives the same pixels, so each is resampled once per call and kept: the small sides,
// which most strokes have, always, and the larger ones while they fit in a budget. A larger stamp past
// the budget is resampled into one work bitmap each time, which the next such stamp overwrites.
class StampMaker {
public:
    static constexpr int kMaxKeptSide = 40;
    static constexpr size_t kLargeBudget = size_t(24) << 20;

    explicit StampMaker(size_t largeBudget) : kept_(size_t(kRotatedStrokeCount) * (kMaxKeptSide + 1)), budget_(largeBudget) {}

    // The stamp, and whether it lives in the work bitmap (then it is only good until the next call).
    std::pair<Stamp, bool> make(int entry, int side) {
        const Bitmap& tile = RotatedPencilStrokes[size_t(entry)];
        const size_t bytes = size_t(3) * size_t(side) * size_t(side);
        std::vector<uint8_t>* kept = nullptr;
        if (side <= kMaxKeptSide) {
            kept = &kept_[size_t(entry) * (kMaxKeptSide + 1) + size_t(side)];
        } else {
            const uint64_t key = uint64_t(uint32_t(entry)) << 32 | uint32_t(side);
            const auto found = large_.find(key);
            if (found != large_.end()) {
                kept = &found->second;
            } else if (largeBytes_ + bytes <= budget_) {
                kept = &large_[key];
                largeBytes_ += bytes;
            } else {
                resample(tile, side);
                return {Stamp{work_.scanLine(0), work_.bytesPerLine(), side}, true};
            }
        }
        if (kept->empty()) {
            resample(tile, side);
            kept->resize(bytes);
            for (int y = 0; y < side; ++y)
                std::copy_n(std::as_const(work_).scanLine(y), 3 * side, kept->data() + size_t(3 * side * y));
        }
        return {Stamp{kept->data(), qsizetype(3 * side), side}, false};
    }

private:
    void resample(const Bitmap& tile, int side) {
        // The resample fills every pixel, so a work bitmap that already has the side is reused as it is.
        if (work_.width() != side || work_.height() != side) work_.setSize(side, side);
        SmoothResize(tile, work_);
    }

    std::vector<std::vector<uint8_t>> kept_;
    std::unordered_map<uint64_t, std::vector<uint8_t>> large_;
    size_t budget_, largeBytes_ = 0;
    Bitmap work_;
};

// The stamps' places keep off the outer rows and columns, so to draw the picture's edges as densely as
// its inside, each stamp is also laid as its mirror image across every edge it reaches, as the stamp of
// the mirrored place beyond that edge would be laid. foldIn gives where a stamp pixel lands: inside as
// it is, off the picture mirrored back in across the edge it crossed (-1 when even that lies off). A
// pixel on an edge is its own mirror image, so it takes the stamp twice (four times in a corner).
inline int foldIn(int v, int n) {
    if (v < 0) v = -v;
    if (v > n - 1) v = 2 * (n - 1) - v;
    return v >= 0 && v < n ? v : -1;
}
inline int images(int v, int n) { return v == 0 || v == n - 1 ? 2 : 1; }

// Lays the stamp centred on (X, Y): each stamp pixel darker than paper white moves the destination
// toward m = (N x P + (256 - N) x Q) div 256 by one `divisor`-th, plus the channel's offset, with the
// parts beyond and along the edges mirrored as foldIn says. Without that the outer rows and columns
// would stay lighter than the drawing next to them, up to a white line along the right and lower
// edges. (Keep and divisor are template arguments so the division in the innermost loop is by a
// constant.)
template <int keep, int divisor>
void layStamp(const Stamp& stamp, const WritableRows& rows, int W, int H, int X, int Y, int N, const int offset[3],
              int rowBegin, int rowEnd) {
    const int S = stamp.side;
    const int x0 = X - S / 2, y0 = Y - S / 2;
    auto lay = [&](const uint8_t* sp, uint8_t* p) {
        if (sp[0] > 240 || sp[1] > 240 || sp[2] > 240) return;
        for (int c = 0; c < 3; ++c) {
            const int P = p[c];
            const int m = (N * P + (256 - N) * sp[c]) / 256;
            p[c] = clampByte((keep * P + m) / divisor + offset[c]);
        }
    };
    if (x0 >= 1 && y0 >= 1 && x0 + S <= W - 1 && y0 + S <= H - 1) {
        const int first = std::max(0, rowBegin - y0), last = std::min(S, rowEnd - y0);
        for (int ty = first; ty < last; ++ty) {
            const uint8_t* q = stamp.pixels + stamp.stride * ty;
            uint8_t* d = rows[y0 + ty] + 3 * x0;
            for (int tx = 0; tx < S; ++tx) lay(q + 3 * tx, d + 3 * tx);
        }
        return;
    }
    for (int ty = 0; ty < S; ++ty) {
        const int y = foldIn(y0 + ty, H);
        if (y < rowBegin || y >= rowEnd) continue;  // also off the picture (-1)
        const uint8_t* q = stamp.pixels + stamp.stride * ty;
        uint8_t* d = rows[y];
        for (int tx = 0; tx < S; ++tx) {
            const int x = foldIn(x0 + tx, W);
            if (x < 0) continue;
            for (int k = images(x, W) * images(y, H); k > 0; --k) lay(q + 3 * tx, d + 3 * x);
        }
    }
}

// The rows a stamp of side S centred on row Y can reach. Its centre lies on the picture, so the parts
// it folds back across an edge land no farther from that edge than its unfolded part reaches.
std::pair<int, int> stampRows(int Y, int S, int H) {
    const int a = Y - S / 2;
    return {std::max(a, 0), std::min(a + S - 1, H - 1)};
}

// Asks for the cache line holding p ahead of its use. (The compiler drops the builtin from loops it
// vectorises, so on x86 the instruction is written out.)
inline void fetchLine(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

int bandRowsOverride = 0;
int64_t stampBudgetOverride = -1;

// One planned stamp: which tile at which place, with its weights. Planning takes every draw and reads
// only the source; laying reads the source pixel under the stamp's centre (the channels' offsets come
// from it) and reads and writes only the sheet, each pixel in stroke order. Held small, as a batch
// holds many (places are below 32768, sides and N far below).
struct PlannedStamp {
    const uint8_t* pixels;
    int32_t stride;
    int16_t side, N;
    uint16_t X, Y;
    bool shading;
    Stamp stamp() const { return Stamp{pixels, stride, side}; }
};

// Stamps planned and not laid yet, laid by bands of rows on the pool. Each band lays, in stroke order,
// the part of every stamp that falls in its rows, so every pixel sees the stamps in the order one
// thread would lay them. Stamps the maker does not keep are copied here until their batch is laid (up
// to 16 MB a batch, two batches at a time).
// Planning reads only the source, so while one full batch is laid (on a thread of its own that hands
// the bands to the pool) the next one is planned; batches are laid one after another, in order.
class StampBatch {
    static constexpr size_t kLayAhead = 4;

public:
    StampBatch(const WritableRows& rows, const ReadRows& source, int P5, int W, int H, bool ahead)
        : rows_(rows), source_(source), P5_(P5), W_(W), H_(H), bandRows_(bandRowsOverride > 0 ? bandRowsOverride : RowGrain(H, W)),
          ahead_(ahead && ThreadCount() > 1) {
        for (Batch& b : batches_) b.bands.resize(size_t((H + bandRows_ - 1) / bandRows_));
    }

    void add(const Stamp& stamp, int X, int Y, int N, bool shading, bool keepCopy) {
        Batch& batch = *filling_;
        PlannedStamp p{stamp.pixels, int32_t(stamp.stride), int16_t(stamp.side), int16_t(N), uint16_t(X), uint16_t(Y), shading};
        if (keepCopy) {
            const size_t bytes = size_t(3) * size_t(stamp.side);
            batch.copies.emplace_back(bytes * size_t(stamp.side));
            for (int y = 0; y < stamp.side; ++y)
                std::copy_n(stamp.pixels + stamp.stride * y, bytes, batch.copies.back().data() + bytes * size_t(y));
            batch.copyBytes += batch.copies.back().size();
            p.pixels = batch.copies.back().data();
            p.stride = int32_t(bytes);
        }
        const auto [lo, hi] = stampRows(Y, stamp.side, H_);
        const uint32_t index = uint32_t(batch.planned.size());
        batch.planned.push_back(p);
        for (int b = lo / bandRows_; b <= hi / bandRows_; ++b) batch.bands[size_t(b)].push_back(index);
        if (batch.planned.size() >= 1u << 17 || batch.copyBytes >= (size_t(16) << 20)) handOff();
    }

    // Lays every stamp planned so far; they are all on the sheet when this returns.
    void lay() {
        settle();
        layBatch(*filling_);
    }

private:
    struct Batch {
        std::vector<std::vector<uint32_t>> bands;
        std::vector<PlannedStamp> planned;
        std::deque<std::vector<uint8_t>> copies;
        size_t copyBytes = 0;
    };

    void settle() {
        if (laying_.valid()) laying_.get();
    }

    void handOff() {
        if (!ahead_) {
            layBatch(*filling_);
            return;
        }
        settle();
        Batch* full = filling_;
        filling_ = full == &batches_[0] ? &batches_[1] : &batches_[0];
        laying_ = std::async(std::launch::async, [this, full] { layBatch(*full); });
    }

    void layBatch(Batch& batch) {
        if (batch.planned.empty()) return;
        // A few stamps are laid on this thread: waking the pool would cost more.
        const int grain = batch.planned.size() < 256 ? int(batch.bands.size()) : 1;
        ParallelFor(0, int(batch.bands.size()), grain, [&](int first, int last) {
            for (int b = first; b < last; ++b) {
                const int rowBegin = b * bandRows_, rowEnd = std::min(H_, rowBegin + bandRows_);
                const std::vector<uint32_t>& list = batch.bands[size_t(b)];
                for (size_t j = 0; j < list.size(); ++j) {
                    // The places of a stamp a few ahead are asked for now, to arrive when it comes.
                    if (j + kLayAhead < list.size()) {
                        const PlannedStamp& q = batch.planned[list[j + kLayAhead]];
                        fetchLine(source_[q.Y] + 3 * q.X);
                        fetchLine(rows_[std::clamp(int(q.Y), rowBegin, rowEnd - 1)] + 3 * std::max(0, q.X - q.side / 2));
                    }
                    const PlannedStamp& p = batch.planned[list[j]];
                    // The tone: the source's colour mixed with the stamp's grey by P5, darkened.
                    const uint8_t* here = source_[p.Y] + 3 * p.X;
                    int offset[3];
                    for (int c = 0; c < 3; ++c) {
                        const int mixed = (P5_ * here[c] + (255 - P5_) * p.N) / 255;
                        offset[c] = p.shading ? (mixed - 115) / 4 : (mixed - 130) / 3;
                    }
                    if (p.shading)
                        layStamp<5, 6>(p.stamp(), rows_, W_, H_, p.X, p.Y, p.N, offset, rowBegin, rowEnd);
                    else
                        layStamp<4, 5>(p.stamp(), rows_, W_, H_, p.X, p.Y, p.N, offset, rowBegin, rowEnd);
                }
            }
        });
        batch.planned.clear();
        for (auto& band : batch.bands) band.clear();
        batch.copies.clear();
        batch.copyBytes = 0;
    }

    WritableRows rows_;
    ReadRows source_;
    int P5_, W_, H_, bandRows_;
    bool ahead_;
    Batch batches_[2];
    Batch* filling_ = &batches_[0];
    std::future<void> laying_;  // last, so that it is waited for before the batches go
};

void runNewPencilSketch(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    ctx.main.Image2.fill(kWhite);
    DrawNewPencilSketch(ctx, ctx.main.Image1, ctx.main.Image2, ctx.P(1), ctx.P(2) + 1, ctx.P(3), ctx.P(4), ctx.P(5));
    Bitmap output;
    output.assign(ctx.main.Image2);
    EndRun(ctx, host, &output);
}

void previewNewPencilSketch(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a;
    a.assign(crop);
    DrawNewPencilSketch(ctx, a, dst, ctx.P(1), ctx.P(2) + 1, ctx.P(3), ctx.P(4), ctx.P(5));
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchNewPencilSketch(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    target.fill(kWhite);
    DrawNewPencilSketch(ctx, region, target, ctx.P(1), ctx.P(2) + 1, ctx.P(3), ctx.P(4), ctx.P(5));
}

}  // namespace

void DrawNewPencilSketch(StyleContext& ctx, const Bitmap& sourceIn, Bitmap& destination, int P1, int P2, int P3,
                         int P4, int P5, NewPencilSketchStats* stats) {
    NewPencilSketchStats local;
    NewPencilSketchStats& st = stats ? *stats : local;
    st = NewPencilSketchStats{};

    Bitmap sourceKeep;
    const Bitmap& source = as24(sourceIn, sourceKeep);
    const int W = source.width(), H = source.height();
    checkLimits(W, H);
    const bool preview = ctx.previewMode();

    ctx.panel.StyleIndex = 23;
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.setBrushColor(kWhite);
    if (destination.width() != W || destination.height() != H) destination.setSize(W, H);
    destination.fill(kWhite);

    Bitmap& previewImage = ctx.panel.PreviewImage;
    previewImage.setBrushColor(kWhite);
    previewImage.canvasState().brush.style = BrushStyle::Solid;
    if (preview) {
        Canvas(previewImage).fillRect(Rect{0, 0, kPreviewSide, kPreviewSide});
        ctx.views.refreshPreview();
        ctx.processMessages();
    }

    SetRandSeed(1969);
    const int64_t perArea = int64_t(W) * H / 200;
    if (!preview) ReportProgress(ctx, 0, int(perArea * P2), 1, 1);

    const ReadRows src(source);
    // The stamps are laid on a sheet of the run's own, which nothing else reads while a batch is
    // laid ahead; the destination takes it whenever the drawing is shown, and at the end.
    Bitmap sheet(W, H);
    const WritableRows dst(sheet);
    const ReadRows sheetRows(sheet);
    const WritableRows out(destination);
    auto publish = [&] {
        ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::copy_n(sheetRows[y], 3 * size_t(W), out[y]);
        });
    };

    StampMaker stamps(stampBudgetOverride >= 0 ? size_t(stampBudgetOverride) : StampMaker::kLargeBudget);
    Bitmap work(kTile, kTile);
    ctx.main.BrushImage.setPixelFormat(PixelFormat::pf24bit);

    buildStrokeCache(ctx, work);

    const int64_t F = int64_t(P2) + P3 / 2;
    const int64_t T = perArea * F;
    // A picture of fewer than twenty iterations would have a shrink interval of 0: it shrinks at every
    // iteration instead.
    const int64_t K = std::max<int64_t>(T / 20, 1);
    // Without an inner pixel there is no gradient to sample and no place to draw.
    const bool drawable = W >= 3 && H >= 3;
    // The strokes' places and looks come from the source and the draws alone; what is drawn is laid
    // before anything shows it or reads it (a pump, the end of the run).
    StampBatch batch(dst, src, P5, W, H, !preview);
    QElapsedTimer shown;
    shown.start();

    // What the plan reads at a place, worked out for every inner pixel beforehand on the pool: the
    // two gradients and the grey, packed in one word, so that each place costs one load, and the
    // places ahead can be fetched early.
    toolkit::LargePageBuffer looksMemory(drawable ? size_t(W) * size_t(H) * sizeof(uint32_t) : 0);
    uint32_t* const looks = looksMemory.as<uint32_t>();
    // And the red of every pixel, which picks some shading strokes' tiles.
    toolkit::LargePageBuffer redMemory(drawable ? size_t(W) * size_t(H) : 0);
    uint8_t* const reds = redMemory.as<uint8_t>();
    if (drawable) {
        ParallelFor(1, H - 1, RowGrain(H, W), [&](int y0, int y1) {
            auto sum3 = [](const uint8_t* row, int x) { return row[3 * x] + row[3 * x + 1] + row[3 * x + 2]; };
            auto t = [&](const uint8_t* row, int x) { return sum3(row, x) / 3; };
            auto u = [&](const uint8_t* row, int x) { return (2 * sum3(row, x)) / 3; };
            for (int Y = y0; Y < y1; ++Y) {
                const uint8_t* up = src[Y - 1];
                const uint8_t* mid = src[Y];
                const uint8_t* dn = src[Y + 1];
                uint32_t* o = looks + size_t(Y) * size_t(W);
                uint8_t* red = reds + size_t(Y) * size_t(W);
                for (int X = 1; X < W - 1; ++X) {
                    const int Gx = t(up, X - 1) + u(mid, X - 1) + t(dn, X - 1) - t(up, X + 1) - u(mid, X + 1) - t(dn, X + 1);
                    const int Gy = t(up, X - 1) + u(up, X) + t(up, X + 1) - t(dn, X - 1) - u(dn, X) - t(dn, X + 1);
                    o[X] = uint32_t(t(mid, X)) | uint32_t(Gx + 1024) << 8 | uint32_t(Gy + 1024) << 19;
                    red[X] = mid[3 * X + 2];
                }
            }
        });
    }
    // The draws one iteration makes: an edge stroke, a shading chance refused, a shading stroke
    // (without shading, the edge stroke and none).
    const int drawCounts[3] = {5, P4 < 255 ? 6 : 4, P4 < 255 ? 9 : 4};
    toolkit::SeedJump skips[10];
    for (int k = 1; k < 10; ++k) skips[k] = toolkit::SeedJump::by(uint64_t(k));
    auto skip = [&](uint32_t seed, int k) { return skips[k].apply(seed); };
    // One iteration ahead is too late for the look to arrive, so the looks three iterations ahead
    // are asked for too, for every mix of the two commonest iterations (a shading chance refused or
    // taken; without shading, no stroke or an edge stroke).
    const int common[2] = {drawCounts[1], P4 < 255 ? drawCounts[2] : drawCounts[0]};
    toolkit::SeedJump far[4];
    for (int k = 0; k < 4; ++k) far[k] = toolkit::SeedJump::by(uint64_t((3 - k) * common[0] + k * common[1]));
    auto fetchLook = [&](uint32_t seed) {
        const uint32_t sx = seed * 134775813u + 1u, sy = sx * 134775813u + 1u;
        const int X = int((uint64_t(uint32_t(W - 2)) * sx) >> 32) + 1;
        const int Y = int((uint64_t(uint32_t(H - 2)) * sy) >> 32) + 1;
        fetchLine(looks + size_t(Y) * size_t(W) + size_t(X));
    };
    // Fetches the place an iteration starting with the generator at `seed` reads.
    auto fetchPlace = [&](uint32_t seed) {
        const uint32_t sx = seed * 134775813u + 1u, sy = sx * 134775813u + 1u;
        const int X = int((uint64_t(uint32_t(W - 2)) * sx) >> 32) + 1;
        const int Y = int((uint64_t(uint32_t(H - 2)) * sy) >> 32) + 1;
        fetchLine(looks + size_t(Y) * size_t(W) + size_t(X));
        fetchLine(reds + size_t(Y) * size_t(W) + size_t(X));
    };

    for (int64_t n = 0; drawable && n <= T; ++n) {
        ++st.iterations;
        if (n % K == 0 && P3 > 10) P3 = P3 * 95 / 100;

        // The place of the next iteration, whichever way this one goes.
        for (const int a : drawCounts) fetchPlace(skip(RandSeed, a));
        for (int k = 0; k < 4; ++k) fetchLook(far[k].apply(RandSeed));

        const int X = int(Random(uint32_t(W - 2))) + 1;
        const int Y = int(Random(uint32_t(H - 2))) + 1;
        const uint32_t look = looks[size_t(Y) * size_t(W) + size_t(X)];
        const int Gx = int(look >> 8 & 0x7FF) - 1024;
        const int Gy = int(look >> 19) - 1024;
        const int E = (std::abs(Gx) + std::abs(Gy)) / 8;

        const int r = int(Random(2));

        const int L = int(look & 0xFF);

        if (E >= P1) {
            // The slant is needed only here.
            const double a = Gx != 0 ? std::atan(double(Gy) / double(Gx)) + 1.5708 : 0.0;
            const int D = int(Floor(a * 57 + r));
            const int s = int(Random(uint32_t(P3)));
            const int side = (P3 * E) / 170 + 7 + s / 2;
            const Bitmap& entry = RotatedPencilStrokes[size_t(D)];
            if (!entry.isEmpty()) {
                const auto [stamp, transient] = stamps.make(D, side);
                batch.add(stamp, X, Y, L, false, transient);
            }
            ++st.edgeStrokes;
        } else if (P4 < 255) {
            const uint32_t a1 = Random(uint32_t(256 - L));
            const uint32_t a2 = Random(uint32_t(8 * P4));
            if (a1 >= a2) {
                const int L2 = L * 108 / 100;
                const int side = int(Random(uint32_t(P3))) + 7;
                int index;
                if (Random(100) < 15)
                    index = reds[size_t(Y) * size_t(W) + size_t(X)] * 138 / 100 + int(Random(5));
                else if (Y % 5 == 0)
                    index = 38 + int(Random(2));
                else
                    index = 325 + int(Random(2));
                const Bitmap& entry = RotatedPencilStrokes[size_t(index)];
                if (!entry.isEmpty()) {
                    const auto [stamp, transient] = stamps.make(index, side);
                    batch.add(stamp, X, Y, L2, true, transient);
                }
                ++st.shadingStrokes;
            }
        }

        if (ctx.flags.AbortRequested) {
            batch.lay();
            publish();
            ReportProgress(ctx, 101, 100, 1, 1);
            return;
        }
        if (Random(1000) >= 998) {
            // Only a window shows the drawing between pumps; it gets what is drawn at most every 50 ms
            // (the preview each time), so the pool gets batches worth waking it for.
            if (preview || (ctx.views.showsWork() && shown.elapsed() >= 50)) {
                batch.lay();
                publish();
                shown.restart();
            }
            if (preview) {
                ShowPreviewProgress(ctx, destination, -1);
            } else {
                if (n % 2 == 0) ReportProgress(ctx, int(n), int(T), 1, 1);
                ctx.views.refreshResult();
            }
            ctx.processMessages();
        }
    }
    looksMemory.release();
    redMemory.release();
    batch.lay();
    publish();

    ReportProgress(ctx, 101, 100, 1, 1);
    if (preview) ShowPreviewProgress(ctx, destination, -1);
}

void detail::SetPencilSketch4BandRows(int rows) { bandRowsOverride = std::max(rows, 0); }
void detail::SetPencilSketch4StampBudget(int64_t bytes) { stampBudgetOverride = bytes; }

void FillNewPencilSketchRows(StyleRow& row) {
    if (row.index != 23) return;
    row.fullRun = runNewPencilSketch;
    row.preview = previewNewPencilSketch;
    row.retouch = retouchNewPencilSketch;
}

}  // namespace styles
