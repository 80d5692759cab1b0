#include "styles/painting/region_growing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ARTEMOR_REGION_AVX2 1
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/large_pages.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/vector_level.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::ReportProgress;
using toolkit::Rect;
using toolkit::Rgb;
using toolkit::TextureTable;

namespace {

// Boxes of at least this many pixels are scanned on the pool.
constexpr int64_t kPoolArea = 1 << 16;

// Rings from this one on are judged on the pool; the marks of a
// growth with at least this many words of accepted pixels are written on the pool.
constexpr int kBatchFrom = 64;
constexpr int64_t kPoolWords = 2048;

// The painters' grain repeats every 1023 columns and 767 rows.
constexpr int kGrainColumns = 1023, kGrainRows = 767;

// The connected region of the current seed, after the flood fill.
constexpr Rgb kMarkColour{255, 127, 0};

inline bool isWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
inline bool isMark(const uint8_t* p) { return p[0] == kMarkColour.b && p[1] == kMarkColour.g && p[2] == kMarkColour.r; }

inline uint8_t clamp254(int v) { return uint8_t(v < 0 ? 0 : (v > 254 ? 254 : v)); }

// v + ((M - T) x 2 x P5) div 255: the paper grain of a colour value at one texture cell.
inline int grain(int v, int mean, int cell, int strength) { return v + ((mean - cell) * 2 * strength) / 255; }

std::vector<uint8_t*> rowTable(Bitmap& b) {
    std::vector<uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

std::vector<const uint8_t*> rowTable(const Bitmap& b) {
    std::vector<const uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

using toolkit::SeedJump;

// Part of a region's pixels, a run of whole columns: their sums and what the bounds need of them.
struct Part {
    int64_t sumR = 0, sumG = 0, sumB = 0, count = 0;
    int firstX = 0, lastX = 0, firstY = 0, minY = 0;
    int notLowest = -1;  // highest row among the pixels that did not lower the part's own minimum
};

// body(first, last) in chunks on the pool when `big`, else in one go on this thread.
template <class Body>
void forRange(bool big, int first, int last, int grain, const Body& body) {
    if (!big) {
        if (first < last) body(first, last);
        return;
    }
    toolkit::ParallelFor(first, last, grain, body);
}

// Which destination pixels are still white, one bit a pixel, row by row and column by column, for the
// ring growth to step over painted pixels many at a time without reading them.
class WhiteBits {
public:
    WhiteBits(int length, int lines) : words_(size_t(length + 63) / 64), bits_(words_ * size_t(lines), ~uint64_t(0)) {}

    void clear(int line, int i) { bits_[size_t(line) * words_ + size_t(i >> 6)] &= ~(uint64_t(1) << (i & 63)); }
    // Clears the bits a..b of one line (a <= b).
    void clearRun(int line, int a, int b) {
        uint64_t* const w = bits_.data() + size_t(line) * words_;
        for (int k = a >> 6; k <= b >> 6; ++k) {
            uint64_t run = ~uint64_t(0);
            if (k == a >> 6) run &= ~uint64_t(0) << (a & 63);
            if (k == b >> 6) run &= ~uint64_t(0) >> (63 - (b & 63));
            w[k] &= ~run;
        }
    }
    // Clears bit i of the lines a..b.
    void clearAcross(int a, int b, int i) {
        uint64_t* w = bits_.data() + size_t(a) * words_ + size_t(i >> 6);
        const uint64_t keep = ~(uint64_t(1) << (i & 63));
        for (int l = a; l <= b; ++l, w += words_) *w &= keep;
    }
    const uint64_t* line(int l) const { return bits_.data() + size_t(l) * words_; }
    uint64_t& word(int l, int k) { return bits_[size_t(l) * words_ + size_t(k)]; }

    // body(i) for the white pixels i = a..b of one line, in increasing order.
    template <class Body>
    void forEach(int line, int a, int b, const Body& body) const {
        const uint64_t* w = bits_.data() + size_t(line) * words_;
        for (int i = a & ~63; i <= b; i += 64) {
            uint64_t word = w[i >> 6];
            if (i < a) word &= ~uint64_t(0) << (a - i);
            if (b - i < 63) word &= ~uint64_t(0) >> (63 - (b - i));
            while (word) {
                const int bit = __builtin_ctzll(word);
                word &= word - 1;
                body(i + bit);
            }
        }
    }

private:
    size_t words_;
    std::vector<uint64_t> bits_;
};

// A picture's colours line by line (rows, or columns), each line in blocks of 64 pixels: a block holds
// its pixels' blue, green and red bytes one colour after another, three cache lines that belong to one
// word of white bits.
class LineBlocks {
public:
    LineBlocks(int length, int lines) : stride_(size_t(length + 63) / 64 * 192), data_(stride_ * size_t(lines)) {}

    uint8_t* line(int l) { return data_.data() + size_t(l) * stride_; }
    const uint8_t* line(int l) const { return data_.data() + size_t(l) * stride_; }
    static size_t at(int i) { return size_t(192) * size_t(i >> 6) + size_t(i & 63); }

private:
    size_t stride_;
    toolkit::LargePageBuffer data_;  // the rings read new lines all the time
};

// One side of a ring: the white pixels a..b of one line of the white bits, their colours in that line
// of blocks. A white pixel whose colour differs from the seed's by less
// than `tol` is accepted and lengthens the run; any other white pixel ends it; painted pixels leave it
// as it is. Sixty-four pixels are judged at a time: a word of accepted bits against a word of white ones.
struct SideScan {
    const uint64_t* white;
    const uint8_t* blocks;  // the line's colours, see LineBlocks
    int a, b;
    int Sb, Sg, Sr;
    int64_t tol;
};

// The accepted pixels among the white ones `w` of the word at i, one at a time.
inline uint64_t acceptedOneByOne(const SideScan& j, int i, uint64_t w) {
    uint64_t accepted = 0;
    for (uint64_t rest = w; rest;) {
        const int bit = __builtin_ctzll(rest);
        rest &= rest - 1;
        const int k = i + bit;
        const uint8_t* c = j.blocks + 192 * (k >> 6) + (k & 63);
        const int diff = std::abs(c[128] - j.Sr) + std::abs(c[64] - j.Sg) + std::abs(c[0] - j.Sb);
        if (diff < j.tol) accepted |= uint64_t(1) << bit;
    }
    return accepted;
}

// The runs of one word: `accepted` within `white`, in increasing bit order, continuing `run`.
template <class OnAccepted>
[[gnu::always_inline]] inline void runsOfWord(int i, uint64_t white, uint64_t accepted, int& run, int& longest,
                                              const OnAccepted& onAccepted) {
    uint64_t ends = white & ~accepted;  // white pixels that end a run
    if (accepted) {
        onAccepted(i, accepted);
        while (accepted) {
            const uint64_t low = accepted & (~accepted + 1);
            if (ends & (low - 1)) run = 0;
            ends &= ~(low - 1);
            if (ends) {
                const uint64_t below = (ends & (~ends + 1)) - 1;
                run += __builtin_popcountll(accepted & below);
                accepted &= ~below;
            } else {
                run += __builtin_popcountll(accepted);
                accepted = 0;
            }
            longest = std::max(longest, run);
        }
    }
    if (ends) run = 0;
}

// The white pixels of the word at i that are to be judged, a..b only.
inline uint64_t whiteWord(const SideScan& j, int i) {
    uint64_t w = j.white[i >> 6];
    if (i < j.a) w &= ~uint64_t(0) << (j.a - i);
    if (j.b - i < 63) w &= ~uint64_t(0) >> (63 - (j.b - i));
    return w;
}

// Every tolerance past the largest difference (765) accepts all white pixels, one of at most 0 none.
inline bool judgedByTolerance(const SideScan& j, uint64_t w, uint64_t& accepted) {
    if (j.tol > 765) return accepted = w, true;
    if (j.tol <= 0) return accepted = 0, true;
    return false;
}

template <class OnAccepted>
void scanSidePlain(const SideScan& side, int& runOut, int& longestOut, const OnAccepted& onAccepted) {
    // Copies the marks' byte stores cannot touch, so they stay in registers.
    const SideScan j = side;
    int run = runOut, longest = longestOut;
    for (int i = j.a & ~63; i <= j.b; i += 64) {
        const uint64_t w = whiteWord(j, i);
        if (!w) continue;
        uint64_t accepted;
        if (!judgedByTolerance(j, w, accepted)) accepted = acceptedOneByOne(j, i, w);
        runsOfWord(i, w, accepted, run, longest, onAccepted);
    }
    runOut = run, longestOut = longest;
}

#ifdef ARTEMOR_REGION_AVX2
__attribute__((target("avx2"), always_inline)) inline __m256i dist(__m256i v, __m256i s) {
    return _mm256_or_si256(_mm256_subs_epu8(v, s), _mm256_subs_epu8(s, v));
}

// 32 bytes a step: the three absolute differences added with saturation at 255, which keeps every
// comparison with a `tol` of at most 255 exact. Larger tolerances are judged one by one.
struct JudgeAvx2 {
    __attribute__((target("avx2"), always_inline)) uint64_t operator()(const SideScan& j, int i, uint64_t w) const {
        if (j.tol > 255) return acceptedOneByOne(j, i, w);
        const __m256i sb = _mm256_set1_epi8(char(j.Sb)), sg = _mm256_set1_epi8(char(j.Sg)),
                      sr = _mm256_set1_epi8(char(j.Sr)), limit = _mm256_set1_epi8(char(j.tol - 1));
        uint64_t accepted = 0;
        for (int h = 0; h < 2; ++h) {
            if (!uint32_t(w >> (32 * h))) continue;
            const uint8_t* c = j.blocks + 3 * i + 32 * h;
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
            const __m256i vg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 64));
            const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 128));
            const __m256i sum = _mm256_adds_epu8(_mm256_adds_epu8(dist(vr, sr), dist(vg, sg)), dist(vb, sb));
            const __m256i ok = _mm256_cmpeq_epi8(_mm256_min_epu8(sum, limit), sum);
            accepted |= uint64_t(uint32_t(_mm256_movemask_epi8(ok))) << (32 * h);
        }
        return accepted;
    }
};

