#include "styles/painting/bilateral.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::CursorShape;
using toolkit::PixelFormat;
using toolkit::ReportProgress;

namespace {

// The hourglass is shown from the start of the preparation; whichever way the procedure returns, the
// cursor goes back to the default.
struct BusyCursor {
    explicit BusyCursor(StyleContext& ctx) : ctx(ctx) { ctx.views.setCursor(CursorShape::HourGlass); }
    ~BusyCursor() { ctx.views.setCursor(CursorShape::Default); }
    StyleContext& ctx;
};

// Pixel distance with red counted double.
inline int distance(const uint8_t* q, const uint8_t* p) {
    return std::max({2 * std::abs(q[2] - p[2]), std::abs(q[1] - p[1]), std::abs(q[0] - p[0])});
}

// sum div count, one up when the remainder is above half the count, at most 255.
inline uint8_t roundedMean(int sum, int count) {
    int m = sum / count;
    if (sum % count > count / 2) ++m;
    return uint8_t(std::min(m, 255));
}

}  // namespace

namespace detail {

void BilateralSweep(Bitmap& picture, int sweep, int threshold) {
    const int W = picture.width(), H = picture.height();
    if (H < 4 || W < 4) return;
    const int o = sweep % 2;
    std::vector<uint8_t*> rows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) rows[size_t(y)] = picture.scanLine(y);
    // Each 2 x 2 block changes only its own pixels, so the row pairs are independent.
    const int pairs = H / 2 - 1;
    toolkit::ParallelFor(0, pairs, toolkit::GrainFor(pairs, 8), [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
        uint8_t* r0 = rows[size_t(2 * k + o)];
        uint8_t* r1 = rows[size_t(2 * k + o + 1)];
        for (int j = 0; j <= W / 2 - 2; ++j) {
            const int c0 = 2 * j + o;
            uint8_t* P = r0 + 3 * c0;
            uint8_t* Q[3] = {r0 + 3 * (c0 + 1), r1 + 3 * c0, r1 + 3 * (c0 + 1)};
            const int T = threshold + (P[0] + P[1] + P[2]) / 30 - 25;
            int sum[3] = {P[0], P[1], P[2]};
            int count = 1;
            bool joined[3] = {false, false, false};
            for (int n = 0; n < 3; ++n) {
                if (distance(Q[n], P) >= T) continue;
                joined[n] = true;
                ++count;
                for (int c = 0; c < 3; ++c) sum[c] += Q[n][c];
            }
            if (count == 1) continue;
            const uint8_t mean[3] = {roundedMean(sum[0], count), roundedMean(sum[1], count),
                                     roundedMean(sum[2], count)};
            for (int c = 0; c < 3; ++c) P[c] = mean[c];
            for (int n = 0; n < 3; ++n)
                if (joined[n])
                    for (int c = 0; c < 3; ++c) Q[n][c] = mean[c];
        }
    }
    });
}

}  // namespace detail

void PaintBilateralSmooth(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int Pass, int Passes) {
    toolkit::SetRandSeed(1969);
    BusyCursor cursor(ctx);
    const bool preview = ctx.previewMode();
    Source.setPixelFormat(PixelFormat::pf24bit);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);

    Destination.setPixelFormat(PixelFormat::pf24bit);
    if (Destination.width() != W || Destination.height() != H) Destination.setSize(W, H);
    Destination.fill(toolkit::kWhite);

    toolkit::SoftenBitmap(Source);
    toolkit::AdjustSaturation(ctx, Source, 15);
    if (!preview && ctx.pumpAndPoll()) return;
    toolkit::EnhanceLocalContrast(ctx, Source, 25);
    if (!preview && ctx.pumpAndPoll()) return;
    if (&Destination != &Source) Destination.assign(Source);
    ctx.views.setCursor(CursorShape::Default);

    const int sweeps = ctx.panel.position(toolkit::TrackBar5);
    const int threshold = ctx.panel.position(toolkit::TrackBar1);
    for (int i = 0; i <= sweeps; ++i) {
        if (!preview) {
            ReportProgress(ctx, i, sweeps, Pass, Passes);
            if (ctx.pumpAndPoll()) return;
        }
        detail::BilateralSweep(Destination, i, threshold);
    }

    const int shift = ctx.panel.position(toolkit::TrackBar3) - 127;
    if (shift != 0 && H > 1) {
        std::vector<uint8_t*> rows(static_cast<size_t>(H));
        for (int y = 1; y < H; ++y) rows[size_t(y)] = Destination.scanLine(y);
        toolkit::ParallelFor(1, H, toolkit::GrainFor(H - 1), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* p = rows[size_t(y)] + 3;
                for (int i = 3; i < 3 * W; ++i, ++p) *p = toolkit::clampByte(*p + shift);
            }
        });
    }
    if (ctx.panel.CheckBox2) toolkit::SoftenBitmap(Destination);
    for (int k = 0; k < 3; ++k) toolkit::Sharpen3x3(Destination);
    if (ctx.panel.CheckBox3)
        toolkit::ApplyPaperTexture(Destination, ctx.main.Image4, toolkit::TextureStrength(ctx.panel.TextureListIndex));
}

namespace {

void previewBilateral(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    dst.assign(crop);
    dst.setPixelFormat(PixelFormat::pf24bit);
    toolkit::BoxBlur3x3(dst);
    toolkit::MedianFilterHist(ctx, crop, dst, ctx.P(2) + 1, 1, 1);
    toolkit::Sharpen3x3(dst);
    crop.assign(dst);
    PaintBilateralSmooth(ctx, crop, dst, 1, 1);
}

// The caller's target starts as a copy of the patch.
void retouchBilateral(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    dst.assign(patch);
    dst.setPixelFormat(PixelFormat::pf24bit);
    Bitmap a;
    a.assign(dst);
    toolkit::BoxBlur3x3(a);
    toolkit::MedianFilterHist(ctx, dst, a, ctx.P(2) + 1, 1, 1);
    toolkit::Sharpen3x3(a);
    PaintBilateralSmooth(ctx, a, dst, 1, 1);
}

}  // namespace

void ProcessPainting3(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    Bitmap a = SourceCopy(ctx);
    Bitmap b = SourceCopy(ctx);
    toolkit::MedianFilterHist(ctx, a, b, ctx.P(2) + 1, 1, 2);
    toolkit::Sharpen3x3(b);
    PaintBilateralSmooth(ctx, b, a, 2, 2);
    ctx.main.Image2.assign(a);
    EndRun(ctx, host, nullptr);
}

void FillBilateralRows(StyleRow& row) {
    if (row.index != 6) return;
    row.fullRun = ProcessPainting3;
    row.preview = previewBilateral;
    row.retouch = retouchBilateral;
}

}  // namespace styles
