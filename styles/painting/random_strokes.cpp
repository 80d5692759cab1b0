#include "styles/painting/random_strokes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/row_access.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

int64_t StrokeBudget(int W, int H, int P1, int P2, int P3, int factor, int64_t cap, int maxFactor) {
    int64_t B = (int64_t(W) * H / 2) * P3;
    B = B / ((P2 - P1) / 100 + 1);
    B = B * factor;
    if (B > cap) B = cap;
    return B * maxFactor;
}

namespace detail {

namespace {

std::atomic<AheadMode> g_aheadMode{AheadMode::Measured};

constexpr int kSheetTile = 250;     // brush tiles of the sheet are 250 x 250, 5 to a row
constexpr int kSheetTiles = 38;     // tiles 0..37 hold brushes
constexpr int kCoverLimit = 250;    // a brush pixel whose red is below this belongs to the brush
constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

#ifdef __SSE2__
// A mask of the first n bytes of a block (n below 16).
inline __m128i spanEnd(int n) {
    alignas(16) static const uint8_t window[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 - n));
}
#endif
// Blocks read up to this many bytes past a span's end: the pictures and the brush tables are padded.
constexpr size_t kSpanPadding = 64;

// The sums a stroke is judged by, over spans of whole pixels (blue, green, red bytes) where `in` is
// set: the source's bytes per channel and the bytes' differences from the painting. Integer sums, so the order in
// which they are taken does not matter.
class RunSums {
public:
    void add(const uint8_t* sp, const uint8_t* dp, const uint8_t* in, int bytes) {
        int q = 0;
#ifdef __SSE2__
        // 16 bytes at a time; a block starting at byte q begins with channel q mod 3 = block mod 3.
        const __m128i zero = _mm_setzero_si128();
        // The last block is cut to the span by a mask; the bytes read past its end are padding or the
        // next row, and never count.
        for (int phase = 0; q < bytes; q += 16, phase = phase == 2 ? 0 : phase + 1) {
            __m128i mk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 16) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + q)), mk);
            const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + q)), mk);
            error_ = _mm_add_epi64(error_, _mm_sad_epu8(s, d));
            all_ = _mm_add_epi64(all_, _mm_sad_epu8(s, zero));
            blue_ = _mm_add_epi64(blue_, _mm_sad_epu8(_mm_and_si128(s, mask(phase, 0)), zero));
            green_ = _mm_add_epi64(green_, _mm_sad_epu8(_mm_and_si128(s, mask(phase, 1)), zero));
        }
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) {
                tail_[c] += sp[q];
                tailError_ += absDiff(sp[q], dp[q]);
            }
    }
    void total(int64_t& blue, int64_t& green, int64_t& red, int64_t& error) const {
        blue = tail_[0], green = tail_[1], red = tail_[2], error = tailError_;
#ifdef __SSE2__
        const int64_t b = lanes(blue_), g = lanes(green_);
        blue += b, green += g, red += lanes(all_) - b - g, error += lanes(error_);
#endif
    }

private:
#ifdef __SSE2__
    // Byte i of mask(phase, c) is set where byte i of a block starting with channel `phase` is channel c.
    static __m128i mask(int phase, int c) {
        alignas(16) static const auto table = [] {
            std::array<std::array<std::array<uint8_t, 16>, 3>, 3> t{};
            for (int p = 0; p < 3; ++p)
                for (int ch = 0; ch < 3; ++ch)
                    for (int i = 0; i < 16; ++i) t[size_t(p)][size_t(ch)][size_t(i)] = (i + p) % 3 == ch ? 0xFF : 0;
            return t;
        }();
        return _mm_load_si128(reinterpret_cast<const __m128i*>(table[size_t(phase)][size_t(c)].data()));
    }
    static int64_t lanes(__m128i v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); }
    __m128i error_ = _mm_setzero_si128(), all_ = _mm_setzero_si128(), blue_ = _mm_setzero_si128(),
            green_ = _mm_setzero_si128();
#endif
    int64_t tail_[3] = {0, 0, 0};
    int64_t tailError_ = 0;
};

// A stroke's colour: the difference from the source of the painting blended with it, and the blend.
class BlendColour {
public:
    BlendColour(int blue, int green, int red) : c_{blue, green, red} {
#ifdef __SSE2__
        for (int p = 0; p < 3; ++p)
            v_[p] = _mm_setr_epi16(short(c_[p % 3]), short(c_[(p + 1) % 3]), short(c_[(p + 2) % 3]),
                                   short(c_[p % 3]), short(c_[(p + 1) % 3]), short(c_[(p + 2) % 3]),
                                   short(c_[p % 3]), short(c_[(p + 1) % 3]));
#endif
    }
    // Sum over a span of whole pixels of |source - (painting x keep + colour x mix) shr 8|, per byte,
    // where `in` is set.
    int error(const uint8_t* sp, const uint8_t* dp, const uint16_t* keep, const uint16_t* mix, const uint8_t* in,
              int bytes) const {
        int q = 0, sum = 0;
#ifdef __SSE2__
        // 8 bytes at a time, in 16-bit lanes: painting x keep + colour x mix stays below 65536.
        const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
        __m128i acc = zero;
        for (int phase = 0; q < bytes; q += 8, phase = phase == 0 ? 2 : phase - 1) {
            const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp + q)), zero);
            const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp + q)), zero);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + q));
            const __m128i na = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + q));
            const __m128i t =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, a), _mm_mullo_epi16(v_[phase], na)), 8);
            __m128i mk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 8) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i diff = _mm_and_si128(_mm_sub_epi16(_mm_max_epi16(s, t), _mm_min_epi16(s, t)),
                                               _mm_unpacklo_epi8(mk, mk));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(diff, ones));
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        sum = _mm_cvtsi128_si32(acc);
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) sum += absDiff(sp[q], (dp[q] * keep[q] + c_[c] * mix[q]) >> 8);
        return sum;
    }

    // Blends the colour into the painting over a span where `in` is set. Blocks are written whole:
    // the bytes past the span get their own values back.
    void paint(uint8_t* dp, const uint16_t* keep, const uint16_t* mix, const uint8_t* in, int bytes) const {
        int q = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        for (int phase = 0; q < bytes; q += 8, phase = phase == 0 ? 2 : phase - 1) {
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp + q));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + q));
            const __m128i na = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + q));
            const __m128i t = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), a), _mm_mullo_epi16(v_[phase], na)), 8);
            __m128i mk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + q));
            if (bytes - q < 8) mk = _mm_and_si128(mk, spanEnd(bytes - q));
            const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(t, zero), mk), _mm_andnot_si128(mk, old));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dp + q), out);
        }