template <class OnAccepted>
__attribute__((target("avx2,popcnt,bmi"))) void scanSideAvx2(const SideScan& side, int& runOut, int& longestOut,
                                                           const OnAccepted& onAccepted) {
    const SideScan j = side;
    int run = runOut, longest = longestOut;
    const JudgeAvx2 judge;
    for (int i = j.a & ~63; i <= j.b; i += 64) {
        const uint64_t w = whiteWord(j, i);
        if (!w) continue;
        uint64_t accepted;
        if (!judgedByTolerance(j, w, accepted)) accepted = judge(j, i, w) & w;
        runsOfWord(i, w, accepted, run, longest, onAccepted);
    }
    runOut = run, longestOut = longest;
}
#endif

// Turns 64 words of 64 bits about their diagonal: bit j of word r becomes bit r of word j.
inline void transpose64(uint64_t a[64]) {
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j)
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k | j] ^= t;
            a[k] ^= t << j;
        }
}

// The bits a..b of a word at 64 k (any of them may lie outside it).
inline uint64_t bitsWithin(int k, int a, int b) {
    const int lo = std::max(a - 64 * k, 0), hi = std::min(b - 64 * k, 63);
    if (lo > hi) return 0;
    return (~uint64_t(0) << lo) & (~uint64_t(0) >> (63 - hi));
}

// x + y of two numbers held bit-sliced (bit i of each word in planes 0..n-1), into n + 1 planes.
inline void addSliced(const uint64_t* x, const uint64_t* y, int n, uint64_t* out) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t h = x[i] ^ y[i];
        out[i] = h ^ carry;
        carry = (x[i] & y[i]) | (carry & h);
    }
    out[n] = carry;
}

// Bands of rows that gather and paint a region's runs apart: a multiple of 64 rows, so that each
// word of the columns' white bits belongs to one band. Regions of at least kPoolPixels go on the pool.
constexpr int kBandRows = 64;
constexpr int64_t kPoolPixels = 1 << 12;

// What one band of rows gathered of a region.
struct BandStats {
    int64_t sumR, sumG, sumB;
    int x0, x1;  // the columns its runs cover
    int painted;
    // Its pixels, those in column x0, its lowest and highest row, its pixels in the highest and the
    // leftmost of them.
    int64_t pixels;
    int atX0, y0, y1, atY1, xAtY1;
};

// Accepted pixels of one ring side: the bits of the word at i of a row (line >= 0) or of the
// column ~line (line < 0).
struct MarkedWord {
    int line, i;
    uint64_t bits;
};

// One row run of a flood fill: row y, columns x0..x1.
struct Span {
    int y, x0, x1;
};

// Pixels lx..rx of a row take colour `to`.
inline void paintRun(uint8_t* row, int lx, int rx, Rgb to) {
    for (int i = lx; i <= rx; ++i) {
        row[3 * i] = to.b;
        row[3 * i + 1] = to.g;
        row[3 * i + 2] = to.r;
    }
}

// The area of colour `from` 4-connected to (x, y) takes colour `to` (which differs from `from`); its
// runs are kept in `spans`. The same pixels as the canvas's surface fill.
void fillSpans(const std::vector<uint8_t*>& rows, int W, int H, int x, int y, Rgb from, Rgb to,
               std::vector<Span>& spans, std::vector<toolkit::Point>& stack) {
    spans.clear();
    auto inside = [&](int px, int py) {
        const uint8_t* p = rows[size_t(py)] + 3 * px;
        return p[0] == from.b && p[1] == from.g && p[2] == from.r;
    };
    if (!inside(x, y)) return;
    stack.assign(1, toolkit::Point{x, y});
    while (!stack.empty()) {
        const toolkit::Point p = stack.back();
        stack.pop_back();
        if (!inside(p.x, p.y)) continue;
        int lx = p.x, rx = p.x;
        while (lx > 0 && inside(lx - 1, p.y)) --lx;
        while (rx + 1 < W && inside(rx + 1, p.y)) ++rx;
        paintRun(rows[size_t(p.y)], lx, rx, to);
        spans.push_back(Span{p.y, lx, rx});
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= H) continue;
            bool inRun = false;
            for (int i = lx; i <= rx; ++i) {
                const bool ok = inside(i, ny);
                if (ok && !inRun) stack.push_back(toolkit::Point{i, ny});
                inRun = ok;
            }
        }
    }
}

// The same area as fillSpans, when the pixels of colour `from` are exactly the set bits of `plane`
// (rows of `rowWords` words, bits past the last column clear): the bits of the area are cleared, its
// pixels take colour `to` when `paint` is set, and its runs are kept in `spans` (in another order).
void fillBitSpans(uint64_t* plane, size_t rowWords, const std::vector<uint8_t*>& rows, int W, int H, int x, int y,
                  Rgb to, bool paint, std::vector<Span>& spans, std::vector<toolkit::Point>& stack) {
    spans.clear();
    auto bit = [&](int px, int py) { return (plane[size_t(py) * rowWords + size_t(px >> 6)] >> (px & 63)) & 1; };
    if (!bit(x, y)) return;
    stack.assign(1, toolkit::Point{x, y});
    while (!stack.empty()) {
        const toolkit::Point p = stack.back();
        stack.pop_back();
        if (!bit(p.x, p.y)) continue;
        uint64_t* const line = plane + size_t(p.y) * rowWords;
        // The nearest clear bits left and right of p.x end the run.
        int lx = 0;
        for (int w = p.x >> 6; w >= 0; --w) {
            uint64_t gaps = ~line[w];
            if (w == p.x >> 6) gaps &= (uint64_t(1) << (p.x & 63)) - 1;
            if (gaps) {
                lx = 64 * w + 64 - __builtin_clzll(gaps);
                break;
            }
        }
        int rx = W - 1;
        for (int w = p.x >> 6; w < int(rowWords); ++w) {
            uint64_t gaps = ~line[w];
            if (w == p.x >> 6) gaps &= ~uint64_t(0) << (p.x & 63);
            if (gaps) {
                rx = 64 * w + __builtin_ctzll(gaps) - 1;
                break;
            }
        }
        for (int w = lx >> 6; w <= rx >> 6; ++w) {
            uint64_t run = ~uint64_t(0);
            if (w == lx >> 6) run &= ~uint64_t(0) << (lx & 63);
            if (w == rx >> 6) run &= ~uint64_t(0) >> (63 - (rx & 63));
            line[w] &= ~run;
        }
        if (paint) paintRun(rows[size_t(p.y)], lx, rx, to);
        spans.push_back(Span{p.y, lx, rx});
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= H) continue;
            const uint64_t* next = plane + size_t(ny) * rowWords;
            uint64_t carry = 0;  // whether the pixel before the word is in a run
            for (int w = lx >> 6; w <= rx >> 6; ++w) {
                uint64_t in = next[w];
                if (w == lx >> 6) in &= ~uint64_t(0) << (lx & 63);
                if (w == rx >> 6) in &= ~uint64_t(0) >> (63 - (rx & 63));
                for (uint64_t starts = in & ~((in << 1) | carry); starts; starts &= starts - 1)
                    stack.push_back(toolkit::Point{64 * w + __builtin_ctzll(starts), ny});
                carry = in >> 63;
            }
        }
    }
}

}  // namespace

