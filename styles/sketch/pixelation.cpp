#include "styles/sketch/pixelation.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "styles/run_common.h"
#include "styles/sketch/graphic_rows.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

int64_t ColouredShapeTries(int width, int height, int r, int rMin, int rMax, int tries, bool busy) {
    int64_t n = (int64_t(width) * height) / (int64_t(r) * r) / (rMax - rMin + 1);
    n = (n * tries) / 255 * 300 + 1;
    if (!busy && n < 5000) n *= 3;
    return std::min<int64_t>(n, 100000) + 1;
}

namespace {

enum class Shape { Square, Disc };

// Window sums over a run of pixels, byte by byte: byte i of a run belongs to channel i mod 3 (blue,
// green, red). With SSE2, sixteen bytes at a time: a 16-byte block starting at byte 16j begins with
// channel j mod 3, so three masks per phase pick the channels out.
#if defined(__SSE2__)
struct ChannelMasks {
    __m128i m[3][3];  // [phase][channel]
    ChannelMasks() {
        for (int ph = 0; ph < 3; ++ph)
            for (int c = 0; c < 3; ++c) {
                alignas(16) uint8_t b[16];
                for (int k = 0; k < 16; ++k) b[k] = (ph + k) % 3 == c ? 0xFF : 0;
                m[ph][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
            }
    }
};
const ChannelMasks& channelMasks() {
    static const ChannelMasks masks;
    return masks;
}
inline uint64_t lanes(__m128i v) {
    return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
#endif

// The window's mean colour laid out as the bytes of a run of pixels.
struct MeanPattern {
    int mean[3];
#if defined(__SSE2__)
    __m128i v[3];  // by phase
#endif
    MeanPattern(int b, int g, int r) : mean{b, g, r} {
#if defined(__SSE2__)
        for (int ph = 0; ph < 3; ++ph) {
            alignas(16) uint8_t bytes[16];
            for (int k = 0; k < 16; ++k) bytes[k] = uint8_t(mean[(ph + k) % 3]);
            v[ph] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        }
#endif
    }
};

// sums[c] += the channel-c bytes of p[0 .. bytes).
void addChannels(const uint8_t* p, int bytes, int64_t sums[3]) {
    int i = 0;
#if defined(__SSE2__)
    if (bytes >= 16) {
        const ChannelMasks& cm = channelMasks();
        const __m128i zero = _mm_setzero_si128();
        __m128i acc[3] = {zero, zero, zero};
        for (int ph = 0; i + 16 <= bytes; i += 16, ph = ph == 2 ? 0 : ph + 1) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(v, cm.m[ph][c]), zero));
        }
        for (int c = 0; c < 3; ++c) sums[c] += int64_t(lanes(acc[c]));
    }
#endif
    for (; i < bytes; ++i) sums[i % 3] += p[i];
}

// Over one row of the window: dst channel sums, the spread of the source about its mean and the
// error between source and destination, each summed over the three channels.
void compareRow(const uint8_t* s, const uint8_t* d, int bytes, const MeanPattern& pattern, int64_t dst[3],
                int64_t& spread, int64_t& error) {
    int i = 0;
#if defined(__SSE2__)
    if (bytes >= 16) {
        const ChannelMasks& cm = channelMasks();
        const __m128i zero = _mm_setzero_si128();
        __m128i acc[3] = {zero, zero, zero}, sp = zero, er = zero;
        for (int ph = 0; i + 16 <= bytes; i += 16, ph = ph == 2 ? 0 : ph + 1) {
            const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            sp = _mm_add_epi64(sp, _mm_sad_epu8(vs, pattern.v[ph]));
            er = _mm_add_epi64(er, _mm_sad_epu8(vs, vd));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(vd, cm.m[ph][c]), zero));
        }
        for (int c = 0; c < 3; ++c) dst[c] += int64_t(lanes(acc[c]));
        spread += int64_t(lanes(sp));
        error += int64_t(lanes(er));
    }