#endif
        for (int c = q % 3; q < bytes; ++q, c = c == 2 ? 0 : c + 1)
            if (in[q]) dp[q] = uint8_t((dp[q] * keep[q] + c_[c] * mix[q]) >> 8);
    }

private:
    int c_[3];
#ifdef __SSE2__
    __m128i v_[3];  // the colour in the lanes of a block of 8 bytes starting with channel 0, 1, 2
#endif
};

// A 24-bit picture held in one block of memory backed by large pages where the system offers them.
// The strokes land at random places all over the picture, a few rows each: with ordinary pages nearly
// every row of a stroke costs an address-translation miss, which made the painting several times slower.
class WorkPlane {
public:
    WorkPlane(int width, int height) : stride_(size_t(width) * 3) {
        const size_t bytes = stride_ * size_t(height) + kSpanPadding;
        // Small pictures (the preview) gain nothing from large pages and would pay for clearing them.
        const size_t align = bytes >= kLargePage * 4 ? kLargePage : 64;
        size_ = (bytes + align - 1) / align * align;
        data_ = static_cast<uint8_t*>(std::aligned_alloc(align, size_));
        if (!data_) throw std::bad_alloc();
#ifdef __linux__
        if (align == kLargePage) madvise(data_, size_, MADV_HUGEPAGE);
#endif
    }
    ~WorkPlane() { release(); }
    void release() {
        std::free(data_);
        data_ = nullptr;
    }
    WorkPlane(const WorkPlane&) = delete;
    WorkPlane& operator=(const WorkPlane&) = delete;

    uint8_t* row(int y) { return data_ + stride_ * size_t(y); }
    void load(const Bitmap& b) {
        for (int y = 0; y < b.height(); ++y) std::memcpy(row(y), b.scanLine(y), stride_);
    }
    void store(Bitmap& b) {
        for (int y = 0; y < b.height(); ++y) std::memcpy(b.scanLine(y), row(y), stride_);
    }

private:
    static constexpr size_t kLargePage = size_t(2) << 20;
    size_t stride_ = 0, size_ = 0;
    uint8_t* data_ = nullptr;
};

// A grid of square cells 2^shift pixels wide over the picture; each cell lists the strokes (by their
// index) whose footprint meets it. Emptying it touches only the cells used.
class CellGrid {
public:
    void reset(int W, int H, int shift) {
        const int w = ((W - 1) >> shift) + 1, h = ((H - 1) >> shift) + 1;
        if (shift != shift_ || w != w_ || h != h_) {
            shift_ = shift, w_ = w, h_ = h;
            head_.assign(size_t(w) * size_t(h), -1);
        } else {
            for (const int c : used_) head_[size_t(c)] = -1;
        }
        used_.clear();
        entries_.clear();
    }
    // Calls f(stroke) for the strokes listed in the cell of pixel (x, y) while it returns false.
    template <class F>
    bool any(int x, int y, F f) const {
        for (int e = head_[size_t(y >> shift_) * size_t(w_) + size_t(x >> shift_)]; e >= 0;
             e = entries_[size_t(e)].next)
            if (f(entries_[size_t(e)].stroke)) return true;
        return false;
    }
    // Calls f(stroke) for every stroke listed in the cells of [x0, x1) x [y0, y1) (a stroke may come
    // more than once).
    template <class F>
    void visit(int x0, int y0, int x1, int y1, F f) const {
        for (int cy = y0 >> shift_; cy <= (y1 - 1) >> shift_; ++cy)
            for (int cx = x0 >> shift_; cx <= (x1 - 1) >> shift_; ++cx)
                for (int e = head_[size_t(cy) * size_t(w_) + size_t(cx)]; e >= 0; e = entries_[size_t(e)].next)
                    f(entries_[size_t(e)].stroke);
    }
    // Lists `stroke` in the cells of [x0, x1) x [y0, y1).
    void add(int stroke, int x0, int y0, int x1, int y1) {
        for (int cy = y0 >> shift_; cy <= (y1 - 1) >> shift_; ++cy)
            for (int cx = x0 >> shift_; cx <= (x1 - 1) >> shift_; ++cx) {
                int& head = head_[size_t(cy) * size_t(w_) + size_t(cx)];
                if (head < 0) used_.push_back(cy * w_ + cx);
                entries_.push_back(Entry{stroke, head});
                head = int(entries_.size()) - 1;
            }
    }

private:
    struct Entry {
        int stroke, next;
    };
    int shift_ = -1, w_ = 0, h_ = 0;
    std::vector<int> head_, used_;
    std::vector<Entry> entries_;
};

// Puts tile k of the brush sheet into BrushImage (24-bit, 250 x 250). Without a sheet the tile is white
// (a brush without paint).
void takeSheetTile(StyleContext& ctx, int k) {
    Bitmap& brushImage = ctx.main.BrushImage;
    brushImage.setPixelFormat(PixelFormat::pf24bit);
    if (brushImage.width() != kSheetTile || brushImage.height() != kSheetTile) brushImage.setSize(kSheetTile, kSheetTile);
    if (const Bitmap* sheet = ctx.assets.find("Form1ImageList2"))
        toolkit::CopyImageTile(*sheet, brushImage, kSheetTile, kSheetTile, k % 5, k / 5);
    else
        brushImage.fill(toolkit::kWhite);
}

// The painter's working state: the brush (and its cover bytes) and the stroke buffer.
class StampPainter {
public:
    StampPainter(StyleContext& ctx, Bitmap& src, Bitmap& dst, StampKind kind)
        : ctx_(ctx), src_(src), dst_(dst), pencil_(kind == StampKind::Pencil), W_(src.width()), H_(src.height()) {}

    void run(int P1, int P2, int P3, int P4, int P5);

private:
    int loopP1() const { return pencil_ ? ctx_.panel.position(toolkit::TrackBar1) : P1_; }
    const Bitmap& pencilPicture() const { return ctx_.main.PencilImage; }

