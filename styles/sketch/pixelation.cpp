#include "styles/sketch/pixelation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "styles/run_common.h"
#include "styles/sketch/graphic_rows.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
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
//
// A run whose length is not a multiple of 16 ends with one more block: the 16 bytes that end where
// the run ends, with the bytes before the run masked off. That block may start before the run (short
// runs), so the caller says whether those bytes may be read.
struct ChannelMasks {
    __m128i m[3][3];   // [phase][channel]
    __m128i last[16];  // last[t] keeps the last t bytes of a block
    ChannelMasks() {
        for (int ph = 0; ph < 3; ++ph)
            for (int c = 0; c < 3; ++c) {
                alignas(16) uint8_t b[16];
                for (int k = 0; k < 16; ++k) b[k] = (ph + k) % 3 == c ? 0xFF : 0;
                m[ph][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
            }
        for (int t = 0; t < 16; ++t) {
            alignas(16) uint8_t b[16];
            for (int k = 0; k < 16; ++k) b[k] = k >= 16 - t ? 0xFF : 0;
            last[t] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        }
    }
};
// The phase of the block that ends where a run of `bytes` ends.
inline int lastBlockPhase(int bytes) { return ((bytes - 16) % 3 + 3) % 3; }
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

// sums[c] += the channel-c bytes of p[0 .. bytes). With `readBefore`, the 16 bytes before p + bytes
// may be read.
void addChannels(const uint8_t* p, int bytes, int64_t sums[3], bool readBefore) {
    int i = 0;
#if defined(__SSE2__)
    if (bytes >= 16 || readBefore) {
        const ChannelMasks& cm = channelMasks();
        const __m128i zero = _mm_setzero_si128();
        __m128i acc[3] = {zero, zero, zero};
        for (int ph = 0; i + 16 <= bytes; i += 16, ph = ph == 2 ? 0 : ph + 1) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(v, cm.m[ph][c]), zero));
        }
        if (readBefore && i < bytes) {
            const __m128i keep = cm.last[bytes - i];
            const int ph = lastBlockPhase(bytes);
            const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + bytes - 16)), keep);
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(v, cm.m[ph][c]), zero));
            i = bytes;
        }
        for (int c = 0; c < 3; ++c) sums[c] += int64_t(lanes(acc[c]));
    }
#endif
    for (; i < bytes; ++i) sums[i % 3] += p[i];
}

// Over one row of the window: dst channel sums, the spread of the source about its mean and the
// error between source and destination, each summed over the three channels. `readBefore` as for
// addChannels, for both rows.
void compareRow(const uint8_t* s, const uint8_t* d, int bytes, const MeanPattern& pattern, int64_t dst[3],
                int64_t& spread, int64_t& error, bool readBefore) {
    int i = 0;
#if defined(__SSE2__)
    if (bytes >= 16 || readBefore) {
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
        if (readBefore && i < bytes) {
            const __m128i keep = cm.last[bytes - i];
            const int ph = lastBlockPhase(bytes);
            const __m128i vs = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes - 16)), keep);
            const __m128i vd = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + bytes - 16)), keep);
            sp = _mm_add_epi64(sp, _mm_sad_epu8(vs, _mm_and_si128(pattern.v[ph], keep)));
            er = _mm_add_epi64(er, _mm_sad_epu8(vs, vd));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(vd, cm.m[ph][c]), zero));
            i = bytes;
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

// Over one row of the window: dst channel sums and the error between source and destination, summed
// over the three channels (the destination half of compareRow).
void compareDestinationRow(const uint8_t* s, const uint8_t* d, int bytes, int64_t dst[3], int64_t& error,
                           bool readBefore) {
    int i = 0;
#if defined(__SSE2__)
    if (bytes >= 16 || readBefore) {
        const ChannelMasks& cm = channelMasks();
        const __m128i zero = _mm_setzero_si128();
        __m128i acc[3] = {zero, zero, zero}, er = zero;
        for (int ph = 0; i + 16 <= bytes; i += 16, ph = ph == 2 ? 0 : ph + 1) {
            const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            er = _mm_add_epi64(er, _mm_sad_epu8(vs, vd));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(vd, cm.m[ph][c]), zero));
        }
        if (readBefore && i < bytes) {
            const __m128i keep = cm.last[bytes - i];
            const int ph = lastBlockPhase(bytes);
            const __m128i vs = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes - 16)), keep);
            const __m128i vd = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + bytes - 16)), keep);
            er = _mm_add_epi64(er, _mm_sad_epu8(vs, vd));
            for (int c = 0; c < 3; ++c) acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(_mm_and_si128(vd, cm.m[ph][c]), zero));
            i = bytes;
        }
        for (int c = 0; c < 3; ++c) dst[c] += int64_t(lanes(acc[c]));
        error += int64_t(lanes(er));
    }