void CopyPictureRect(Bitmap& dst, const Bitmap& src, int w, int h) {
    const int x1 = std::min({w, dst.width(), src.width()});
    const int y1 = std::min({h, dst.height(), src.height()});
    if (x1 <= 0 || dst.bytesPerPixel() != 3 || src.bytesPerPixel() != 3) return;
    for (int y = 0; y < y1; ++y) std::memcpy(dst.scanLine(y), src.scanLine(y), size_t(3) * x1);
}

void MakeWhitePicture(Bitmap& b, int W, int H) {
    b.setPixelFormat(PixelFormat::pf24bit);
    if (b.width() != W || b.height() != H) {
        // Whitened below, row by row on the pool: the new pixels are not filled here first.
        b.image() = QImage(W, H, QImage::Format_BGR888);
        if (b.image().isNull()) throw std::bad_alloc();
    } else {
        toolkit::OwnPixels(b, false);
    }
    const toolkit::WritableRows rows(b);
    toolkit::ParallelFor(0, H, toolkit::RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memset(rows[y], 255, size_t(3) * size_t(W));
    });
}

bool PrepareWhiteTargets(Bitmap& Destination, Bitmap& mark, int W, int H) {
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.canvasState().pen.color = toolkit::kWhite;
    Destination.setBrushColor(toolkit::kWhite);
    if (W == 0 || H == 0) {
        Destination.setSize(W, H);
        return false;
    }
    MakeWhitePicture(Destination, W, H);
    MakeWhitePicture(mark, W, H);
    return true;
}

bool GrowAndPaintRegions(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, Bitmap& Mark,
                         const RegionGrowingMode& mode) {
    const int W = Destination.width(), H = Destination.height();
    const std::vector<const uint8_t*> src = rowTable(Source);
    const std::vector<uint8_t*> dst = rowTable(Destination);
    const std::vector<uint8_t*> mark = rowTable(Mark);
    const bool cartoon = mode.cartoon;
    const TextureTable* tex = mode.texture;
    const int texMean = tex ? tex->mean() : 0;
    const int strength = mode.grainStrength;
    // Pictures of fewer than 140 (or 100) pixels would divide by zero here; they count by single pixels.
    const int coverageDivisor = std::max(1, W * H / 140);
    const int percentDivisor = std::max(1, W * H / 100);
    const int64_t lastSeed = int64_t(W + H) * 100;
    int K = 0;
    std::vector<Part> parts;
    std::vector<int> painted;

    // Late in a run the rings grow over most of the picture, mostly over painted pixels.
    WhiteBits whiteRows(W, H), whiteColumns(H, W);
    // Bands of 64 rows: each word of the columns' bits belongs to one band.
    if (!mode.startsWhite)
        toolkit::ParallelFor(0, H, 64 * std::max(1, toolkit::GrainFor(H) / 64), [&](int yb, int ye) {
            for (int y = yb; y < ye; ++y)
                for (int x = 0; x < W; ++x)
                    if (!isWhite(dst[size_t(y)] + 3 * x)) whiteRows.clear(y, x), whiteColumns.clear(x, y);
        });
    // The source in blocks of colour planes, row by row and column by column (for the rings' left and
    // right sides).
    LineBlocks rowColours(W, H), columnColours(H, W);
    toolkit::ParallelFor(0, H, toolkit::GrainFor(H), [&](int yb, int ye) {
        for (int y = yb; y < ye; ++y) {
            const uint8_t* s = src[size_t(y)];
            uint8_t* p = rowColours.line(y);
            for (int x = 0; x < W; ++x) {
                uint8_t* c = p + LineBlocks::at(x);
                c[0] = s[3 * x], c[64] = s[3 * x + 1], c[128] = s[3 * x + 2];
            }
        }
    });
    toolkit::ParallelFor(0, W, toolkit::GrainFor(W), [&](int xb, int xe) {
        for (int x = xb; x < xe; ++x) {
            uint8_t* p = columnColours.line(x);
            for (int y = 0; y < H; ++y) {
                const uint8_t* s = src[size_t(y)] + 3 * x;
                uint8_t* c = p + LineBlocks::at(y);
                c[0] = s[0], c[64] = s[1], c[128] = s[2];
            }
        }
    });
    // The grain table row by row, as the regions are painted: the table itself keeps a column's
    // cells together.
    std::vector<uint8_t> grainRows(tex ? size_t(kGrainColumns) * kGrainRows : 0);
    if (tex)
        toolkit::ParallelFor(0, kGrainRows, toolkit::GrainFor(kGrainRows), [&](int yb, int ye) {
            for (int y = yb; y < ye; ++y)
                for (int x = 0; x < kGrainColumns; ++x) grainRows[size_t(y) * kGrainColumns + size_t(x)] = (*tex)(x, y);
        });
#ifdef ARTEMOR_REGION_AVX2
    const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2, toolkit::kPopcnt | toolkit::kBmi);