    void sizeStamp(int s) {
        brush_.setPixelFormat(PixelFormat::pf24bit);
        brush_.setSize(s, s);
        buffer_.setPixelFormat(PixelFormat::pf24bit);
        buffer_.setSize(s, s);
    }
    // Reads the brush's red bytes, which alone decide where and how strongly it paints, into the
    // runs of brush pixels of each row and their blend weights.
    void readCover() {
        bw_ = brush_.width();
        bh_ = brush_.height();
        hw_ = bw_ / 2;
        hh_ = bh_ / 2;
        const size_t n = size_t(bw_) * size_t(bh_);
        keep_.assign(3 * n + kSpanPadding, 0);
        mix_.assign(3 * n + kSpanPadding, 0);
        inBrush_.assign(3 * n + kSpanPadding, 0);
        before_.assign(size_t(bh_) * size_t(bw_ + 1), 0);
        runs_.clear();
        rowRuns_.assign(size_t(bh_) + 1, 0);
        for (int k = 0; k < bh_; ++k) {
            const uint8_t* r = brush_.scanLine(k);
            rowRuns_[size_t(k)] = int(runs_.size());
            for (int i = 0; i < bw_;) {
                if (r[3 * i + 2] >= kCoverLimit) {
                    ++i;
                    continue;
                }
                const int start = i;
                for (; i < bw_ && r[3 * i + 2] < kCoverLimit; ++i) {
                    const int a = r[3 * i + 2];
                    const size_t at = size_t(k) * size_t(bw_) + size_t(i);
                    // The outer ring is never painted: there the copy keeps the painting (256 / 256).
                    const bool ring = i == 0 || i == bw_ - 1 || k == 0 || k == bh_ - 1;
                    for (size_t c = 0; c < 3; ++c) {
                        keep_[3 * at + c] = uint16_t(ring ? 256 : a);
                        mix_[3 * at + c] = uint16_t(ring ? 0 : 255 - a);
                        inBrush_[3 * at + c] = 0xFF;
                    }
                }
                runs_.push_back({start, i});
            }
            int* before = before_.data() + size_t(k) * size_t(bw_ + 1);
            for (int i = 0; i < bw_; ++i) before[i + 1] = before[i] + (r[3 * i + 2] < kCoverLimit);
        }
        rowRuns_[size_t(bh_)] = int(runs_.size());
    }
    bool differs(int x, int y) const {
        if (!tracking_) return absDiff(srcRows_[size_t(y)][3 * x + 2], dstRows_[size_t(y)][3 * x + 2]) >= t_;
        const size_t at = size_t(y) * size_t(W_) + size_t(x);
        return (differ_[at >> 6] >> (at & 63)) & 1u;
    }
    // From the first search that finds nothing on, the differing pixels are kept as bits and counted.
    void startTracking() {
        tracking_ = true;
        differ_.assign((size_t(W_) * size_t(H_) + 63) / 64, 0);
        differing_ = 0;
        markDiffering(0, W_, 0, H_);
    }
    // Marks which pixels of a block of rows and columns differ from the source in red by at least t_.
    void markDiffering(int x0, int x1, int y0, int y1) {
        if (!tracking_) return;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* sp = srcRows_[size_t(y)];
            const uint8_t* dp = dstRows_[size_t(y)];
            const size_t base = size_t(y) * size_t(W_);
            for (int x = x0; x < x1; ++x) {
                const size_t at = base + size_t(x);
                const uint64_t now = absDiff(sp[3 * x + 2], dp[3 * x + 2]) >= t_;
                uint64_t& word = differ_[at >> 6];
                const uint64_t was = (word >> (at & 63)) & 1u;
                word ^= (was ^ now) << (at & 63);
                differing_ += int64_t(now) - int64_t(was);
            }
        }
    }
    // Asks for brush rows [k0, k1) of the square a stroke at (x, y) covers. A stroke's first rows are
    // asked for ahead of it, and each further row a few rows before it is summed: asking for a whole
    // large square at once would only queue behind itself.
    static constexpr int kRowsAhead = 8;
    void prefetchRows(int x, int y, int k0, int k1) const {
        const int xa = std::max(0, x - hw_), xb = std::min(W_ - 1, x - hw_ + bw_ - 1);
        const int ya = std::max(0, y - hh_ + k0), yb = std::min({H_ - 1, y - hh_ + bh_ - 1, y - hh_ + k1 - 1});
        for (int yy = ya; yy <= yb; ++yy)
            for (int o = 3 * xa; o <= 3 * xb; o += 64) {
                __builtin_prefetch(srcRows_[size_t(yy)] + o);
                __builtin_prefetch(dstRows_[size_t(yy)] + o);
            }
    }
    void prefetchSquare(int x, int y) const { prefetchRows(x, y, 0, kRowsAhead); }
    // The next stroke's first position is already decided by the generator: its pixels are asked for
    // while this stroke is worked out. The generator is left as it was.
    void prefetchNext() const {
        const uint32_t seed = toolkit::RandSeed;
        if (firstPhase_) Random(100);
        const int x = RandomInt(W_), y = RandomInt(H_);
        toolkit::SetRandSeed(seed);
        __builtin_prefetch(srcRows_[size_t(y)] + 3 * x);
        __builtin_prefetch(dstRows_[size_t(y)] + 3 * x);
        prefetchSquare(x, y);
    }
    // What a stroke would do: whether it is kept, and its colour.
    struct Verdict {
        bool keep = false;
        int r = 0, g = 0, b = 0;
    };
    // The square a stroke centred on (x, y) reads and writes, [x0, x1) x [y0, y1).
    struct Square {
        int x0, y0, x1, y1;
        bool meets(const Square& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
        bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    Square squareAt(int x, int y) const { return Square{x - hw_, y - hh_, x - hw_ + bw_, y - hh_ + bh_}; }
    // Draws a stroke position: a first pair, then up to 1001 more while the painting does not differ
    // there.
    void findPosition(int& x, int& y);
    // Works out the strokes up to the next one that changes the brush or the size, or as many as can
    // be planned, on several threads; false when not even one could be (it goes one at a time).
    int workAheadOnce(int& j, int64_t n);
    void answerDraws(uint32_t seed, int count, int stride);
    void planCells();
    void markLaid(int x, int y);
    void changeBrush();
    Verdict judge(int x, int y) const;
    // Paints a kept stroke, and keeps the differing pixels' bits up to date (either can be left out).
    void lay(int x, int y, const Verdict& v, bool paint = true, bool mark = true);
    void stroke(int x, int y) {
        prefetchSquare(x, y);
        const Verdict v = judge(x, y);
        ++windowMade_;
        if (v.keep) {
            ++windowKept_;
            lay(x, y, v);
        }
    }
    // Between brushes: where few strokes were kept, the differing pixels are kept as bits from now on.
    // The upkeep costs little then, and the searches read the bits from the cache instead of both
    // pictures from all over memory.
    void rateWindow() {
        if (windowMade_ > 0) keptShare_ = double(windowKept_) / double(windowMade_);
        windowMade_ = windowKept_ = 0;
        if (!tracking_ && keptShare_ < kTrackBelow) startTracking();
    }

    void darken(const Bitmap& edges, int P4);

    StyleContext& ctx_;
    Bitmap& src_;
    Bitmap& dst_;
    const bool pencil_;
    const int W_, H_;
    int P1_ = 0, P5_ = 0;
    int f_ = 0;
    bool firstPhase_ = false;

    Bitmap brush_, buffer_;
    // The brush pixels (red below 250) as runs [begin, end) per row, and the blend weights of each,
    // repeated for its three bytes: a painted byte becomes (painting x keep + colour x mix) shr 8.
    struct Run {
        int begin, end;
    };
    std::vector<Run> runs_;
    std::vector<int> rowRuns_;  // runs of row k: rowRuns_[k] .. rowRuns_[k + 1] - 1
    std::vector<uint16_t> keep_, mix_;
    // The same as a mask (0xFF on the bytes of brush pixels), and per row the count of brush pixels
    // before each column: a stroke is judged over the span from a row's first run to its last, which
    // for the pencil's many short runs is far quicker than run by run.
    std::vector<uint8_t> inBrush_;
    std::vector<int> before_;
    // Row tables of the source and the painting, fetched once both are final.
    std::vector<const uint8_t*> srcRows_;
    std::vector<uint8_t*> dstRows_;
    int bw_ = 0, bh_ = 0, hw_ = 0, hh_ = 0;
    // One bit per pixel: whether the painting still differs from the source there (the test the stroke
    // positions are drawn against), and how many do. The bits fit in the cache where the two pictures
    // do not, and with none set the whole search for a position is known to fail without running it.
    // Kept only once a search has failed: on a photo that is rare, and the upkeep would cost more than
    // the searches it saves.
    bool tracking_ = false;
    int t_ = 0;
    std::vector<uint64_t> differ_;
    int64_t differing_ = 0;

    // Working ahead. answers_[i] is the pair drawn after i x stride further draws, as y shl 16 + x,
    // with kDiffers set where the painting differed from the source when the run began.
    static constexpr uint32_t kDiffers = 0x80000000u;
    std::vector<uint32_t> answers_;
    // Judging reads, and laying writes back unchanged, up to this many pixels past a row's span.
    static constexpr int kSpill = 6;
    struct Planned {
        int x, y, j;
        uint32_t seed;        // the generator after the stroke's draws
        uint32_t pairs0, pairs1;  // its pairs' draws, counted from the run's start
        int level;            // laid after every planned stroke of a lower level
        bool failed;          // its search found no differing pixel
        bool checked;         // its search read a pixel a stroke planned before it may change
        Square sq, fp;        // the pixels it may change, and every pixel its judging and laying touch
        Verdict v;
    };
    std::vector<Planned> planned_;
    std::vector<int> byLevel_, levelStart_, levelNext_;
    // The planned strokes, and those laid in a run that judged every stroke at once.
    CellGrid plannedCells_, laidCells_;
    // The share of strokes kept lately: when it is high, strokes are laid level by level, else judged
    // all at once and laid in order.
    double keptShare_ = 1.0;
    int64_t windowMade_ = 0, windowKept_ = 0;
    static constexpr double kLevelsFrom = 0.25, kTrackBelow = 0.05;
    double drawsPerStroke_ = 4.0;
    int planLimit_ = 64;
};

// The generator's state after `steps` further draws, without making them: each draw is seed * a + c,
// and a run of them is again of that form.
struct GeneratorJump {
    uint32_t mul = 1, add = 0;
    explicit GeneratorJump(int steps) {
        for (int i = 0; i < steps; ++i) {
            mul *= 134775813u;
            add = add * 134775813u + 1u;
        }
    }
    uint32_t apply(uint32_t seed) const { return seed * mul + add; }
};

constexpr uint32_t kStepMul = 134775813u;

// The same for any number of draws, composed by doubling.
uint32_t jumpSeed(uint32_t seed, uint64_t steps) {
    uint32_t mul = kStepMul, add = 1u, accMul = 1u, accAdd = 0u;
    for (; steps; steps >>= 1) {
        if (steps & 1) accMul *= mul, accAdd = accAdd * mul + add;
        add = add * mul + add;
        mul *= mul;
    }
    return seed * accMul + accAdd;
}

void StampPainter::changeBrush() {
    Bitmap& brushImage = ctx_.main.BrushImage;
    if (pencil_) {
        toolkit::SmoothResize(pencilPicture(), brush_);
    } else {
        const Bitmap* custom = ctx_.panel.CheckBox5 ? ctx_.assets.find("CustomBrush") : nullptr;
        if (custom)
            brushImage.assign(*custom);
        else
            takeSheetTile(ctx_, RandomInt(kSheetTiles));
        toolkit::SmoothResize(brushImage, brush_);
    }
    const int a = RandomInt(360);
    toolkit::RotateBitmapByAngle(ctx_, brush_, buffer_, a);
    // An angle of 30 enlarges the turned picture: its centre keeps the brush's size.
    const int bw = brush_.width(), bh = brush_.height();
    const int left = (buffer_.width() - bw) >> 1, top = (buffer_.height() - bh) >> 1;
    Canvas(brush_).copyRect(Rect{0, 0, bw, bh}, buffer_, Rect{left, top, left + bw, top + bh});
    buffer_.setSize(bw, bh);
    readCover();
}

void StampPainter::findPosition(int& x, int& y) {
    // Where no pixel differs, a failed search ends on its 1001st pair, after 2000 draws passed over.
    static const GeneratorJump skipSearch(2000);
    x = RandomInt(W_), y = RandomInt(H_);
    if (tracking_ && differing_ == 0 && !differs(x, y)) {
        toolkit::SetRandSeed(skipSearch.apply(toolkit::RandSeed));
        x = RandomInt(W_);
        y = RandomInt(H_);
    } else if (!differs(x, y)) {
        // Up to 1001 further pairs, until one lands where the painting differs; else the last one.
        bool found = false;
        for (int k = 0; k < 1001 && !found; ++k) {
            x = RandomInt(W_);
            y = RandomInt(H_);
            found = differs(x, y);
        }
        if (!found && !tracking_) startTracking();
    }
}

// The pairs of the next `count` x stride draws, and whether the painting differs from the source at
// each, on several threads: the generator's state at any draw is known without making the draws.
void StampPainter::answerDraws(uint32_t seed, int count, int stride) {
    answers_.resize(size_t(count));
    const int threads = toolkit::ThreadCount();
    // With the bits, which lie in the cache, handing the answers out would cost more than they do.
    const int grain = tracking_ ? count : std::max(256, count / (4 * threads) + 1);
    toolkit::ParallelFor(0, count, grain, [&](int b, int e) {
        uint32_t sd = jumpSeed(seed, uint64_t(b) * uint64_t(stride));
        for (int i = b; i < e; ++i) {
            const uint32_t s1 = sd * kStepMul + 1u, s2 = s1 * kStepMul + 1u;
            const uint32_t x = uint32_t((uint64_t(uint32_t(W_)) * s1) >> 32);
            const uint32_t y = uint32_t((uint64_t(uint32_t(H_)) * s2) >> 32);
            answers_[size_t(i)] = y << 16 | x;
            sd = stride == 1 ? s1 : s2;
        }
        // The pixels lie all over the picture: several are asked for at once.
        constexpr int kFetch = 8;
        auto fetch = [&](uint32_t a) {
            const int x = int(a & 0x7FFFu), y = int(a >> 16);
            if (tracking_) {
                const size_t at = size_t(y) * size_t(W_) + size_t(x);
                __builtin_prefetch(&differ_[at >> 6]);
            } else {
                __builtin_prefetch(srcRows_[size_t(y)] + 3 * x + 2);
                __builtin_prefetch(dstRows_[size_t(y)] + 3 * x + 2);
            }
        };
        for (int i = b; i < std::min(e, b + kFetch); ++i) fetch(answers_[size_t(i)]);
        for (int i = b; i < e; ++i) {
            if (i + kFetch < e) fetch(answers_[size_t(i + kFetch)]);
            const uint32_t a = answers_[size_t(i)];
            if (differs(int(a & 0x7FFFu), int(a >> 16))) answers_[size_t(i)] = a | kDiffers;
        }
    });
}

// The grids' cells for the brush: a footprint meets at most two cells across and two down (more
// only where it reaches round the right edge).
void StampPainter::planCells() {
    int shift = 4;
    while ((1 << shift) < bw_ + kSpill || (1 << shift) < bh_) ++shift;
    plannedCells_.reset(W_, H_, shift);
    laidCells_.reset(W_, H_, shift);
}

// Works strokes out ahead. One thread draws the positions in order, from the answers worked out on
// all threads against the painting as it stands. Each planned stroke gets a level above every earlier
// one whose footprint meets its own, and the strokes of a level, which touch no pixel in common, are
// judged and laid at once, level after level: so every stroke sees the painting a single stroke at a
// time gives. A stroke whose search read a pixel a stroke planned before it may change comes after
// all of them, and when its level is reached its search is read again; where an answer changed, the
// run ends before it. The stroke that changes the brush or the size is left to the caller. Returns how
// many strokes were made.
int StampPainter::workAheadOnce(int& j, int64_t n) {
    const bool phase = firstPhase_;
    const int stride = phase ? 1 : 2;
    // Counts up to the next one that changes the brush or the size.
    int64_t want = std::min<int64_t>(int64_t(j / 500 + 1) * 500, n) - 1 - j;
    if (want <= 0) return 0;
    if (phase) want *= 7;  // the count grows on about one stroke in six
    want = std::min<int64_t>(want, planLimit_);
    const double draws = double(want) * drawsPerStroke_ * 1.25 + 16.0;
    const int count = int(std::min(draws, double(1 << 22))) / stride + 1;

    const uint32_t seed0 = toolkit::RandSeed;
    answerDraws(seed0, count, stride);
    planCells();
    planned_.clear();

    uint32_t seed = seed0, at = 0;  // the generator after the planned strokes, and the draws they made
    int jj = j;
    bool short_ = false;
    int floor = 0, top = -1;  // the lowest level a stroke may take now, and the highest taken
    auto covered = [&](int px, int py) {
        return plannedCells_.any(px, py, [&](int d) { return planned_[size_t(d)].sq.holds(px, py); });
    };
    while (int64_t(planned_.size()) < want && !ctx_.flags.AbortRequested) {
        uint32_t sd = seed, o = at;
        int jn = jj;
        if (phase) {
            sd = sd * kStepMul + 1u, ++o;
            if (uint32_t((uint64_t(100) * sd) >> 32) <= 15) ++jn;
        } else {
            ++jn;
        }
        if (jn >= n || jn % 500 == 0) break;
        Planned p{};
        p.pairs0 = o;
        bool found = false, stop = false;
        for (int k = 0; k < 1002; ++k) {
            const uint32_t i = o / uint32_t(stride);
            if (i >= uint32_t(count)) {
                stop = short_ = true;
                break;
            }
            const uint32_t a = answers_[i];
            p.x = int(a & 0x7FFFu), p.y = int((a >> 16) & 0x7FFFu);
            if (!p.checked && covered(p.x, p.y)) p.checked = true;
            o += 2;
            sd = sd * kStepMul + 1u;
            sd = sd * kStepMul + 1u;
            if (a & kDiffers) {
                found = true;
                break;
            }
        }
        if (stop) break;
        p.pairs1 = o;
        p.failed = !found;
        p.j = jn, p.seed = sd;
        if (p.checked) floor = top + 1;
        p.level = floor;
        const Square q = squareAt(p.x, p.y);
        p.sq = Square{std::max(0, q.x0), std::max(0, q.y0), std::min(W_, q.x1), std::min(H_, q.y1)};
        // Past the right edge the spill lands at the start of the next row.
        p.fp = p.sq.x1 + kSpill <= W_ ? Square{p.sq.x0, p.sq.y0, p.sq.x1 + kSpill, p.sq.y1}
                                      : Square{0, p.sq.y0, W_, std::min(H_, p.sq.y1 + 1)};
        plannedCells_.visit(p.fp.x0, p.fp.y0, p.fp.x1, p.fp.y1, [&](int e) {
            const Planned& d = planned_[size_t(e)];
            if (d.fp.meets(p.fp)) p.level = std::max(p.level, d.level + 1);
        });
        plannedCells_.add(int(planned_.size()), p.fp.x0, p.fp.y0, p.fp.x1, p.fp.y1);
        top = std::max(top, p.level);
        planned_.push_back(p);
        seed = sd, at = o, jj = jn;
    }
    int planned = int(planned_.size());
    if (planned == 0) {
        // Not even one: the next stroke ends the run, or its search is longer than the answers; the
        // caller makes it one at a time.
        if (short_) drawsPerStroke_ *= 2;
        return 0;
    }
    drawsPerStroke_ = (drawsPerStroke_ + double(at) / planned) / 2;

    const int threads = toolkit::ThreadCount();
    int made = planned;  // strokes before the first whose search went another way
    int kept = 0;
    // Whether the search of a planned stroke reads the same answers now.
    auto searchHolds = [&](const Planned& p) {
        for (uint32_t o = p.pairs0; o < p.pairs1; o += 2) {
            const uint32_t ans = answers_[o / uint32_t(stride)];
            if (differs(int(ans & 0x7FFFu), int((ans >> 16) & 0x7FFFu)) != ((ans & kDiffers) != 0)) return false;
        }
        return true;
    };
    if (keptShare_ < kLevelsFrom) {
        // Most strokes are dropped: all are judged at once against the painting as it stands, then
        // taken in order. One whose square meets a stroke laid before it in this run is judged again.
        toolkit::ParallelFor(0, planned, std::max(1, planned / (4 * threads)), [&](int b0, int e0) {
            prefetchSquare(planned_[size_t(b0)].x, planned_[size_t(b0)].y);
            for (int i = b0; i < e0; ++i) {
                if (i + 1 < e0) prefetchSquare(planned_[size_t(i) + 1].x, planned_[size_t(i) + 1].y);
                planned_[size_t(i)].v = judge(planned_[size_t(i)].x, planned_[size_t(i)].y);
            }
        });
        for (int i = 0; i < planned; ++i) {
            Planned& p = planned_[size_t(i)];
            if (kept > 0) {
                if (p.checked && !searchHolds(p)) {
                    made = i;
                    break;
                }
                bool met = false;
                laidCells_.visit(p.sq.x0, p.sq.y0, p.sq.x1, p.sq.y1,
                                 [&](int d) { met = met || planned_[size_t(d)].sq.meets(p.sq); });
                if (met) p.v = judge(p.x, p.y);
            }
            if (p.v.keep) {
                lay(p.x, p.y, p.v);
                laidCells_.add(i, p.sq.x0, p.sq.y0, p.sq.x1, p.sq.y1);
                ++kept;
            }
        }
    } else {
        const int levels = top + 1;
        levelStart_.assign(size_t(levels) + 1, 0);
        for (const Planned& p : planned_) ++levelStart_[size_t(p.level) + 1];
        for (int l = 0; l < levels; ++l) levelStart_[size_t(l) + 1] += levelStart_[size_t(l)];
        byLevel_.resize(size_t(planned));
        levelNext_.assign(levelStart_.begin(), levelStart_.end() - 1);
        for (int i = 0; i < planned; ++i) byLevel_[size_t(levelNext_[size_t(planned_[size_t(i)].level)]++)] = i;
        for (int l = 0; l < levels; ++l) {
            const int a = levelStart_[size_t(l)], b = levelStart_[size_t(l) + 1];
            // A checked stroke is the first of its level in planning order, and every later stroke is
            // at its level or above.
            const Planned& first = planned_[size_t(byLevel_[size_t(a)])];
            if (first.checked && !searchHolds(first)) {
                made = byLevel_[size_t(a)];
                break;
            }
            auto body = [&](int b0, int e0) {
                for (int i = b0; i < e0; ++i) {
                    Planned& p = planned_[size_t(byLevel_[size_t(i)])];
                    if (i + 1 < e0) {
                        const Planned& nx = planned_[size_t(byLevel_[size_t(i) + 1])];
                        prefetchSquare(nx.x, nx.y);
                    }
                    p.v = judge(p.x, p.y);
                    if (p.v.keep) lay(p.x, p.y, p.v, true, false);
                }
            };
            prefetchSquare(first.x, first.y);
            if (b - a == 1)
                body(a, b);
            else
                toolkit::ParallelFor(a, b, std::max(1, (b - a) / (4 * threads)), body);
            for (int i = a; i < b; ++i) {
                const Planned& p = planned_[size_t(byLevel_[size_t(i)])];
                if (p.v.keep) {
                    ++kept;
                    if (tracking_) lay(p.x, p.y, p.v, false, true);
                }
            }
        }
    }
    windowMade_ += made;
    windowKept_ += kept;
    planLimit_ = made < planned ? std::max(8, 2 * made) : std::min(4096, 2 * planLimit_);
    const Planned& last = planned_[size_t(made) - 1];
    j = last.j;
    toolkit::SetRandSeed(last.seed);
    bool failed = false;
    for (int i = 0; i < made; ++i) failed |= planned_[size_t(i)].failed;
    if (failed && !tracking_) startTracking();
    return made;
}

// One stroke centred on (x, y): its colour is the source's mean under the brush; it is blended into a
// copy of the painting under it and kept only when that copy is closer to the source than the painting.
// The copy is never made: the blend is computed where it is compared, and written (lay) only when kept.
StampPainter::Verdict StampPainter::judge(int x, int y) const {
    const int W = W_, H = H_, bw = bw_, bh = bh_;
    const int X0 = x - hw_, Y0 = y - hh_;

    // Brush pixels whose targets lie strictly inside the picture.
    const int i0 = std::max(0, 1 - X0), i1 = std::min(bw - 1, W - 2 - X0) + 1;
    const int k0 = std::max(0, 1 - Y0), k1 = std::min(bh - 1, H - 2 - Y0);

    RunSums sums;
    int64_t m = 0;
    for (int k = k0; k <= k1; ++k) {
        prefetchRows(x, y, k + kRowsAhead, k + kRowsAhead + 1);
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, i0), e = std::min(runs_[size_t(r1 - 1)].end, i1);
        if (b >= e) continue;
        const int* before = before_.data() + size_t(k) * size_t(bw + 1);
        m += before[e] - before[b];
        const int o = 3 * (X0 + b);
        sums.add(srcRows_[size_t(Y0 + k)] + o, dstRows_[size_t(Y0 + k)] + o,
                 inBrush_.data() + (size_t(k) * size_t(bw) + size_t(b)) * 3, 3 * (e - b));
    }
    int64_t sumB = 0, sumG = 0, sumR = 0, oldError = 0;
    sums.total(sumB, sumG, sumR, oldError);
    Verdict v;
    if (m > 0) v.r = int(sumR / m), v.g = int(sumG / m), v.b = int(sumB / m);

    int64_t E0 = pencil_ ? 0 : (firstPhase_ ? 300000 : int64_t(P5_ - 255) * hw_);
    E0 += oldError;
    if (E0 < 0) E0 = 0;
    const int64_t L = (E0 >> 10) * f_;

    const BlendColour colour(v.b, v.g, v.r);
    int64_t newError = 0;
    for (int k = k0; k <= k1 && newError <= L; ++k) {
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, i0), e = std::min(runs_[size_t(r1 - 1)].end, i1);
        if (b >= e) continue;
        const int o = 3 * (X0 + b);
        const size_t w = (size_t(k) * size_t(bw) + size_t(b)) * 3;
        newError += colour.error(srcRows_[size_t(Y0 + k)] + o, dstRows_[size_t(Y0 + k)] + o, keep_.data() + w,
                                 mix_.data() + w, inBrush_.data() + w, 3 * (e - b));
    }
    v.keep = newError < L;
    return v;
}