#endif
    for (; i < bytes; ++i) {
        dst[i % 3] += d[i];
        spread += std::abs(s[i] - pattern.mean[i % 3]);
        error += std::abs(s[i] - d[i]);
    }
}

// The centre the try after the next will draw, computed from the generator's state without advancing
// it.
void peekCentre(int W, int H, int& x, int& y) {
    uint32_t seed = RandSeed * 134775813u + 1u;
    seed = seed * 134775813u + 1u;
    seed = seed * 134775813u + 1u;
    x = int((uint64_t(uint32_t(W - 1)) * seed) >> 32);
    seed = seed * 134775813u + 1u;
    y = int((uint64_t(uint32_t(H - 1)) * seed) >> 32);
}

// Asks the processor to start loading a window's rows of both pictures (no effect on the result).
void prefetchWindow(const Bitmap& source, const Bitmap& destination, int x, int y, int h, int W, int H) {
    const int c0 = std::max(x - h, 1), c1 = std::min(x + h, W - 1);
    const int r0 = std::max(y - h, 1), r1 = std::min(y + h, H - 1);
    if (c1 < c0) return;
    for (int yy = r0; yy <= r1; ++yy) {
        const uint8_t* s = source.scanLine(yy);
        const uint8_t* d = destination.scanLine(yy);
        for (int b = 3 * c0; b <= 3 * c1 + 2; b += 64) {
            __builtin_prefetch(s + b);
            __builtin_prefetch(d + b);
        }
        __builtin_prefetch(s + 3 * c1 + 2);
        __builtin_prefetch(d + 3 * c1 + 2);
    }
}