#endif
    // While the only pixels of the region mark colour are those of the current region's fill, the
    // region is known from the fill's runs and the box need not be searched for it. A fill that reaches
    // beyond the square cleared after it, or a seed of the mark colour itself, leaves marks of that
    // colour behind; from then on the box is searched.
    bool strayMarks = false;
    // Whether a mark pixel may have the mark colour's green (127) without being of the current fill:
    // marks of a seed with that green that no square cleared, or marks from before the growth.
    bool otherGreen = false;
    std::vector<Span> spans;
    // The fill's runs grouped by bands of rows (in fill order within a band), and per band its
    // gathered sums and, for each column, its count, lowest and highest row.
    const int bandCount = (H + kBandRows - 1) / kBandRows;
    std::vector<int> bandFirst(size_t(bandCount) + 1), bandNext(static_cast<size_t>(bandCount));
    std::vector<Span> bandSpans;
    std::vector<BandStats> bandStats(static_cast<size_t>(bandCount));
    std::vector<int> bandColumns(size_t(bandCount) * 3 * size_t(W));
    bool bigRegion = false;
    int bandLo = 0, bandHi = -1;  // the bands that hold runs
    auto groupSpans = [&] {
        std::fill(bandFirst.begin(), bandFirst.end(), 0);
        int64_t pixels = 0;
        for (const Span& r : spans) ++bandFirst[size_t(r.y / kBandRows) + 1], pixels += r.x1 - r.x0 + 1;
        bandLo = bandCount, bandHi = -1;
        for (int band = 0; band < bandCount; ++band) {
            if (bandFirst[size_t(band) + 1] > 0) bandLo = std::min(bandLo, band), bandHi = band;
            bandFirst[size_t(band) + 1] += bandFirst[size_t(band)];
        }
        std::copy(bandFirst.begin(), bandFirst.end() - 1, bandNext.begin());
        bandSpans.resize(spans.size());
        for (const Span& r : spans) bandSpans[size_t(bandNext[size_t(r.y / kBandRows)]++)] = r;
        bigRegion = pixels >= kPoolPixels;
    };
    std::vector<std::vector<MarkedWord>> ringMarks;  // by ring number, the words of accepted pixels
    // By ring number, where the words of its four sides end (top and bottom row, left and right
    // column; a column's words in increasing order).
    std::vector<std::array<size_t, 4>> ringSides;
    std::vector<toolkit::Point> fillStack;
    std::vector<int> columnMin(static_cast<size_t>(W)), columnMax(static_cast<size_t>(W));
    std::vector<int> columnCount(static_cast<size_t>(W), 0);
    std::vector<int> around(static_cast<size_t>(W));
    // Per row of the mark picture, the columns outside which it is surely white (marks are written
    // only by the growth, and the fill only recolours marked pixels).
    std::vector<int> markedFrom(static_cast<size_t>(H), W), markedTo(static_cast<size_t>(H), -1);
    if (!mode.startsWhite)
        toolkit::ParallelFor(0, H, toolkit::GrainFor(H), [&](int yb, int ye) {
            for (int y = yb; y < ye; ++y)
                for (int x = 0; x < W; ++x)
                    if (!isWhite(mark[size_t(y)] + 3 * x)) {
                        markedFrom[size_t(y)] = std::min(markedFrom[size_t(y)], x);
                        markedTo[size_t(y)] = x;
                    }
        });

    // Rows with marks left behind.
    int strayRows = 0;
    for (int y = 0; y < H; ++y) strayRows += int(markedTo[size_t(y)] >= 0);
    otherGreen = strayRows > 0;
    // The fill's plane: one bit per pixel, set for the pixels of the seed's colour while it runs.
    const size_t planeWords = size_t(W + 63) / 64;
    std::vector<uint64_t> fillPlane(planeWords * size_t(H), 0);
    uint64_t* const plane = fillPlane.data();
    // A growth's accepted pixels of column sides on their way to the plane: per band of 64 rows, a word
    // for each column, bit r for the band's row r. Left clear between growths.
    const size_t stageStride = planeWords * 64;
    std::vector<uint64_t> columnStage(stageStride * size_t(bandCount), 0);
    // The plane's marks the fill did not take go with the rings' square.
    auto clearPlaneSquare = [&](int X, int Y, int N) {
        const int wa = std::max(X - N, 0) >> 6, wb = std::min(W - 1, X + N) >> 6;
        for (int y = std::max(Y - N, 0); y <= std::min(H - 1, Y + N); ++y)
            std::fill(plane + size_t(y) * planeWords + wa, plane + size_t(y) * planeWords + wb + 1, 0);
    };
    // Older marks in the rows' bounds within columns cx0..cx1 of rows cy0..cy1.
    auto clearOlderMarks = [&](int cx0, int cx1, int cy0, int cy1) {
        if (cx0 > cx1) return;
        for (int y = cy0; y <= cy1; ++y) {
            int& from = markedFrom[size_t(y)];
            int& to = markedTo[size_t(y)];
            const int a = std::max(cx0, from), b = std::min(cx1, to);
            if (a <= b) std::memset(mark[size_t(y)] + 3 * a, 255, size_t(3) * (b - a + 1));
            if (cx0 <= from && to <= cx1) strayRows -= int(to >= 0), from = W, to = -1;
        }
    };
    // A region whose seed's marks were kept in the plane clears them and the older marks of its square
    // while the next seed's rings are judged, which read none of them; it is done before the next
    // growth's marks are written. Its fill's runs were never drawn into the mark picture: nothing
    // reads them there (the gathering and the dilation take them from the runs, and no box is
    // searched while the plane is used).
    bool clearPending = false;
    int clearX = 0, clearY = 0, clearN = 0;
    auto clearSquare = [&] {
        if (!clearPending) return;
        clearPending = false;
        const int X = clearX, Y = clearY, N = clearN;
        clearPlaneSquare(X, Y, N);
        clearOlderMarks(std::max(X - N - 1, 0), std::min(X + N, W - 1), std::max(Y - N - 1, 0), std::min(Y + N, H - 1));
    };
    for (int64_t L = 0; L <= lastSeed; ++L) {
        int X = 0, Y = 0;
        bool seeded = false;
        for (int t = 0; t < 151 && !seeded; ++t) {
            X = int(Random(uint32_t(W - 1)));
            Y = int(Random(uint32_t(H - 1)));
            const uint8_t* s = src[size_t(Y)] + 3 * X;
            seeded = isWhite(dst[size_t(Y)] + 3 * X) && (s[0] < 250 || s[1] < 250 || s[2] < 250);
        }
        if (!seeded) break;
        if (K / coverageDivisor > (ctx.P(1) >> 1)) break;
        const uint8_t* sp = src[size_t(Y)] + 3 * X;
        const int Sb = sp[0], Sg = sp[1], Sr = sp[2];
        const Rgb seedColour{uint8_t(Sr), uint8_t(Sg), uint8_t(Sb)};
        if (seedColour == kMarkColour) strayMarks = true;

        // Ring growth.
        const int R = std::max({X, W - X, Y, H - Y});
        const int P2 = ctx.P(2);
        const int64_t seeds = L * (P2 + 1);
        const int growth = int(ctx.main.Busy ? seeds >> 9 : seeds >> 5);
        // One ring: the sum of the longest runs of its four sides, its accepted pixels kept as words
        // of bits in `out`. Painted pixels leave a run as it is, so only the white ones are judged.
        // It reads only the source and the white bits, which no ring changes, so rings can be judged
        // side by side and their marks written once the growth is known to take them.
        auto ringSum = [&](int N, std::vector<MarkedWord>& out) {
            out.clear();
            const int64_t tol = std::max(P2 - N, P2 >> 3) + 1 + int64_t(growth);
            int run = 0, longest = 0, sum = 0;
            auto scan = [&](const SideScan& j, int line) {
                std::vector<MarkedWord>& words = out;
                auto keep = [&words, line](int i, uint64_t accepted) { words.push_back(MarkedWord{line, i, accepted}); };
#ifdef ARTEMOR_REGION_AVX2
                if (avx2) {
                    scanSideAvx2(j, run, longest, keep);
                } else
#endif
                    scanSidePlain(j, run, longest, keep);
                sum += longest;
                run = longest = 0;
            };
            // Pixels outside the picture are skipped without touching the run, so the sides clip.
            const int xa = std::max(X - N, 0), xb = std::min(X + N, W - 1);
            const int ya = std::max(Y - N, 0), yb = std::min(Y + N, H - 1);
            auto row = [&](int y) { scan(SideScan{whiteRows.line(y), rowColours.line(y), xa, xb, Sb, Sg, Sr, tol}, y); };
            auto column = [&](int x) {
                scan(SideScan{whiteColumns.line(x), columnColours.line(x), ya, yb, Sb, Sg, Sr, tol}, ~x);
            };
            auto empty = [&] {
                sum += longest;
                run = longest = 0;
            };
            std::array<size_t, 4>& ends = ringSides[size_t(N)];
            if (Y - N >= 0) row(Y - N); else empty();
            ends[0] = out.size();
            if (Y + N <= H - 1) row(Y + N); else empty();
            ends[1] = out.size();
            if (X - N >= 0) column(X - N); else empty();
            ends[2] = out.size();
            if (X + N <= W - 1) column(X + N); else empty();
            ends[3] = out.size();
            return sum;
        };
        auto stops = [](int N, int sum) { return (N < 20 && sum < 4) || (N >= 20 && sum < 11); };
        if (ringMarks.size() < size_t(R) + 1) ringMarks.resize(size_t(R) + 1), ringSides.resize(size_t(R) + 1);
        int N = 1;
        for (; N <= R && N < kBatchFrom; ++N)
            if (stops(N, ringSum(N, ringMarks[size_t(N)]))) break;
        if (N == kBatchFrom && N <= R) {
            // Larger rings on the pool: each thread takes the next ring not yet taken, until one
            // has taken a ring past the first known to stop the growth. Rings are taken in order, so
            // every ring before the first stopping one is judged; those after it are dropped.
            std::atomic<int> nextRing{N}, firstStop{R + 1};
            const int threads = toolkit::ThreadCount();
            toolkit::ParallelForBeside(0, threads, 1, [&](int, int) {
                for (;;) {
                    const int n = nextRing.fetch_add(1, std::memory_order_relaxed);
                    if (n > R || n > firstStop.load(std::memory_order_relaxed)) break;
                    if (!stops(n, ringSum(n, ringMarks[size_t(n)]))) continue;
                    for (int seen = firstStop.load(); n < seen && !firstStop.compare_exchange_weak(seen, n);) {
                    }
                    break;
                }
            }, clearSquare);
            N = firstStop.load();
        }
        clearSquare();
        const int rings = std::min(N, R);  // the rings the growth took, 1 to `rings`
        // Writes (or clears) the marks of the rings taken: each ring has pixels of its own.
        // With `bits`, the pixels' bits of the fill's plane are set as well.
        auto markRings = [&](const uint8_t b, const uint8_t g, const uint8_t r, bool picture, bool bits) {
            // With the picture's marks the rings go to the pool, where two may share a word of bits.
            auto setBits = [picture](uint64_t* word, uint64_t set) {
                if (picture)
                    __atomic_fetch_or(word, set, __ATOMIC_RELAXED);
                else
                    *word |= set;
            };
            int64_t words = 0;
            for (int k = 1; k <= rings; ++k) words += int64_t(ringMarks[size_t(k)].size());
            if (!picture && bits && words >= kPoolWords) {
                // The plane alone, on the pool in two steps. First by rings: a row side's words go into its
                // row of the plane and a column side's into the column stage, both owned by that ring.
                // Then by bands of 64 rows: each block of 64 x 64 of the stage is turned into rows' words.
                // (Setting a column's bits one by one would write a cache line a pixel.)
                const int threads = toolkit::ThreadCount();
                toolkit::ParallelFor(1, rings + 1, std::max(1, rings / (4 * threads)), [&](int k0, int k1) {
                    for (int k = k0; k < k1; ++k) {
                        const MarkedWord* const words = ringMarks[size_t(k)].data();
                        const std::array<size_t, 4>& ends = ringSides[size_t(k)];
                        for (size_t w = 0; w < ends[1]; ++w)
                            plane[size_t(words[w].line) * planeWords + size_t(words[w].i >> 6)] |= words[w].bits;
                        for (size_t w = ends[1]; w < ends[3]; ++w)
                            columnStage[size_t(words[w].i >> 6) * stageStride + size_t(~words[w].line)] = words[w].bits;
                    }
                });
                const int firstBand = std::max(Y - rings, 0) >> 6, lastBand = (std::min(Y + rings, H - 1) >> 6) + 1;
                const int firstBlock = std::max(X - rings, 0) >> 6, lastBlock = std::min(X + rings, W - 1) >> 6;
                toolkit::ParallelFor(firstBand, lastBand, 1, [&](int b0, int b1) {
                    for (int band = b0; band < b1; ++band)
                        for (int q = firstBlock; q <= lastBlock; ++q) {
                            uint64_t* const stage = columnStage.data() + size_t(band) * stageStride + size_t(64 * q);
                            uint64_t t[64], any = 0;
                            for (int r = 0; r < 64; ++r) t[r] = stage[r], any |= t[r];
                            if (!any) continue;
                            std::fill(stage, stage + 64, 0);
                            transpose64(t);
                            for (int r = 0; r < 64 && 64 * band + r < H; ++r)
                                plane[size_t(64 * band + r) * planeWords + size_t(q)] |= t[r];
                        }
                });
                return;
            }
            // Otherwise the plane alone is set on this thread: rings side by side would share its words
            // (and their cache lines), and a plane of bits takes far fewer lines than the picture's marks.
            forRange(picture && words >= kPoolWords, 1, rings + 1, 8, [&](int k0, int k1) {
                uint8_t* const* const rows = mark.data();
                for (int k = k0; k < k1; ++k)
                    for (const MarkedWord& word : ringMarks[size_t(k)])
                        if (word.line >= 0) {
                            uint8_t* const row = rows[word.line];
                            for (uint64_t rest = picture ? word.bits : 0; rest; rest &= rest - 1) {
                                uint8_t* m = row + 3 * (word.i + __builtin_ctzll(rest));
                                m[0] = b, m[1] = g, m[2] = r;
                            }
                            if (bits) setBits(plane + size_t(word.line) * planeWords + size_t(word.i >> 6), word.bits);
                        } else {
                            const int x = ~word.line, offset = 3 * x;
                            for (uint64_t rest = word.bits; rest; rest &= rest - 1) {
                                const int y = word.i + __builtin_ctzll(rest);
                                if (picture) {
                                    uint8_t* m = rows[y] + offset;
                                    m[0] = b, m[1] = g, m[2] = r;
                                }
                                if (bits) setBits(plane + size_t(y) * planeWords + size_t(x >> 6), uint64_t(1) << (x & 63));
                            }
                        }
            });
        };
        // With no marks left behind in the square or next to it, the fill cannot leave the square,
        // where the pixels of the seed's colour in the mark picture are exactly the ones marked now,
        // and it can follow their bits.
        auto marksLeftNear = [&] {
            if (strayRows == 0) return false;
            const int xa = std::max(X - N - 1, 0), xb = std::min(X + N + 1, W - 1);
            for (int y = std::max(Y - N - 1, 0); y <= std::min(Y + N + 1, H - 1); ++y)
                if (markedFrom[size_t(y)] <= xb && markedTo[size_t(y)] >= xa) return true;
            return false;
        };
        const bool fillByBits = N >= 4 && !strayMarks && !marksLeftNear();
        // When, besides, the dilation needs no more of the marks than the fill's own colour and
        // whether a pixel is marked at all, the seed's colour is kept in the plane alone: the mark
        // picture then holds only the fill's pixels. (Scattering marks down the columns of a large
        // picture costs a cache line a pixel.) Marks of green 127 left by other seeds do not matter
        // here: every mark left behind is within its row's bounds, and none of them is near the square.
        const bool marksByBits = fillByBits && Sg != 127;
        markRings(uint8_t(Sb), uint8_t(Sg), uint8_t(Sr), !marksByBits, fillByBits);

        if (!ctx.panel.Visible) ctx.processMessages();
        if (ctx.flags.AbortRequested) return false;
        if (N < 4 && Sg == 127) otherGreen = true;  // its marks stay

        if (N < 4) {
            // The marks stay: the rows' bounds of marks left behind take them in.
            for (int k = 1; k <= rings; ++k)
                for (const MarkedWord& word : ringMarks[size_t(k)])
                    if (word.line >= 0) {
                        strayRows += int(markedTo[size_t(word.line)] < 0);
                        markedFrom[size_t(word.line)] =
                            std::min(markedFrom[size_t(word.line)], word.i + __builtin_ctzll(word.bits));
                        markedTo[size_t(word.line)] =
                            std::max(markedTo[size_t(word.line)], word.i + 63 - __builtin_clzll(word.bits));
                    } else {
                        for (uint64_t bits = word.bits; bits; bits &= bits - 1) {
                            const size_t y = size_t(word.i + __builtin_ctzll(bits));
                            strayRows += int(markedTo[y] < 0);
                            markedFrom[y] = std::min(markedFrom[y], ~word.line);
                            markedTo[y] = std::max(markedTo[y], ~word.line);
                        }
                    }
        }

        if (N >= 4) {
            if (!marksByBits) {
                uint8_t* seedMark = mark[size_t(Y)] + 3 * X;
                seedMark[0] = uint8_t(Sb);
                seedMark[1] = uint8_t(Sg);
                seedMark[2] = uint8_t(Sr);
            }
            const bool searchBox = strayMarks;
            if (searchBox) {
                Canvas marks(Mark);
                marks.brush().color = kMarkColour;
                marks.floodFill(X, Y, seedColour, toolkit::FloodFillStyle::Surface);
            } else if (fillByBits) {
                plane[size_t(Y) * planeWords + size_t(X >> 6)] |= uint64_t(1) << (X & 63);
                fillBitSpans(plane, planeWords, mark, W, H, X, Y, kMarkColour, !marksByBits, spans, fillStack);
            } else {
                fillSpans(mark, W, H, X, Y, seedColour, kMarkColour, spans, fillStack);
            }

            const int x0 = std::max(X - N, 0), x1 = std::min(W - 1, X + N);
            const int y0 = std::max(Y - N, 0), y1 = std::min(H - 1, Y + N);
            // The region's mean and bounds, column after column. A marked pixel either lowers `left`
            // or `top` or else may raise `right` or `bottom`: so `left` is the first pixel's column,
            // `right` the last one's (when there are two or more), `top` the lowest row, and `bottom`
            // the highest row among the pixels that did not set a new lowest row when visited.
            // Chunks of columns are summed apart and joined in column order.
            const int columns = x1 - x0 + 1;
            int64_t sumR = 0, sumG = 0, sumB = 0, count = 1;
            int left = W, right = 1, top = H, bottom = 1;
            bool gathered = false;  // the sums and bounds are known without the parts
            if (searchBox) {
                // Small boxes (most of them) stay on this thread: handing them out costs more than they do.
                const bool big = int64_t(columns) * (y1 - y0 + 1) >= kPoolArea;
                const int chunk = big ? std::max(8, (columns + 31) / 32) : columns;
                parts.assign(size_t((columns + chunk - 1) / chunk), Part{});
                forRange(big, x0, x1 + 1, chunk, [&](int cb, int ce) {
                    Part& part = parts[size_t((cb - x0) / chunk)];
                    for (int x = cb; x < ce; ++x)
                        for (int y = y0; y <= y1; ++y) {
                            if (!isMark(mark[size_t(y)] + 3 * x)) continue;
                            const uint8_t* s = src[size_t(y)] + 3 * x;
                            part.sumR += s[2];
                            part.sumG += s[1];
                            part.sumB += s[0];
                            if (part.count++ == 0) {
                                part.firstX = x, part.firstY = y, part.minY = y;
                            } else if (y < part.minY) {
                                part.minY = y;
                            } else {
                                part.notLowest = std::max(part.notLowest, y);
                            }
                            part.lastX = x;
                        }
                });
            } else {
                // The fill's runs inside the box, gathered by columns; each column is one part. Bands
                // of rows gather their own runs apart (on the pool for large regions) and are joined
                // in band order: sums, counts, lowest and highest rows do not depend on the order.
                groupSpans();
                // Visited column after column, the region's pixels set `right` to the last column and
                // `bottom` to the highest row, unless the one pixel of the first column is the one
                // pixel of the highest row (the first pixel raises neither). So the sums and the
                // extents, gathered by bands, decide it, and only then are columns gathered.
                forRange(bigRegion, bandLo, bandHi + 1, 1, [&](int b0, int b1) {
                    for (int band = b0; band < b1; ++band) {
                        BandStats& st = bandStats[size_t(band)];
                        st = BandStats{0, 0, 0, x1 + 1, x0 - 1, 0, 0, 0, y1 + 1, y0 - 1, 0, 0};
                        int64_t sr = 0, sg = 0, sb = 0, n = 0;
                        for (int k = bandFirst[size_t(band)]; k < bandFirst[size_t(band) + 1]; ++k) {
                            const Span& r = bandSpans[size_t(k)];
                            if (r.y < y0 || r.y > y1) continue;
                            const int a = std::max(r.x0, x0), b = std::min(r.x1, x1);
                            if (a > b) continue;
                            const uint8_t* s = src[size_t(r.y)];
                            for (int x = a; x <= b; ++x) sb += s[3 * x], sg += s[3 * x + 1], sr += s[3 * x + 2];
                            n += b - a + 1;
                            if (a < st.x0) st.x0 = a, st.atX0 = 1;
                            else if (a == st.x0) ++st.atX0;
                            st.x1 = std::max(st.x1, b);
                            st.y0 = std::min(st.y0, r.y);
                            if (r.y > st.y1) st.y1 = r.y, st.atY1 = b - a + 1, st.xAtY1 = a;
                            else if (r.y == st.y1) st.atY1 += b - a + 1, st.xAtY1 = std::min(st.xAtY1, a);
                        }
                        st.sumR = sr, st.sumG = sg, st.sumB = sb, st.pixels = n;
                    }
                });
                BandStats all{0, 0, 0, x1 + 1, x0 - 1, 0, 0, 0, y1 + 1, y0 - 1, 0, 0};
                for (int band = bandLo; band <= bandHi; ++band) {
                    const BandStats& st = bandStats[size_t(band)];
                    if (st.x0 > st.x1) continue;
                    all.sumR += st.sumR, all.sumG += st.sumG, all.sumB += st.sumB, all.pixels += st.pixels;
                    if (st.x0 < all.x0) all.x0 = st.x0, all.atX0 = st.atX0;
                    else if (st.x0 == all.x0) all.atX0 += st.atX0;
                    all.x1 = std::max(all.x1, st.x1);
                    all.y0 = std::min(all.y0, st.y0);
                    if (st.y1 > all.y1) all.y1 = st.y1, all.atY1 = st.atY1, all.xAtY1 = st.xAtY1;
                    else if (st.y1 == all.y1) all.atY1 += st.atY1, all.xAtY1 = std::min(all.xAtY1, st.xAtY1);
                }
                gathered = all.x0 <= all.x1 && !(all.atX0 == 1 && all.atY1 == 1 && all.xAtY1 == all.x0);
                if (gathered) {
                    sumR = all.sumR, sumG = all.sumG, sumB = all.sumB, count = 1 + all.pixels;
                    left = all.x0, right = std::max(1, all.x1), top = all.y0, bottom = std::max(1, all.y1);
                }
                if (!gathered) {
                    forRange(bigRegion, bandLo, bandHi + 1, 1, [&](int b0, int b1) {
                        for (int band = b0; band < b1; ++band) {
                            BandStats& st = bandStats[size_t(band)];
                            st = BandStats{0, 0, 0, x1 + 1, x0 - 1, 0, 0, 0, 0, 0, 0, 0};
                            int* const count = bandColumns.data() + size_t(band) * 3 * size_t(W);
                            int* const lowest = count + W;
                            int* const highest = lowest + W;
                            int64_t sr = 0, sg = 0, sb = 0;
                            int cx0 = st.x0, cx1 = st.x1;
                            for (int k = bandFirst[size_t(band)]; k < bandFirst[size_t(band) + 1]; ++k) {
                                const Span& r = bandSpans[size_t(k)];
                                if (r.y < y0 || r.y > y1) continue;
                                const int a = std::max(r.x0, x0), b = std::min(r.x1, x1);
                                if (a > b) continue;
                                for (int x = std::min(a, cx0); x < cx0; ++x) count[x] = 0;
                                for (int x = std::max(b, cx1); x > cx1; --x) count[x] = 0;
                                cx0 = std::min(cx0, a), cx1 = std::max(cx1, b);
                                const uint8_t* s = src[size_t(r.y)];
                                for (int x = a; x <= b; ++x) {
                                    sb += s[3 * x], sg += s[3 * x + 1], sr += s[3 * x + 2];
                                    if (count[x]++ == 0) {
                                        lowest[x] = highest[x] = r.y;
                                    } else {
                                        lowest[x] = std::min(lowest[x], r.y);
                                        highest[x] = std::max(highest[x], r.y);
                                    }
                                }
                            }
                            st.sumR = sr, st.sumG = sg, st.sumB = sb, st.x0 = cx0, st.x1 = cx1;
                        }
                    });
                    int cx0 = x1 + 1, cx1 = x0 - 1;
                    int64_t sr = 0, sg = 0, sb = 0;
                    for (int band = bandLo; band <= bandHi; ++band) {
                        const BandStats& st = bandStats[size_t(band)];
                        if (st.x0 > st.x1) continue;
                        for (int x = std::min(st.x0, cx0); x < cx0; ++x) columnCount[size_t(x)] = 0;
                        for (int x = std::max(st.x1, cx1); x > cx1; --x) columnCount[size_t(x)] = 0;
                        cx0 = std::min(cx0, st.x0), cx1 = std::max(cx1, st.x1);
                        sr += st.sumR, sg += st.sumG, sb += st.sumB;
                        const int* const count = bandColumns.data() + size_t(band) * 3 * size_t(W);
                        const int* const lowest = count + W;
                        const int* const highest = lowest + W;
                        for (int x = st.x0; x <= st.x1; ++x) {
                            const int n = count[x];
                            if (n == 0) continue;
                            int& total = columnCount[size_t(x)];
                            if (total == 0) {
                                columnMin[size_t(x)] = lowest[x];
                                columnMax[size_t(x)] = highest[x];
                            } else {
                                columnMin[size_t(x)] = std::min(columnMin[size_t(x)], lowest[x]);
                                columnMax[size_t(x)] = std::max(columnMax[size_t(x)], highest[x]);
                            }
                            total += n;
                        }
                    }
                    parts.clear();
                    for (int x = cx0; x <= cx1; ++x) {
                        const int n = columnCount[size_t(x)];
                        if (n == 0) continue;
                        Part part;
                        part.count = n;
                        part.firstX = part.lastX = x;
                        part.firstY = part.minY = columnMin[size_t(x)];
                        part.notLowest = n > 1 ? columnMax[size_t(x)] : -1;
                        parts.push_back(part);
                    }
                    if (!parts.empty()) parts.front().sumR = sr, parts.front().sumG = sg, parts.front().sumB = sb;
                }
            }
            if (!gathered)
                for (const Part& part : parts) {
                    if (part.count == 0) continue;
                    const bool first = count == 1;
                    sumR += part.sumR, sumG += part.sumG, sumB += part.sumB;
                    count += part.count;
                    if (first) left = part.firstX;
                    if (count > 2) right = std::max(right, part.lastX);
                    // Against the lowest row so far, the chunk's own lowest rows that do not go below it
                    // count for `bottom`; of those, the first pixel's row is the highest.
                    bottom = std::max(bottom, part.notLowest);
                    if (part.firstY >= top) bottom = std::max(bottom, part.firstY);
                    top = std::min(top, part.minY);
                }
            int mr = int(sumR / count), mg = int(sumG / count), mb = int(sumB / count);
            if (tex) {
                const int j = int(Random(24)) - 8;
                mr = toolkit::clampByte(mr + j);
                mg = toolkit::clampByte(mg + j);
                mb = toolkit::clampByte(mb + j);
            }
            // A painted pixel's colour depends only on its grain cell: one table per region.
            uint8_t shade[3][256];
            for (int cell = 0; cell < (tex ? 256 : 1); ++cell) {
                shade[0][cell] = clamp254(tex ? grain(mb, texMean, cell, strength) : mb);
                shade[1][cell] = clamp254(tex ? grain(mg, texMean, cell, strength) : mg);
                shade[2][cell] = clamp254(tex ? grain(mr, texMean, cell, strength) : mr);
            }
            // The pixels a..b of row y.
            // Without `columns`, the columns' white bits are left for refreshColumns.
            auto paintRow = [&](int y, int a, int b, bool columns = true) {
                whiteRows.clearRun(y, a, b);
                if (columns) whiteColumns.clearAcross(a, b, y);
                uint8_t* d = dst[size_t(y)] + 3 * a;
                if (tex) {
                    const uint8_t* const cells = grainRows.data() + size_t((Y + mr + y) % kGrainRows) * kGrainColumns;
                    int column = (X + mr + a) % kGrainColumns;
                    for (int x = a; x <= b; ++x, d += 3) {
                        const uint8_t cell = cells[column];
                        column = column + 1 == kGrainColumns ? 0 : column + 1;
                        d[0] = shade[0][cell], d[1] = shade[1][cell], d[2] = shade[2][cell];
                    }
                } else {
                    for (int x = a; x <= b; ++x, d += 3) d[0] = shade[0][0], d[1] = shade[1][0], d[2] = shade[2][0];
                }
            };
            auto paint = [&](int x, int y) { paintRow(y, x, x); };
            if (left <= right && top <= bottom) {
                if (searchBox) {
                    // On this thread: painting keeps the white bits.
                    const int rows = bottom - top + 1;
                    painted.assign(size_t(rows), 0);
                    forRange(false, top, bottom + 1, toolkit::GrainFor(rows, 8), [&](int yb, int ye) {
                        for (int y = yb; y < ye; ++y) {
                            int n = 0;
                            for (int x = left; x <= right; ++x)
                                if (isMark(mark[size_t(y)] + 3 * x)) {
                                    paint(x, y);
                                    ++n;
                                }
                            painted[size_t(y - top)] = n;
                        }
                    });
                    for (int n : painted) K += n;
                }
            }
            // A stop seen now ends the run before the dilation.
            const bool stopBeforeDilation = cartoon && ctx.flags.AbortRequested;
            // Dilation: white mark pixels mostly surrounded by the region join its colour. The 5 x 5
            // counts slide down the rows and along each row.
            const bool dilates = left + 2 <= right - 2 && top + 2 <= bottom - 2 && !stopBeforeDilation;
            // When the only pixels of that green in the box are the fill's, the counts come from the
            // fill's runs (a fill by the plane has no marks left behind near its square).
            const bool dilatesByRuns = dilates && !searchBox && Sg != 127 && (!otherGreen || fillByBits);
            if (!searchBox && left <= right && top <= bottom) {
                // A large region's bands set the columns' white bits of their rows at the end, each
                // 64 x 64 block of them turned from the rows' bits (which hold the same pixels).
                const bool columnsByBlocks = bigRegion;
                auto refreshColumns = [&](int band) {
                    const int y0 = band * kBandRows;
                    uint64_t t[64];
                    for (int k = left >> 6; k <= right >> 6; ++k) {
                        for (int r = 0; r < 64; ++r) t[r] = y0 + r < H ? whiteRows.line(y0 + r)[k] : ~uint64_t(0);
                        transpose64(t);
                        for (int x = std::max(left, 64 * k); x <= std::min(right, 64 * k + 63); ++x)
                            whiteColumns.word(x, band) = t[x - 64 * k];
                    }
                };
                // The dilation of rows ya..yb of one band. Here the pixels of green 127 in the mark
                // picture are exactly the fill's runs, so each row's counted pixels are its runs'
                // pixels within left..right, kept as bits; the 5 x 5 counts are added bit-sliced, 64
                // pixels at a time, and only the pixels whose count reaches 8 are looked at. With the
                // growth's marks in the plane, no older mark lies in the square (or the plane would not
                // have been chosen), so a pixel there that is neither the fill's nor in the plane is
                // white in the mark picture.
                auto dilateBand = [&](int band, int ya, int yb, bool columns) {
                    const int wl = left >> 6, words = (right >> 6) - wl + 1, stride = words + 2;
                    const int v0 = ya - 2, v1 = yb + 2;
                    // Rows v0..v1, each with a clear word on either side.
                    std::vector<uint64_t> runs(size_t(v1 - v0 + 1) * size_t(stride), 0);
                    for (int nb = std::max(band - 1, bandLo); nb <= std::min(band + 1, bandHi); ++nb)
                        for (int k = bandFirst[size_t(nb)]; k < bandFirst[size_t(nb) + 1]; ++k) {
                            const Span& r = bandSpans[size_t(k)];
                            if (r.y < v0 || r.y > v1) continue;
                            const int a = std::max(r.x0, left), b = std::min(r.x1, right);
                            if (a > b) continue;
                            uint64_t* line = runs.data() + size_t(r.y - v0) * size_t(stride) + 1 - wl;
                            for (int k2 = a >> 6; k2 <= b >> 6; ++k2) line[k2] |= bitsWithin(k2, a, b);
                        }
                    std::vector<uint64_t> column(size_t(3) * size_t(stride));  // the 5 rows' sums, 3 planes
                    uint64_t* const c0 = column.data();
                    uint64_t* const c1 = c0 + stride;
                    uint64_t* const c2 = c1 + stride;
                    for (int y = ya; y <= yb; ++y) {
                        const uint64_t* r0 = runs.data() + size_t(y - 2 - v0) * size_t(stride);
                        const uint64_t *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride, *r4 = r3 + stride;
                        for (int q = 0; q < stride; ++q) {
                            const uint64_t a = r0[q], b = r1[q], c = r2[q], d = r3[q], e = r4[q];
                            const uint64_t s = a ^ b ^ c, carry1 = (a & b) | (c & (a ^ b));
                            const uint64_t s2 = s ^ d ^ e, carry2 = (s & d) | (e & (s ^ d));
                            c0[q] = s2, c1[q] = carry1 ^ carry2, c2[q] = carry1 & carry2;
                        }
                        const uint8_t* row = mark[size_t(y)];
                        // Marked pixels the fill did not take are only in the plane.
                        const uint64_t* bitRow = plane + size_t(y) * planeWords;
                        for (int q = 1; q <= words; ++q) {
                            // The column sums d pixels to the right (d < 0: to the left) of each bit.
                            auto shifted = [&](int d, uint64_t out[3]) {
                                const uint64_t* planes[3] = {c0, c1, c2};
                                for (int i = 0; i < 3; ++i) {
                                    const uint64_t* p = planes[i];
                                    out[i] = d > 0 ? (p[q] >> d) | (p[q + 1] << (64 - d))
                                                   : (p[q] << -d) | (p[q - 1] >> (64 + d));
                                }
                            };
                            uint64_t m2[3], m1[3], p1[3], p2[3];
                            shifted(-2, m2), shifted(-1, m1), shifted(1, p1), shifted(2, p2);
                            uint64_t left4[4], right4[4], both[5], all[6];
                            addSliced(m2, m1, 3, left4);
                            addSliced(p1, p2, 3, right4);
                            addSliced(left4, right4, 4, both);
                            const uint64_t centre[5] = {c0[q], c1[q], c2[q], 0, 0};
                            addSliced(both, centre, 5, all);
                            const int k = wl + q - 1;
                            uint64_t candidates = (all[3] | all[4] | all[5]) & bitsWithin(k, left + 2, right - 2) &
                                                  ~r2[q] & ~bitRow[k];
                            for (; candidates; candidates &= candidates - 1) {
                                const int x = 64 * k + __builtin_ctzll(candidates);
                                if (marksByBits || isWhite(row + 3 * x)) paintRow(y, x, x, columns);
                            }
                        }
                    }
                };
                // Bands of rows paint their own runs and dilate their own rows: each owns its rows of
                // the destination and the words of white bits of its rows and columns, and the marks
                // are only read.
                forRange(bigRegion, bandLo, bandHi + 1, 1, [&](int b0, int b1) {
                    for (int band = b0; band < b1; ++band) {
                        int painted = 0;
                        for (int k = bandFirst[size_t(band)]; k < bandFirst[size_t(band) + 1]; ++k) {
                            const Span& r = bandSpans[size_t(k)];
                            if (r.y < top || r.y > bottom) continue;
                            const int a = std::max(r.x0, left), b = std::min(r.x1, right);
                            if (a <= b) paintRow(r.y, a, b, !columnsByBlocks), painted += b - a + 1;
                        }
                        bandStats[size_t(band)].painted = painted;
                        const int ya = std::max(top + 2, band * kBandRows);
                        const int yb = std::min(bottom - 2, band * kBandRows + kBandRows - 1);
                        if (dilatesByRuns && ya <= yb) dilateBand(band, ya, yb, !columnsByBlocks);
                        if (columnsByBlocks) refreshColumns(band);
                    }
                });
                for (int band = bandLo; band <= bandHi; ++band) K += bandStats[size_t(band)].painted;
            }
            if (stopBeforeDilation) return false;

            if (dilates && !dilatesByRuns) {
                auto green127 = [&](int x, int y) { return int(mark[size_t(y)][3 * x + 1] == 127); };
                for (int x = left; x <= right; ++x) {
                    int n = 0;
                    for (int v = top; v <= top + 3; ++v) n += green127(x, v);
                    around[size_t(x)] = n;
                }
                for (int y = top + 2; y <= bottom - 2; ++y) {
                    const uint8_t* in = mark[size_t(y + 2)];
                    for (int x = left; x <= right; ++x) around[size_t(x)] += int(in[3 * x + 1] == 127);
                    const uint8_t* row = mark[size_t(y)];
                    int window = around[size_t(left)] + around[size_t(left + 1)] + around[size_t(left + 2)] +
                                 around[size_t(left + 3)];
                    for (int x = left + 2; x <= right - 2; ++x) {
                        window += around[size_t(x + 2)];
                        if (isWhite(row + 3 * x) && window >= 8) paint(x, y);
                        window -= around[size_t(x - 2)];
                    }
                    const uint8_t* out = mark[size_t(y - 2)];
                    for (int x = left; x <= right; ++x) around[size_t(x)] -= int(out[3 * x + 1] == 127);
                }
            }

            // The marks of this region, and any older marks inside its square, are cleared.
            const int cx0 = std::max(X - N - 1, 0), cx1 = std::min(X + N, W - 1);
            const int cy0 = std::max(Y - N - 1, 0), cy1 = std::min(Y + N, H - 1);
            if (!searchBox)
                for (const Span& r : spans)
                    if (r.y < cy0 || r.y > cy1 || r.x0 < cx0 || r.x1 > cx1) strayMarks = true;
            if (marksByBits) {
                clearPending = true, clearX = X, clearY = Y, clearN = N;
            } else {
                // This seed's marks are known pixel by pixel; older ones by their rows' bounds.
                if (fillByBits) clearPlaneSquare(X, Y, N);
                markRings(255, 255, 255, true, false);
                std::memset(mark[size_t(Y)] + 3 * X, 255, 3);
                clearOlderMarks(cx0, cx1, cy0, cy1);
            }
        }

        const bool hidden = !ctx.panel.Visible;
        if (L % 150 == 0 && ctx.main.Busy && !ctx.main.ManualBrushActive && (!cartoon || hidden) &&
            ctx.views.showsWork()) {
            CopyPictureRect(ctx.main.Image2, Destination, W, H);
            ctx.views.refreshResult();
        }
        if (L % 33 == 0) {
            if (!cartoon)
                ReportProgress(ctx, K / percentDivisor, 85, 1, 1);
            else if (hidden)
                ReportProgress(ctx, K / percentDivisor, 85, 1, 3);
        }
    }
    clearSquare();
    return true;
}