// Accepted: the blended copy replaces the painting wherever it lies on the picture.
void StampPainter::lay(int x, int y, const Verdict& v, bool paint, bool mark) {
    const int W = W_, H = H_, bw = bw_, bh = bh_;
    const int X0 = x - hw_, Y0 = y - hh_;
    const int pi0 = std::max(0, -X0), pi1 = std::min(bw - 1, W - 1 - X0) + 1;
    const int pk0 = std::max(0, -Y0), pk1 = std::min(bh - 1, H - 1 - Y0);
    const BlendColour colour(v.b, v.g, v.r);
    for (int k = pk0; k <= pk1; ++k) {
        const int r0 = rowRuns_[size_t(k)], r1 = rowRuns_[size_t(k) + 1];
        if (r0 == r1) continue;
        const int b = std::max(runs_[size_t(r0)].begin, pi0), e = std::min(runs_[size_t(r1 - 1)].end, pi1);
        if (b >= e) continue;
        const size_t w = (size_t(k) * size_t(bw) + size_t(b)) * 3;
        if (paint)
            colour.paint(dstRows_[size_t(Y0 + k)] + 3 * (X0 + b), keep_.data() + w, mix_.data() + w,
                         inBrush_.data() + w, 3 * (e - b));
        if (mark) markDiffering(X0 + b, X0 + e, Y0 + k, Y0 + k + 1);
    }
}