template <Shape kShape>
void drawColouredShapes(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    MainState& main = ctx.main;
    if (main.Busy && !main.ManualBrushActive) main.Image2.assign(main.Image1);
    ctx.views.refreshResult();

    const int W = source.width(), H = source.height();
    checkLimits(W, H);
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.setBrushColor(kWhite);
    destination.setSize(W, H);
    destination.fill(kWhite);
    ReportProgress(ctx, 0, 50, 1, 1);

    if (ctx.panel.position(TrackBar3) > ctx.panel.position(TrackBar4))
        MoveSliderForRun(ctx, TrackBar3, ctx.panel.position(TrackBar4));
    const int rMin = ctx.panel.position(TrackBar3) / 5 + 2;
    const int rMax = ctx.panel.position(TrackBar4) / 5 + 3;
    const int margin = ctx.panel.position(TrackBar1);
    const int tries = ctx.panel.position(TrackBar2);

    Canvas canvas(destination);
    for (int r = rMax; r >= rMin; --r) {
        ReportProgress(ctx, rMax - r, rMax - rMin, 1, 1);
        ctx.processMessages();
        if (ctx.previewMode()) {
            ctx.panel.PreviewImage.canvasState().pen.color = Rgb{0x80, 0xBE, 0xFF};
            ShowPreviewProgress(ctx, destination, -1);
        }
        const int64_t count = ColouredShapeTries(W, H, r, rMin, rMax, tries, main.Busy);
        const int h = r / 2;
        for (int64_t i = 0; i < count; ++i) {
            if (ctx.aborted()) {
                if (!ctx.previewMode() && !main.ManualBrushActive) {
                    main.Image2.assign(destination);
                    ctx.views.refreshResult();
                }
                return;
            }
            const int x = RandomInt(W - 1);
            const int y = RandomInt(H - 1);
            if (main.Busy) ctx.processMessages();
            // The windows land at random places of large pictures, so their rows are cache misses:
            // fetch the window two tries ahead while this one is worked on.
            {
                int nx = 0, ny = 0;
                peekCentre(W, H, nx, ny);
                prefetchWindow(source, destination, nx, ny, h, W, H);
            }

            // The window never samples column 0 or row 0.
            const int c0 = std::max(x - h, 1), c1 = std::min(x + h, W - 1);
            const int r0 = std::max(y - h, 1), r1 = std::min(y + h, H - 1);
            const int64_t k = (c1 >= c0 && r1 >= r0) ? int64_t(c1 - c0 + 1) * (r1 - r0 + 1) : 0;

            int64_t src3[3] = {0, 0, 0};
            const int bytes = 3 * (c1 - c0 + 1);
            if (k > 0)
                for (int yy = r0; yy <= r1; ++yy) addChannels(source.scanLine(yy) + 3 * c0, bytes, src3);
            int mR = 0, mG = 0, mB = 0;
            if (k > 0) mR = int(src3[2] / k), mG = int(src3[1] / k), mB = int(src3[0] / k);

            int64_t dst3[3] = {0, 0, 0}, spread = 0, error = 0;
            if (k > 0) {
                const MeanPattern pattern(mB, mG, mR);
                for (int yy = r0; yy <= r1; ++yy)
                    compareRow(source.scanLine(yy) + 3 * c0, destination.scanLine(yy) + 3 * c0, bytes, pattern, dst3,
                               spread, error);
            }
            int64_t dR = dst3[2], dG = dst3[1], dB = dst3[0];
            if (k > 0) {
                dR /= k, dG /= k, dB /= k;
                spread = spread / k + 15;
                error /= k;
            }
            const bool stillWhite = dR > 250 && dG > 250 && dB > 250;
            if (!(spread + margin < error) && !stillWhite) continue;

            const Rgb mean{uint8_t(mR), uint8_t(mG), uint8_t(mB)};
            canvas.brush().color = mean;
            canvas.brush().style = BrushStyle::Solid;
            const Rect box{x - r, y - r, x + r, y + r};
            if constexpr (kShape == Shape::Square) {
                canvas.fillRect(box);
            } else {
                canvas.pen().color = Rgb{clampByte(mR - 10), clampByte(mG - 10), clampByte(mB - 10)};
                canvas.ellipse(box);
            }
        }
        if (ctx.showGrowingWork()) DrawOnResult(ctx, destination);
    }

    AdjustSaturation(ctx, destination, 2 * ctx.panel.position(TrackBar5) - 100);
    ReportProgress(ctx, 100, 100, 1, 1);
    if (main.Busy && !main.ManualBrushActive) DrawOnResult(ctx, destination);
    ctx.views.setCursor(CursorShape::Default);
    main.Busy = false;
}

template <Shape kShape>
void runShapes(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, false});
    Bitmap copy = SourceCopy(ctx);
    Bitmap black = SourceBlank(ctx, kBlack);
    drawColouredShapes<kShape>(ctx, copy, black);
    EndRun(ctx, host, &black);
}

template <Shape kShape>
void previewShapes(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    drawColouredShapes<kShape>(ctx, crop, dst);
    ApplySoftenAndTexture(ctx, dst, dst);
}

template <Shape kShape>
void retouchShapes(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    drawColouredShapes<kShape>(ctx, region, target);
    region.assign(target);
    ApplySoftenAndTexture(ctx, region, target);
}

}  // namespace

void DrawColouredSquares(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    drawColouredShapes<Shape::Square>(ctx, source, destination);
}
void DrawColouredCircles(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    drawColouredShapes<Shape::Disc>(ctx, source, destination);
}

void RunColouredSquares(StyleContext& ctx, RunHost& host) { runShapes<Shape::Square>(ctx, host); }
void PreviewColouredSquares(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { previewShapes<Shape::Square>(ctx, crop, dst); }
void RetouchColouredSquares(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    retouchShapes<Shape::Square>(ctx, region, target);
}
void RunColouredCircles(StyleContext& ctx, RunHost& host) { runShapes<Shape::Disc>(ctx, host); }
void PreviewColouredCircles(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { previewShapes<Shape::Disc>(ctx, crop, dst); }
void RetouchColouredCircles(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    retouchShapes<Shape::Disc>(ctx, region, target);
}

}  // namespace styles