void PaintByRegionGrowing(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, const QString& Kind) {
    const int P5 = ctx.P(5);
    const bool watercolor = Kind == QStringLiteral("Watercolor");
    const TextureTable& tex = watercolor ? toolkit::WatercolorTexture : toolkit::ImpastoTexture;
    const int texMean = tex.mean();

    Bitmap source24;
    const Bitmap& src = toolkit::As24bit(Source, source24);
    const int W = src.width(), H = src.height();
    toolkit::checkLimits(W, H);

    // The result view shows the picture cleared while the regions grow, and the finished picture drawn
    // in; the run's result is made from Destination either way, so with no window neither is done.
    if (ctx.main.Busy && !ctx.main.ManualBrushActive && ctx.views.showsWork()) {
        Canvas(ctx.main.Image2).fillRect(Rect{0, 0, ctx.main.Image2.width(), ctx.main.Image2.height()});
        ctx.views.refreshResult();
    }
    Bitmap mark;
    if (!PrepareWhiteTargets(Destination, mark, W, H)) return;
    ReportProgress(ctx, 0, 85, 1, 1);

    RegionGrowingMode mode;
    mode.texture = &tex;
    mode.grainStrength = P5;
    mode.startsWhite = true;
    if (!GrowAndPaintRegions(ctx, src, Destination, mark, mode)) return;

    const std::vector<const uint8_t*> s = rowTable(src);
    const std::vector<uint8_t*> d = rowTable(Destination);

    ReportProgress(ctx, 85, 85, 1, 1);
    const int shift = 127 - ctx.P(4);
    const uint32_t start = toolkit::RandSeed;
    const SeedJump column = SeedJump::by(uint64_t(H));
    // Three steps, each pixel by itself, so a row takes all three in turn.
    toolkit::ParallelFor(0, H, toolkit::GrainFor(H), [&](int yb, int ye) {
        for (int y = yb; y < ye; ++y) {
            const uint8_t* const srow = s[size_t(y)];
            uint8_t* const drow = d[size_t(y)];
            // What the regions left white takes the source colour with grain.
            for (int x = 0; x < W; ++x) {
                uint8_t* p = drow + 3 * x;
                if (!isWhite(p)) continue;
                const uint8_t* q = srow + 3 * x;
                const int cell = tex(x % 1023, y % 767);
                for (int c = 0; c < 3; ++c) p[c] = clamp254(grain(q[c], texMean, cell, P5));
            }
            // Lightening: one draw per pixel, columns outer, for both kinds. The draw of pixel (x, y)
            // is the (x H + y + 1)-th from here, so each row finds its own draws by skipping ahead: H
            // draws from one column to the next.
            uint32_t seed = SeedJump::by(uint64_t(y) + 1).apply(start);
            for (int x = 0; x < W; ++x, seed = column.apply(seed)) {
                uint8_t* p = drow + 3 * x;
                int v = watercolor ? (p[0] + p[1] + p[2]) >> 5 : 0;
                v += int((uint64_t(uint32_t(v >> 2)) * seed) >> 32);
                for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + v - shift);
            }
            // Darkening along the source's edges; the last column and row are left alone.
            if (y == H - 1) continue;
            const uint8_t* const nextRow = s[size_t(y + 1)];
            for (int x = 0; x < W - 1; ++x) {
                const uint8_t* a = srow + 3 * x;
                const uint8_t* right = a + 3;
                const uint8_t* below = nextRow + 3 * x;
                int e = 0;
                for (int c = 0; c < 3; ++c) e += std::abs(a[c] - right[c]) + std::abs(a[c] - below[c]);
                e /= 4;
                const int lum = (a[0] + a[1] + a[2]) / 3;
                const int dark = std::min(65, e * (356 - lum) / 256);
                if (dark < 5) continue;
                uint8_t* p = drow + 3 * x;
                for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] - dark);
            }
        }
    });
    toolkit::SetRandSeed(SeedJump::by(uint64_t(W) * uint64_t(H)).apply(start));

    toolkit::AdjustSaturation(ctx, Destination, (ctx.P(3) - 50) * 2);
    if (ctx.main.Busy && !ctx.main.ManualBrushActive && ctx.views.showsWork()) {
        Canvas(ctx.main.Image2).draw(0, 0, Destination);
        ctx.views.refreshResult();
    }
    ctx.views.setCursor(toolkit::CursorShape::Default);
    ctx.main.Busy = false;
}

namespace {

QString kindOf(int style) { return style == 8 ? QStringLiteral("Watercolor") : QStringLiteral("Impasto"); }

template <int Style>
void previewRegionGrowing(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    PaintByRegionGrowing(ctx, crop, dst, kindOf(Style));
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

template <int Style>
void retouchRegionGrowing(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintByRegionGrowing(ctx, patch, dst, kindOf(Style));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessRegionGrowing(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    // Made white, the source's size, before anything reads it.
    Bitmap blank;
    ctx.main.Busy = true;
    PaintByRegionGrowing(ctx, copy, blank, kindOf(ctx.panel.StyleIndex));
    EndRun(ctx, host, &blank);
}

void FillRegionGrowingRows(StyleRow& row) {
    if (row.index != 8 && row.index != 9) return;
    row.fullRun = ProcessRegionGrowing;
    row.preview = row.index == 8 ? previewRegionGrowing<8> : previewRegionGrowing<9>;
    row.retouch = row.index == 8 ? retouchRegionGrowing<8> : retouchRegionGrowing<9>;
}

}  // namespace styles