// Darkens the painting where it still differs from the source and along the edges; the last column
// and row keep their values.
void StampPainter::darken(const Bitmap& edges, int P4) {
    if (H_ < 2 || W_ < 2) return;
    const toolkit::WritableRows dst(dst_);
    const toolkit::ReadRows src(src_), edge(edges);
    toolkit::ParallelFor(0, H_ - 1, toolkit::RowGrain(H_ - 1, W_), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* dp = dst[y];
            const uint8_t* sp = src[y];
            const uint8_t* ep = edge[y];
            for (int x = 0; x <= W_ - 2; ++x) {
                const int o = 3 * x;
                int d = 0;
                for (int c = 0; c < 3; ++c) d += (absDiff(dp[o + c], sp[o + c]) + 2 * (255 - ep[o + c])) / 3;
                d /= 3;
                const int shade = d * P4 / 300;
                for (int c = 0; c < 3; ++c) dp[o + c] = toolkit::clampByte(dp[o + c] - shade);
            }
        }
    });
}

void StampPainter::run(int P1, int P2, int P3, int P4, int P5) {
    toolkit::MainState& main = ctx_.main;
    toolkit::PanelState& panel = ctx_.panel;
    const bool frame = main.DrawingFrame;
    const bool preview = panel.Visible;
    toolkit::checkLimits(W_, H_, pencil_ ? toolkit::kRowTable : toolkit::kRowTableLarge);

    if (!pencil_) ReportProgress(ctx_, 0, 10, 1, 2);
    toolkit::EnhanceLocalContrast(ctx_, src_, 10);

    int s0 = 0;
    int64_t B = 0;
    t_ = (255 - P5) / 10;
    P5_ = P5;
    if (pencil_) {
        f_ = P5 * 150 / 100 + 640;
        s0 = P2 + 6;
        if (panel.position(toolkit::TrackBar1) >= panel.position(toolkit::TrackBar2))
            MoveSliderForThisRun(ctx_, toolkit::TrackBar1, panel.position(toolkit::TrackBar2));
        P1 = loopP1();
        B = StrokeBudget(dst_.width(), dst_.height(), P1, P2, P3, 2, 5000000000LL, 1);
    } else {
        firstPhase_ = panel.StyleIndex == 15;
        toolkit::SetRandSeed(1969);
        f_ = 2 * P5 + 514;
        s0 = panel.CheckBox6 ? P2 * 194 / 100 + 5 : P2 + 6;
        if (P1 > P2) P1 = P2;
        B = StrokeBudget(dst_.width(), dst_.height(), P1, P2, P3, 4, 700000000LL,
                         panel.Label7Caption() == QStringLiteral("MAX") ? 3 : 1);
    }
    P1_ = P1;
    int s = s0;
    int64_t n = B / (int64_t(s) * s);

    dst_.setPixelFormat(PixelFormat::pf24bit);
    src_.setPixelFormat(PixelFormat::pf24bit);
    const Rgb background = pencil_ || panel.StyleIndex == 15 ? panel.ColorDialog1Color : panel.FrameFillColor;
    dst_.setBrushColor(background);
    dst_.setSize(W_, H_);
    dst_.fill(background);

    Bitmap edges(W_, H_);
    if (pencil_ || !frame) toolkit::DrawSobelStrokes(ctx_, src_, edges, 4, 180, 20);

    WorkPlane srcPlane(W_, H_), dstPlane(W_, H_);
    srcPlane.load(src_);
    dstPlane.load(dst_);
    srcRows_.resize(size_t(H_));
    dstRows_.resize(size_t(H_));
    for (int y = 0; y < H_; ++y) {
        srcRows_[size_t(y)] = srcPlane.row(y);
        dstRows_[size_t(y)] = dstPlane.row(y);
    }

    tracking_ = false;
    differ_.clear();
    differing_ = 0;

    sizeStamp(s);
    if (pencil_) {
        Canvas(brush_).stretchDraw(Rect{0, 0, s, s}, pencilPicture());
    } else {
        takeSheetTile(ctx_, 0);
        Canvas(brush_).stretchDraw(Rect{0, 0, s, s}, main.BrushImage);
    }
    readCover();
    toolkit::CanvasState& pen = panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 200, pen.pen.color = kPreviewPen;

    int j = pencil_ ? 0 : 1;
    const int pumpEvery = pencil_ ? 10000 : 2000;
    auto countStroke = [&] {
        if (firstPhase_) {
            if (Random(100) <= 15) ++j;
        } else {
            ++j;
        }
    };
    const int threads = toolkit::ThreadCount();
    const bool threaded = threads > 1;
    // Whether strokes are worked out ahead is decided between brush changes by the time a stroke took
    // each way at this size, so a busy machine, where handing work out can cost more than it saves,
    // paints one stroke at a time. The painting is the same either way.
    using Clock = std::chrono::steady_clock;
    bool workAhead = threaded && g_aheadMode.load() == AheadMode::Always;
    std::array<double, 2> perStroke{0.0, 0.0};  // nanoseconds, one stroke at a time and ahead; 0 unknown
    int ratedSize = s, windows = 0;
    int64_t windowStrokes = 0;
    Clock::time_point windowStart = Clock::now();
    auto chooseWay = [&] {
        const Clock::time_point now = Clock::now();
        if (s != ratedSize) {
            perStroke = {0.0, 0.0};
            ratedSize = s;
        } else if (windowStrokes > 0) {
            const double t = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - windowStart).count()) /
                             double(windowStrokes);
            double& rate = perStroke[workAhead ? 1 : 0];
            rate = rate == 0.0 ? t : (rate + t) / 2;
        }
        windowStart = now;
        windowStrokes = 0;
        ++windows;
        const AheadMode mode = g_aheadMode.load();
        if (!threaded || mode == AheadMode::Never)
            workAhead = false;
        else if (mode == AheadMode::Always)
            workAhead = true;
        else if (perStroke[0] == 0.0)
            workAhead = false;
        else if (perStroke[1] == 0.0)
            workAhead = true;
        else  // the clearly faster way, and now and then the other one again
            workAhead = (perStroke[1] * 1.1 < perStroke[0]) != (windows % 16 == 0);
    };
    // A picture without pixels has nowhere to lay a stroke.
    const bool paintable = W_ > 0 && H_ > 0;
    while (paintable && s >= loopP1() + 5) {
        if (workAhead && !(tracking_ && differing_ == 0)) {
            // The stroke that ends a run ahead, or one that could not be planned, goes one at a time.
            if (const int done = workAheadOnce(j, n)) {
                windowStrokes += done;
                continue;
            }
        }
        countStroke();
        if (ctx_.flags.AbortRequested) {
            dstPlane.store(dst_);
            ReportProgress(ctx_, 101, 100, 1, 1);
            if (pencil_) main.Busy = false;
            return;
        }
        int x = 0, y = 0;
        findPosition(x, y);
        if (j >= n) {
            firstPhase_ = false;
            s = s * 90 / 100;
            n = B / (int64_t(s) * s);
            sizeStamp(s);
            readCover();
            j = 0;
        }
        if (j % 500 == 0) {
            firstPhase_ = false;
            changeBrush();
            rateWindow();
            chooseWay();
            ctx_.processMessages();
            if (!panel.Visible && (pencil_ || !main.DrawingFrame)) ReportProgress(ctx_, s0 - s, s0 - loopP1(), 2, 2);
        }
        prefetchNext();
        stroke(x, y);
        ++windowStrokes;
        if (j % pumpEvery == 0) {
            ctx_.processMessages();
            if (preview && j % 25000 == 0) {
                dstPlane.store(dst_);
                toolkit::ShowPreviewProgress(ctx_, dst_, -1);
                pen.penX = 0, pen.penY = 198;
                pen.penX = 0, pen.penY = 199;
            }
        }
    }

    dstPlane.store(dst_);
    // The finishing steps work on the bitmaps: the planes go before they run, to keep the peak lower.
    srcRows_.clear();
    dstRows_.clear();
    srcPlane.release();
    dstPlane.release();
    differ_ = std::vector<uint64_t>();
    ReportProgress(ctx_, s0, s0, 2, 2);
    brush_ = Bitmap();
    buffer_ = Bitmap();
    darken(edges, pencil_ ? panel.position(toolkit::TrackBar3) : P4);
    if (pencil_) {
        toolkit::AdjustSaturation(ctx_, dst_, 10);
        toolkit::EnhanceLocalContrast(ctx_, dst_, 10);
    }
    main.Busy = false;
}

}  // namespace

void PaintStampStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, StampKind kind, int P1, int P2,
                       int P3, int P4, int P5) {
    if (kind == StampKind::BrushSheet && ctx.panel.Visible && ctx.main.DrawingFrame) return;
    StampPainter(ctx, Source, Destination, kind).run(P1, P2, P3, P4, P5);
}

void SetStrokesAhead(AheadMode mode) { g_aheadMode = mode; }

void MoveSliderForThisRun(StyleContext& ctx, toolkit::Slider slider, int position) {
    toolkit::SetSliderPositionQuiet(ctx.panel, slider, position);
    const int style = ctx.panel.StyleIndex;
    if (style >= 0 && style < toolkit::kParamTable)
        ctx.panel.ParamValues[size_t(style)][size_t(slider)] = ctx.panel.position(slider);
}

void SizeResultAsSource(StyleContext& ctx) {
    toolkit::MainState& main = ctx.main;
    main.Image2.assign(main.Image1);
    main.Image2.setPixelFormat(PixelFormat::pf24bit);
    main.SourceWidth = main.Image1.width();
    main.SourceHeight = main.Image1.height();
    main.ResultWidth = main.SourceWidth;
    main.ResultHeight = main.SourceHeight;
    ctx.views.refreshResult();
    ctx.processMessages();
}

}  // namespace detail

void PaintRandomStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                        int P5) {
    detail::PaintStampStrokes(ctx, Source, Destination, detail::StampKind::BrushSheet, P1, P2, P3, P4, P5);
}

namespace {

void previewRandomStrokes(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap A = crop, B = crop;
    A.setPixelFormat(PixelFormat::pf24bit);
    B.setPixelFormat(PixelFormat::pf24bit);
    const int p2 = ctx.P(2);
    PaintRandomStrokes(ctx, A, B, std::min(ctx.P(1), p2), p2, ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, B, dst);
}

void retouchRandomStrokes(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintRandomStrokes(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    patch.assign(dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessRandomStrokes(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    detail::SizeResultAsSource(ctx);
    // Lowering the minimum size to the maximum must not stop the run it is made for.
    if (ctx.P(2) < ctx.P(1)) detail::MoveSliderForThisRun(ctx, toolkit::TrackBar1, ctx.P(2));
    // The procedure raises its source's contrast: it works on a copy, so the user's picture is kept.
    Bitmap source = SourceCopy(ctx);
    PaintRandomStrokes(ctx, source, ctx.main.Image2, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    EndRun(ctx, host, &ctx.main.Image2);
}

void FillRandomStrokesRows(StyleRow& row) {
    if (row.index != 15) return;
    row.fullRun = ProcessRandomStrokes;
    row.preview = previewRandomStrokes;
    row.retouch = retouchRandomStrokes;
    row.painter = PaintRandomStrokes;
}

}  // namespace styles