#endif
    for (; i < bytes; ++i) {
        dst[i % 3] += d[i];
        error += std::abs(s[i] - d[i]);
    }
}

// A hint to start loading the cache line at p. Written as an opaque instruction: the compiler treats
// a loop of plain prefetch built-ins as work without effect and deletes it.
inline void prefetchLine(const uint8_t* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

// Asks the processor to start loading a window's rows of both pictures (no effect on the result).
void prefetchWindow(const ReadRows& source, const ReadRows& destination, int x, int y, int h, int W, int H) {
    const int c0 = std::max(x - h, 1), c1 = std::min(x + h, W - 1);
    const int r0 = std::max(y - h, 1), r1 = std::min(y + h, H - 1);
    if (c1 < c0) return;
    for (int yy = r0; yy <= r1; ++yy) {
        const uint8_t* s = source[yy];
        const uint8_t* d = destination[yy];
        for (int b = 3 * c0; b <= 3 * c1 + 2; b += 64) {
            prefetchLine(s + b);
            prefetchLine(d + b);
        }
        prefetchLine(s + 3 * c1 + 2);
        prefetchLine(d + 3 * c1 + 2);
    }
}

// One try's place and what its window says: the source mean and spread (which no drawing changes)
// and whether the shape is laid.
struct Try {
    int x = 0, y = 0;
    int spread = 0;  // spread div k + 15
    uint8_t mR = 0, mG = 0, mB = 0;
    bool lay = false;
};

// The window of half-size h around (x, y): the pixels in columns c0..c1 and rows r0..r1, k of them.
// It never samples column 0 or row 0.
// A window run starts at column 1 or later of row 1 or later, so on a picture at least 4 pixels wide
// (rows of 12 bytes or more) the 16 bytes before any run's end lie inside the picture's pixels.
struct Window {
    int c0, c1, r0, r1;
    int64_t k;
    bool readBefore;
    Window(int x, int y, int h, int W, int H)
        : c0(std::max(x - h, 1)), c1(std::min(x + h, W - 1)), r0(std::max(y - h, 1)), r1(std::min(y + h, H - 1)),
          k((c1 >= c0 && r1 >= r0) ? int64_t(c1 - c0 + 1) * (r1 - r0 + 1) : 0), readBefore(W >= 4) {}
};

// The lay rule, from the destination's channel sums and the error sum over the window.
bool lays(const Try& t, const int64_t dst3[3], int64_t error, int64_t k, int margin) {
    const int64_t dR = dst3[2] / k, dG = dst3[1] / k, dB = dst3[0] / k;
    const bool stillWhite = dR > 250 && dG > 250 && dB > 250;
    return t.spread + margin < error / k || stillWhite;
}

// Judges the try's window against the destination as it now stands.
void judge(const ReadRows& source, const ReadRows& destination, int W, int H, int h, int margin, Try& t) {
    const Window w(t.x, t.y, h, W, H);
    if (w.k == 0) {
        // No pixel to judge: the means stay 0, so neither the margin rule nor the white rule lays.
        t.mR = t.mG = t.mB = 0;
        t.spread = 15;
        t.lay = false;
        return;
    }
    const int64_t k = w.k;
    int64_t src3[3] = {0, 0, 0};
    const int bytes = 3 * (w.c1 - w.c0 + 1);
    for (int yy = w.r0; yy <= w.r1; ++yy) addChannels(source[yy] + 3 * w.c0, bytes, src3, w.readBefore);
    const int mR = int(src3[2] / k), mG = int(src3[1] / k), mB = int(src3[0] / k);

    int64_t dst3[3] = {0, 0, 0}, spread = 0, error = 0;
    const MeanPattern pattern(mB, mG, mR);
    for (int yy = w.r0; yy <= w.r1; ++yy)
        compareRow(source[yy] + 3 * w.c0, destination[yy] + 3 * w.c0, bytes, pattern, dst3, spread, error,
                   w.readBefore);
    t.mR = uint8_t(mR), t.mG = uint8_t(mG), t.mB = uint8_t(mB);
    t.spread = int(spread / k + 15);
    t.lay = lays(t, dst3, error, k, margin);
}

// Judges a try again after the destination under its window changed: only the destination half.
void rejudge(const ReadRows& source, const ReadRows& destination, const Window& w, int margin, Try& t) {
    int64_t dst3[3] = {0, 0, 0}, error = 0;
    const int bytes = 3 * (w.c1 - w.c0 + 1);
    for (int yy = w.r0; yy <= w.r1; ++yy)
        compareDestinationRow(source[yy] + 3 * w.c0, destination[yy] + 3 * w.c0, bytes, dst3, error, w.readBefore);
    t.lay = lays(t, dst3, error, w.k, margin);
}

// Which parts of the picture the shapes of the current batch have drawn on, in cells of 8 x 8
// pixels: a cell is dirty while its stamp equals the batch's number.
class DirtyCells {
public:
    DirtyCells(int W, int H) : cw_((W + 7) >> 3), ch_((H + 7) >> 3), stamp_(size_t(cw_) * ch_, 0) {}
    void nextBatch() { ++batch_; }
    // Pixels x0..x1, y0..y1 (inclusive, inside the picture) may have changed.
    void mark(int x0, int y0, int x1, int y1) {
        for (int cy = y0 >> 3; cy <= y1 >> 3; ++cy)
            std::fill_n(stamp_.begin() + ptrdiff_t(size_t(cy) * cw_ + size_t(x0 >> 3)), (x1 >> 3) - (x0 >> 3) + 1, batch_);
    }
    bool touched(const Window& w) const {
        for (int cy = w.r0 >> 3; cy <= w.r1 >> 3; ++cy) {
            const uint32_t* row = stamp_.data() + size_t(cy) * cw_;
            for (int cx = w.c0 >> 3; cx <= w.c1 >> 3; ++cx)
                if (row[cx] == batch_) return true;
        }
        return false;
    }

private:
    int cw_, ch_;
    uint32_t batch_ = 1;
    std::vector<uint32_t> stamp_;
};

// The tries are taken in batches. Their places are drawn in order first; then the pool judges every
// window against the destination as the batch found it (only reads); then the tries are taken one by
// one in order: a try whose window meets what an earlier shape of the same batch drew is judged again
// against the destination as it now stands, so every decision is the one the try-by-try walk makes.
// The batch size only changes how much is judged twice, never the picture: it shrinks while many
// windows need a second look (the first, white-sheet size) and grows while few do.
constexpr int kMinBatch = 256, kMaxBatch = 1 << 17;
// The side of the tiles the pool takes the windows in.
constexpr int kTile = 32;
// How many tries ahead a worker fetches the window rows: the places are random, so the rows are
// cache misses on a large picture.
constexpr int kPrefetchAhead = 2;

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
    const ReadRows src(source);
    DirtyCells dirty(W, H);
    std::vector<Try> batch;
    int batchSize = kMinBatch;
    std::vector<int> order;
    const int tilesX = (W + kTile - 1) / kTile, tilesY = (H + kTile - 1) / kTile;
    std::vector<int> tileStart(size_t(tilesX) * tilesY + 1);
    const auto tileOf = [&](const Try& t) { return (t.y / kTile) * tilesX + t.x / kTile; };
    for (int r = rMax; r >= rMin; --r) {
        ReportProgress(ctx, rMax - r, rMax - rMin, 1, 1);
        ctx.processMessages();
        if (ctx.previewMode()) {
            ctx.panel.PreviewImage.canvasState().pen.color = Rgb{0x80, 0xBE, 0xFF};
            ShowPreviewProgress(ctx, destination, -1);
        }
        const int64_t count = ColouredShapeTries(W, H, r, rMin, rMax, tries, main.Busy);
        const int h = r / 2;
        for (int64_t done = 0; done < count;) {
            const int n = int(std::min<int64_t>(batchSize, count - done));
            const uint32_t seedBefore = RandSeed;
            batch.resize(size_t(n));
            for (Try& t : batch) {
                t.x = RandomInt(W - 1);
                t.y = RandomInt(H - 1);
            }
            // Taken on this thread: a writable row detaches a shared picture here, not on a worker.
            (void)destination.scanLine(0);
            const ReadRows dstRows(destination);
            // Judged tile by tile rather than in draw order: neighbouring windows share cache lines,
            // so a batch that covers the picture several times reads each row from memory about once.
            order.resize(size_t(n));
            std::fill(tileStart.begin(), tileStart.end(), 0);
            for (const Try& t : batch) ++tileStart[size_t(tileOf(t)) + 1];
            for (size_t c = 1; c < tileStart.size(); ++c) tileStart[c] += tileStart[c - 1];
            for (int i = 0; i < n; ++i) order[size_t(tileStart[size_t(tileOf(batch[size_t(i)]))]++)] = i;
            ParallelFor(0, n, GrainFor(n, 32), [&](int b, int e) {
                for (int j = b; j < e; ++j) {
                    if (j + kPrefetchAhead < n) {
                        const Try& ahead = batch[size_t(order[size_t(j + kPrefetchAhead)])];
                        prefetchWindow(src, dstRows, ahead.x, ahead.y, h, W, H);
                    }
                    judge(src, dstRows, W, H, h, margin, batch[size_t(order[size_t(j)])]);
                }
            });
            dirty.nextBatch();
            int second = 0;
            for (int i = 0; i < n; ++i) {
                if (ctx.aborted()) {
                    // The generator stands where the try-by-try walk leaves it: two draws per try made.
                    RandSeed = seedBefore;
                    for (int j = 0; j < i; ++j) {
                        (void)RandomInt(W - 1);
                        (void)RandomInt(H - 1);
                    }
                    if (!ctx.previewMode() && !main.ManualBrushActive) {
                        main.Image2.assign(destination);
                        ctx.views.refreshResult();
                    }
                    return;
                }
                if (main.Busy) ctx.processMessages();
                if (i + kPrefetchAhead < n) {
                    const Try& ahead = batch[size_t(i + kPrefetchAhead)];
                    const Window wa(ahead.x, ahead.y, h, W, H);
                    if (wa.k > 0 && dirty.touched(wa)) prefetchWindow(src, dstRows, ahead.x, ahead.y, h, W, H);
                }
                Try& t = batch[size_t(i)];
                const Window w(t.x, t.y, h, W, H);
                if (w.k > 0 && dirty.touched(w)) {
                    rejudge(src, dstRows, w, margin, t);
                    ++second;
                }
                if (!t.lay) continue;

                canvas.brush().color = Rgb{t.mR, t.mG, t.mB};
                canvas.brush().style = BrushStyle::Solid;
                const Rect box{t.x - r, t.y - r, t.x + r, t.y + r};
                if constexpr (kShape == Shape::Square) {
                    canvas.fillRect(box);
                } else {
                    canvas.pen().color = Rgb{clampByte(t.mR - 10), clampByte(t.mG - 10), clampByte(t.mB - 10)};
                    canvas.ellipse(box);
                }
                // Two pixels of slack on every side for the outline.
                dirty.mark(std::max(box.left - 2, 0), std::max(box.top - 2, 0), std::min(box.right + 2, W - 1),
                           std::min(box.bottom + 2, H - 1));
            }
            done += n;
            if (second * 4 > n)
                batchSize = std::max(kMinBatch, batchSize / 2);
            else if (second * 16 < n)
                batchSize = std::min(kMaxBatch, batchSize * 2);
        }
        // A copy into the result view's own buffer: sharing the picture would make the next batch's
        // first write copy all of it, and a run with no window shows nothing.
        ctx.showWork(destination);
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
