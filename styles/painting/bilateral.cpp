#include "styles/painting/bilateral.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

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

// One row pair's blocks (see blockRow), in the form the processor runs fastest.
using BlockRowFn = void (*)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                            uint8_t*, uint8_t*, uint8_t*, int, int);

// The picture while it is swept: for every row, each channel (blue, green, red) in two arrays, the even
// and the odd columns. A block's four pixels are then the same index (or the next one) of four arrays,
// so a row pair's blocks are one loop over plain arrays that the compiler turns into vector code.
class SweepPlanes {
public:
    explicit SweepPlanes(const Bitmap& b)
        : W_(b.width()), H_(b.height()), half_((W_ + 1) / 2), pitch_(6 * size_t(half_)),
          // Every byte is written below, by the rows on the pool: no zeros first.
          data_(new uint8_t[size_t(W_ > 0 ? H_ : 0) * pitch_]), base_(data_.get()) {
        split(toolkit::ReadRows(b), false);
    }

    // The planes in b's own pixels, each row's planes in the row's bytes, for a b whose pixels no one
    // else reads or shares while it is swept (see fitsInPlace): no picture of planes beside it.
    struct InPlace {};
    SweepPlanes(Bitmap& b, InPlace)
        : W_(b.width()), H_(b.height()), half_((W_ + 1) / 2), pitch_(size_t(b.bytesPerLine())), base_(nullptr) {
        const toolkit::WritableRows rows(b);  // b's pixels are its own: nothing is copied
        base_ = rows[0];
        inPlace_ = base_;
        split(toolkit::ReadRows(std::as_const(b)), true);
    }
    // Whether b's rows hold their planes: its pixels its own, and six half rows fit a row.
    static bool fitsInPlace(const Bitmap& b) {
        return !b.isEmpty() && b.image().isDetached() && b.pixelFormat() == PixelFormat::pf24bit &&
               size_t(b.bytesPerLine()) >= 6 * size_t((b.width() + 1) / 2);
    }

    // Writes the planes back into b; with a shift, every channel of rows 1 .. H - 1 and columns
    // 1 .. W - 1 becomes channel + shift, clamped (row 0 and column 0 as they are).
    void store(Bitmap& b, int shift = 0);

    void sweep(int sweep, int threshold);
    // Sweeps first .. first + count - 1, as that many calls of sweep() give.
    void sweeps(int first, int count, int threshold);

private:
    // Runs, in sweep order, every block of sweeps first .. first + count - 1 that lies in rows
    // [top, bottom) and whose two rows have had all the sweeps before it; level[r] counts the sweeps
    // of the group row r has had.
    void advance(int top, int bottom, int first, int count, int threshold, uint8_t* level, BlockRowFn rowFn);
    void blockPair(int r0, int o, int threshold, BlockRowFn rowFn);

    uint8_t* plane(int y, int c, int parity) {
        return base_ + size_t(y) * pitch_ + size_t(2 * c + parity) * size_t(half_);
    }
    // The rows of the picture into the planes; `inPlace`, each row from a copy of itself.
    void split(const toolkit::ReadRows& rows, bool inPlace);

    int W_, H_, half_;
    size_t pitch_;  // bytes from one row's planes to the next
    std::unique_ptr<uint8_t[]> data_;
    uint8_t* base_;
    const uint8_t* inPlace_ = nullptr;  // the pixels the planes are in, when they are a picture's
};

// One row of the picture from its six planes (e: even columns, o: odd, per channel), each pixel's
// channels plus `shift`, clamped, when `shifted`; pixel 0 stays as it is either way. Pixel by pixel
// pair, the six planes' bytes side by side, so that the loop vectorises.
[[gnu::always_inline]] inline void storeRowBody(const uint8_t* const* e, const uint8_t* const* o, uint8_t* __restrict dst,
                                                int W, bool shifted, int shift) {
    const uint8_t* __restrict e0 = e[0];
    const uint8_t* __restrict e1 = e[1];
    const uint8_t* __restrict e2 = e[2];
    const uint8_t* __restrict o0 = o[0];
    const uint8_t* __restrict o1 = o[1];
    const uint8_t* __restrict o2 = o[2];
    const int pairs = W / 2;
    if (!shifted) {
        for (int j = 0; j < pairs; ++j) {
            uint8_t* d = dst + 6 * j;
            d[0] = e0[j], d[1] = e1[j], d[2] = e2[j], d[3] = o0[j], d[4] = o1[j], d[5] = o2[j];
        }
        if (W % 2) dst[3 * (W - 1)] = e0[pairs], dst[3 * (W - 1) + 1] = e1[pairs], dst[3 * (W - 1) + 2] = e2[pairs];
        return;
    }
    const int16_t sh = int16_t(shift);
    auto add = [sh](uint8_t v) {
        const int16_t a = int16_t(v + sh);
        return uint8_t(a < 0 ? 0 : (a > 255 ? 255 : a));
    };
    for (int j = 0; j < pairs; ++j) {
        uint8_t* d = dst + 6 * j;
        d[0] = add(e0[j]), d[1] = add(e1[j]), d[2] = add(e2[j]), d[3] = add(o0[j]), d[4] = add(o1[j]), d[5] = add(o2[j]);
    }
    if (W % 2)
        dst[3 * (W - 1)] = add(e0[pairs]), dst[3 * (W - 1) + 1] = add(e1[pairs]), dst[3 * (W - 1) + 2] = add(e2[pairs]);
    dst[0] = e0[0], dst[1] = e1[0], dst[2] = e2[0];
}

// One row of the picture into its six planes (see storeRowBody), pixel pair by pixel pair.
[[gnu::always_inline]] inline void splitRowBody(const uint8_t* __restrict src, uint8_t* const* e, uint8_t* const* o, int W) {
    uint8_t* __restrict e0 = e[0];
    uint8_t* __restrict e1 = e[1];
    uint8_t* __restrict e2 = e[2];
    uint8_t* __restrict o0 = o[0];
    uint8_t* __restrict o1 = o[1];
    uint8_t* __restrict o2 = o[2];
    const int pairs = W / 2;
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* d = src + 6 * j;
        e0[j] = d[0], e1[j] = d[1], e2[j] = d[2], o0[j] = d[3], o1[j] = d[4], o2[j] = d[5];
    }
    if (W % 2) e0[pairs] = src[3 * (W - 1)], e1[pairs] = src[3 * (W - 1) + 1], e2[pairs] = src[3 * (W - 1) + 2];
}

using SplitRowFn = void (*)(const uint8_t*, uint8_t* const*, uint8_t* const*, int);
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]] void splitRowAvx512(const uint8_t* src, uint8_t* const* e,
                                                                          uint8_t* const* o, int W) {
    splitRowBody(src, e, o, W);
}
[[gnu::target("avx2")]] void splitRowAvx2(const uint8_t* src, uint8_t* const* e, uint8_t* const* o, int W) {
    splitRowBody(src, e, o, W);
}
void splitRowPlain(const uint8_t* src, uint8_t* const* e, uint8_t* const* o, int W) { splitRowBody(src, e, o, W); }

using StoreRowFn = void (*)(const uint8_t* const*, const uint8_t* const*, uint8_t*, int, bool, int);
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]] void storeRowAvx512(const uint8_t* const* e,
                                                                          const uint8_t* const* o, uint8_t* dst,
                                                                          int W, bool shifted, int shift) {
    storeRowBody(e, o, dst, W, shifted, shift);
}
[[gnu::target("avx2")]] void storeRowAvx2(const uint8_t* const* e, const uint8_t* const* o, uint8_t* dst, int W,
                                          bool shifted, int shift) {
    storeRowBody(e, o, dst, W, shifted, shift);
}
void storeRowPlain(const uint8_t* const* e, const uint8_t* const* o, uint8_t* dst, int W, bool shifted, int shift) {
    storeRowBody(e, o, dst, W, shifted, shift);
}

StoreRowFn storeRowFor() {
    static const StoreRowFn fn = [] {
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kAvx512Vbmi))
            return &storeRowAvx512;
        return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2) ? &storeRowAvx2 : &storeRowPlain;
    }();
    return fn;
}

void SweepPlanes::split(const toolkit::ReadRows& rows, bool inPlace) {
    static const SplitRowFn rowFn = [] {
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kAvx512Vbmi))
            return &splitRowAvx512;
        return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2) ? &splitRowAvx2 : &splitRowPlain;
    }();
    toolkit::ParallelFor(0, H_, toolkit::RowGrain(H_, W_), [&](int y0, int y1) {
        std::vector<uint8_t> copy(inPlace ? 3 * size_t(W_) : 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src = rows[y];
            if (inPlace) src = static_cast<const uint8_t*>(std::memcpy(copy.data(), src, copy.size()));
            uint8_t* e[3] = {plane(y, 0, 0), plane(y, 1, 0), plane(y, 2, 0)};
            uint8_t* o[3] = {plane(y, 0, 1), plane(y, 1, 1), plane(y, 2, 1)};
            rowFn(src, e, o, W_);
        }
    });
}

void SweepPlanes::store(Bitmap& b, int shift) {
    const bool same = inPlace_ != nullptr && !b.isEmpty() && std::as_const(b).scanLine(0) == inPlace_;
    if (!same) toolkit::OwnPixels(b, false);  // every row is written whole: a shared picture is not copied first
    const toolkit::WritableRows rows(b);
    const StoreRowFn rowFn = storeRowFor();
    toolkit::ParallelFor(0, H_, toolkit::RowGrain(H_, W_), [&](int y0, int y1) {
        // A row's planes in its own bytes are copied out before the row is written.
        std::vector<uint8_t> copy(same ? 6 * size_t(half_) : 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* from = plane(y, 0, 0);
            if (same) from = static_cast<const uint8_t*>(std::memcpy(copy.data(), from, copy.size()));
            const uint8_t* e[3] = {from, from + 2 * size_t(half_), from + 4 * size_t(half_)};
            const uint8_t* o[3] = {from + size_t(half_), from + 3 * size_t(half_), from + 5 * size_t(half_)};
            rowFn(e, o, rows[y], W_, shift != 0 && y > 0, shift);
        }
    });
}

// The blocks of one row pair. P is index j of the `p` arrays, Q1 the index j of `q1` (the caller has
// moved those by the grid's offset), Q2 and Q3 likewise in the lower row. Per block: the distance of
// Qn from P is the largest of 2 |dR|, |dG| and |dB|; Qn joins when that is below
// T = threshold + (P.R + P.G + P.B) div 30 - 25; the mean of P and the joined pixels is sum div count
// plus 1 when the remainder is above count div 2, which for the counts 2, 3 and 4 is sum div 2,
// (sum + 1) div 3 and (sum + 1) div 4; with no pixel joined the block stays as it is. No branch and
// only constant divisors, so every step has a vector form.
[[gnu::always_inline]] inline void blockRow(uint8_t* __restrict pb, uint8_t* __restrict pg, uint8_t* __restrict pr,
                                            uint8_t* __restrict ab, uint8_t* __restrict ag, uint8_t* __restrict ar,
                                            uint8_t* __restrict bb, uint8_t* __restrict bg, uint8_t* __restrict br,
                                            uint8_t* __restrict cb, uint8_t* __restrict cg, uint8_t* __restrict cr,
                                            int n, int threshold) {
    // Every value fits 16 bits (sums up to 1020, distances up to 510, thresholds from -25 to 255), so
    // the loop works in 16-bit lanes.
    using i16 = int16_t;
    using u16 = uint16_t;
    const i16 base = i16(threshold - 25);
    for (int j = 0; j < n; ++j) {
        const i16 PB = pb[j], PG = pg[j], PR = pr[j];
        const i16 T = i16(base + i16(u16(PB + PG + PR) / 30));
        const i16 AB = ab[j], AG = ag[j], AR = ar[j];
        const i16 BB = bb[j], BG = bg[j], BR = br[j];
        const i16 CB = cb[j], CG = cg[j], CR = cr[j];
        auto dist = [&](i16 qb, i16 qg, i16 qr) {
            const i16 db = i16(qb > PB ? qb - PB : PB - qb), dg = i16(qg > PG ? qg - PG : PG - qg);
            const i16 dr = i16(2 * (qr > PR ? qr - PR : PR - qr));
            return std::max(std::max(dr, dg), db);
        };
        // Masks of all ones for the joined pixels and for the count, so that nothing branches.
        const i16 ja = i16(-i16(dist(AB, AG, AR) < T)), jb = i16(-i16(dist(BB, BG, BR) < T)), jc = i16(-i16(dist(CB, CG, CR) < T));
        const i16 count = i16(1 - ja - jb - jc);
        const i16 k1 = i16(-i16(count == 1)), k2 = i16(-i16(count == 2)), k3 = i16(-i16(count == 3)), k4 = i16(-i16(count == 4));
        auto mean = [&](i16 sum) {
            const u16 up = u16(sum + 1);
            return i16((sum & k1) | (i16(sum >> 1) & k2) | (i16(up / 3) & k3) | (i16(up >> 2) & k4));
        };
        const i16 MB = mean(i16(PB + (AB & ja) + (BB & jb) + (CB & jc)));
        const i16 MG = mean(i16(PG + (AG & ja) + (BG & jb) + (CG & jc)));
        const i16 MR = mean(i16(PR + (AR & ja) + (BR & jb) + (CR & jc)));
        pb[j] = uint8_t(MB), pg[j] = uint8_t(MG), pr[j] = uint8_t(MR);
        ab[j] = uint8_t((MB & ja) | (AB & ~ja)), ag[j] = uint8_t((MG & ja) | (AG & ~ja)), ar[j] = uint8_t((MR & ja) | (AR & ~ja));
        bb[j] = uint8_t((MB & jb) | (BB & ~jb)), bg[j] = uint8_t((MG & jb) | (BG & ~jb)), br[j] = uint8_t((MR & jb) | (BR & ~jb));
        cb[j] = uint8_t((MB & jc) | (CB & ~jc)), cg[j] = uint8_t((MG & jc) | (CG & ~jc)), cr[j] = uint8_t((MR & jc) | (CR & ~jc));
    }
}

// The loop compiled for 512-bit vectors (twice the lanes of 256-bit ones, the same bytes), for 256-bit
// vectors and for the rest, and chosen by the processor.
#define ARTEMOR_BLOCK_ROW_ARGS                                                                                     \
    uint8_t *pb, uint8_t *pg, uint8_t *pr, uint8_t *ab, uint8_t *ag, uint8_t *ar, uint8_t *bb, uint8_t *bg,       \
        uint8_t *br, uint8_t *cb, uint8_t *cg, uint8_t *cr, int n, int threshold
[[gnu::target("avx512f,avx512bw,avx512vl")]] void blockRowAvx512(ARTEMOR_BLOCK_ROW_ARGS) {
    blockRow(pb, pg, pr, ab, ag, ar, bb, bg, br, cb, cg, cr, n, threshold);
}
[[gnu::target("avx2")]] void blockRowAvx2(ARTEMOR_BLOCK_ROW_ARGS) {
    blockRow(pb, pg, pr, ab, ag, ar, bb, bg, br, cb, cg, cr, n, threshold);
}
void blockRowPlain(ARTEMOR_BLOCK_ROW_ARGS) { blockRow(pb, pg, pr, ab, ag, ar, bb, bg, br, cb, cg, cr, n, threshold); }
#undef ARTEMOR_BLOCK_ROW_ARGS

BlockRowFn blockRowFor() {
    static const BlockRowFn fn = [] {
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl)) return &blockRowAvx512;
        return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2) ? &blockRowAvx2 : &blockRowPlain;
    }();
    return fn;
}

void SweepPlanes::blockPair(int r0, int o, int threshold, BlockRowFn rowFn) {
    const int r1 = r0 + 1;
    const int n = W_ / 2 - 1;  // blocks j = 0 .. W div 2 - 2
    // P's column 2j + o is index j of parity o; the next column is index j + o of the other parity.
    uint8_t* p[3] = {plane(r0, 0, o), plane(r0, 1, o), plane(r0, 2, o)};
    uint8_t* a[3] = {plane(r0, 0, 1 - o) + o, plane(r0, 1, 1 - o) + o, plane(r0, 2, 1 - o) + o};
    uint8_t* b[3] = {plane(r1, 0, o), plane(r1, 1, o), plane(r1, 2, o)};
    uint8_t* c[3] = {plane(r1, 0, 1 - o) + o, plane(r1, 1, 1 - o) + o, plane(r1, 2, 1 - o) + o};
    rowFn(p[0], p[1], p[2], a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2], n,
                                           threshold);
}

void SweepPlanes::sweep(int sweep, int threshold) {
    if (H_ < 4 || W_ < 4) return;
    const int o = sweep % 2;
    const BlockRowFn rowFn = blockRowFor();
    // Each 2 x 2 block changes only its own pixels, so the row pairs are independent.
    const int pairs = H_ / 2 - 1;
    toolkit::ParallelFor(0, pairs, toolkit::GrainFor(pairs, 8), [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) blockPair(2 * k + o, o, threshold, rowFn);
    });
}

void SweepPlanes::advance(int top, int bottom, int first, int count, int threshold, uint8_t* level, BlockRowFn rowFn) {
    const int pairs = H_ / 2 - 1;
    for (int s = 0; s < count; ++s) {
        const int o = (first + s) % 2;
        // Rows [o, o + 2 pairs) lie in the sweep's blocks; the others have nothing to do in it.
        const int covered0 = o, covered1 = o + 2 * pairs;
        for (int r = top; r < bottom; ++r)
            if ((r < covered0 || r >= covered1) && level[r] == s) level[r] = uint8_t(s + 1);
        int r0 = std::max(top, covered0);
        if ((r0 - o) % 2) ++r0;
        for (; r0 + 1 < std::min(bottom, covered1); r0 += 2) {
            if (level[r0] != s || level[r0 + 1] != s) continue;
            blockPair(r0, o, threshold, rowFn);
            level[r0] = level[r0 + 1] = uint8_t(s + 1);
        }
    }
}

// A sweep reads and writes the whole picture, and one block reads only its own four pixels; so rather
// than one sweep after another over the whole picture, bands of rows small enough to stay in the core's
// cache take a group of sweeps each. A band cannot do the blocks that reach into the next band, nor,
// sweep by sweep, the blocks whose rows are waiting on those, so next to every boundary a wedge of rows
// is left behind; the strips around the boundaries then finish their group, each on its own. Every
// block still runs once, on the pixels that the sweep before left, so the result is that of the sweeps
// one by one.
void SweepPlanes::sweeps(int first, int count, int threshold) {
    if (H_ < 4 || W_ < 4) return;
    const BlockRowFn rowFn = blockRowFor();
    // A band's wedges reach at most kGroup + 1 rows from its boundaries, so the strips around two
    // boundaries never meet.
    constexpr int kBand = 96, kGroup = 16;
    static_assert(kBand >= 2 * (kGroup + 2) && kBand % 2 == 0);
    std::vector<uint8_t> level(size_t(H_), 0);
    const int bands = (H_ + kBand - 1) / kBand;
    for (int done = 0; done < count; done += kGroup) {
        const int g = std::min(kGroup, count - done);
        std::fill(level.begin(), level.end(), uint8_t(0));
        toolkit::ParallelFor(0, bands, 1, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                advance(b * kBand, std::min(H_, (b + 1) * kBand), first + done, g, threshold, level.data(), rowFn);
        });
        toolkit::ParallelFor(1, bands, 1, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                advance(std::max(0, b * kBand - kGroup - 2), std::min(H_, b * kBand + kGroup + 2), first + done, g,
                        threshold, level.data(), rowFn);
        });
    }
}

}  // namespace

namespace {
void sharpenThrice(Bitmap& b);
}  // namespace

namespace detail {

void BilateralSweep(Bitmap& picture, int sweep, int threshold) {
    if (picture.height() < 4 || picture.width() < 4) return;
    SweepPlanes planes(picture);
    planes.sweep(sweep, threshold);
    planes.store(picture);
}

void SharpenThrice(Bitmap& picture) { sharpenThrice(picture); }

void BilateralSweeps(Bitmap& picture, int first, int count, int threshold) {
    if (picture.height() < 4 || picture.width() < 4) return;
    SweepPlanes planes(picture);
    planes.sweeps(first, count, threshold);
    planes.store(picture);
}

}  // namespace detail

namespace {

// One row of Sharpen3x3 from the rows above, at and below it as they were (`cs` a work row of n
// sums): the inner bytes take 5 times the centre less the mean of its 8 neighbours (their sum div 8),
// div 4, held to 0 .. 255; the outer pixel on each side stays as it was.
[[gnu::always_inline]] inline void sharpenRowBody(const uint8_t* __restrict up, const uint8_t* __restrict c,
                                                  const uint8_t* __restrict dn, uint16_t* __restrict cs,
                                                  uint8_t* __restrict out, int n) {
    for (int i = 0; i < n; ++i) cs[i] = uint16_t(up[i] + c[i] + dn[i]);
    for (int i = 3; i < n - 3; ++i) {
        const uint32_t v = c[i], sum = uint32_t(uint16_t(cs[i - 3] + cs[i] + cs[i + 3]));
        const int m = int(sum - v) >> 3;
        int t = int(5 * v) - m;
        t = t < 0 ? 0 : t >> 2;
        out[i] = uint8_t(t > 255 ? 255 : t);
    }
    for (int i = 0; i < 3; ++i) out[i] = c[i], out[n - 3 + i] = c[n - 3 + i];
}

using SharpenRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint16_t*, uint8_t*, int);
[[gnu::target("avx512f,avx512bw,avx512vl")]] void sharpenRowAvx512(const uint8_t* up, const uint8_t* c,
                                                                 const uint8_t* dn, uint16_t* cs, uint8_t* out,
                                                                 int n) {
    sharpenRowBody(up, c, dn, cs, out, n);
}
[[gnu::target("avx2")]] void sharpenRowAvx2(const uint8_t* up, const uint8_t* c, const uint8_t* dn, uint16_t* cs,
                                            uint8_t* out, int n) {
    sharpenRowBody(up, c, dn, cs, out, n);
}
void sharpenRowPlain(const uint8_t* up, const uint8_t* c, const uint8_t* dn, uint16_t* cs, uint8_t* out, int n) {
    sharpenRowBody(up, c, dn, cs, out, n);
}

// Sharpen3x3 three times over b, in one go over the rows: each chunk of rows carries its rows
// through the three passes in rings of rows, pass t one row behind pass t - 1, so the picture is read
// and written once instead of three times. The first and last rows stay as they are, as each pass
// leaves them. A chunk reads the picture's rows as they were up to three rows beyond its own, which its
// neighbours write: those are kept before any chunk starts.
void sharpenThrice(Bitmap& b) {
    const int W = b.width(), H = b.height();
    if (W < 3 || H < 3) {
        for (int k = 0; k < 3; ++k) toolkit::Sharpen3x3(b);
        return;
    }
    toolkit::checkLimits(W, H, INT_MAX);
    constexpr int T = 3;
    const int n = 3 * W;
    const size_t bytes = size_t(n);
    const toolkit::WritableRows rows(b);
    const int grain = std::max(toolkit::RowGrain(H, W, 32), 4 * T);
    const int chunks = (H + grain - 1) / grain;
    // Rows first - T .. first + T - 1 of every chunk boundary, as they were.
    std::vector<uint8_t> kept(size_t(chunks) * 2 * T * bytes);
    for (int k = 1; k < chunks; ++k)
        for (int j = 0; j < 2 * T; ++j) {
            const int q = std::clamp(k * grain - T + j, 0, H - 1);
            std::memcpy(&kept[(size_t(k) * 2 * T + size_t(j)) * bytes], rows[q], bytes);
        }
    static const SharpenRowFn rowFn = [] {
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl)) return &sharpenRowAvx512;
        return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2) ? &sharpenRowAvx2 : &sharpenRowPlain;
    }();
    toolkit::ParallelFor(0, H, grain, [&](int y0, int y1) {
        const int chunk = y0 / grain;
        std::vector<uint8_t> ring(size_t(T - 1) * 4 * bytes);
        std::vector<uint16_t> sums(bytes);
        // Row q as it was (pass 0) or after pass t, the nearest row for one outside the picture.
        auto original = [&](int q) -> const uint8_t* {
            if (q < y0) return &kept[(size_t(chunk) * 2 * T + size_t(q - (y0 - T))) * bytes];
            if (q >= y1) return &kept[(size_t(chunk + 1) * 2 * T + size_t(T + q - y1)) * bytes];
            return rows[q];
        };
        auto slot = [&](int t, int q) { return ring.data() + (size_t(t - 1) * 4 + size_t(q & 3)) * bytes; };
        auto rowOf = [&](int t, int q) -> const uint8_t* { return t == 0 ? original(q) : slot(t, q); };
        for (int r = std::max(0, y0 - (T - 1)); r < y1 + T; ++r) {
            for (int t = 1; t <= T; ++t) {
                const int q = r - (t - 1);
                if (q < std::max(0, y0 - (T - t)) || q >= std::min(H, y1 + (T - t))) continue;
                uint8_t* out = t == T ? rows[q] : slot(t, q);
                const uint8_t* c = rowOf(t - 1, q);
                if (q == 0 || q == H - 1) {
                    if (out != c) std::memcpy(out, c, bytes);
                    continue;
                }
                rowFn(rowOf(t - 1, q - 1), c, rowOf(t - 1, q + 1), sums.data(), out, n);
            }
        }
    });
}

// PaintBilateralSmooth; with `spent`, for a caller that has no use for the prepared source afterwards,
// the source's pixels are let go before the sweeps, so that the destination, which shares them, has
// them to itself instead of new ones, and the source is empty on return. With `privateDestination`
// too, for a destination that nothing else reads or shows while it is swept, the sweeps' planes are
// laid in its own pixels where they fit, instead of in a picture of planes beside it.
void paintBilateralSmooth(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int Pass, int Passes, bool spent,
                          bool privateDestination) {
    toolkit::SetRandSeed(1969);
    BusyCursor cursor(ctx);
    const bool preview = ctx.previewMode();
    Source.setPixelFormat(PixelFormat::pf24bit);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);

    Destination.setPixelFormat(PixelFormat::pf24bit);
    // The destination is white, the source's size, until the prepared source replaces it. Only a stop
    // during the preparation shows it so, and only then is it made (a whole white picture at once,
    // often a copy first of the source it shares, is most of the preparation's single-threaded time);
    // a destination that is the source itself is whitened first, as the preparation then works on it.
    auto whiten = [&] {
        if (Destination.width() != W || Destination.height() != H) Destination.setSize(W, H);
        Destination.fill(toolkit::kWhite);
    };
    const bool inPlace = &Destination == &Source;
    if (inPlace) whiten();

    toolkit::SoftenBitmap(Source);
    toolkit::AdjustSaturation(ctx, Source, 15);
    if (!preview && ctx.pumpAndPoll()) {
        if (!inPlace) whiten();
        return;
    }
    toolkit::EnhanceLocalContrast(ctx, Source, 25);
    if (!preview && ctx.pumpAndPoll()) {
        if (!inPlace) whiten();
        return;
    }
    if (!inPlace) Destination.assign(Source);
    ctx.views.setCursor(CursorShape::Default);

    const int sweeps = ctx.panel.position(toolkit::TrackBar5);
    const int threshold = ctx.panel.position(toolkit::TrackBar1);
    {
        // A destination of the caller's own, which nothing reads while it is swept, holds the planes in
        // its own pixels once the spent source lets them go.
        if (spent && !inPlace) Source.image() = QImage();
        std::optional<SweepPlanes> held;
        if (spent && privateDestination && SweepPlanes::fitsInPlace(Destination))
            held.emplace(Destination, SweepPlanes::InPlace{});
        else
            held.emplace(std::as_const(Destination));
        SweepPlanes& planes = *held;
        // The sweeps run in groups (see SweepPlanes::sweeps); each sweep's progress call, pump and stop
        // check come first, in order, and a stop leaves the sweeps before it done.
        constexpr int kCalls = 16;
        for (int i = 0; i <= sweeps;) {
            int count = 0;
            bool stop = false;
            while (count < kCalls && i + count <= sweeps) {
                if (!preview) {
                    ReportProgress(ctx, i + count, sweeps, Pass, Passes);
                    if (ctx.pumpAndPoll()) {
                        stop = true;
                        break;
                    }
                }
                ++count;
            }
            planes.sweeps(i, count, threshold);
            i += count;
            if (stop) {
                planes.store(Destination);
                return;
            }
        }
        // The brightness shift is laid while the planes are written back.
        planes.store(Destination, ctx.panel.position(toolkit::TrackBar3) - 127);
    }
    if (ctx.panel.CheckBox2) toolkit::SoftenBitmap(Destination);
    sharpenThrice(Destination);
    if (ctx.panel.CheckBox3)
        toolkit::ApplyPaperTexture(Destination, ctx.main.Image4, toolkit::TextureStrength(ctx.panel.TextureListIndex));
}

}  // namespace

void PaintBilateralSmooth(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int Pass, int Passes) {
    paintBilateralSmooth(ctx, Source, Destination, Pass, Passes, false, false);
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
    paintBilateralSmooth(ctx, a, dst, 1, 1, true, false);
}

}  // namespace

void ProcessPainting3(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    Bitmap a = SourceCopy(ctx);
    Bitmap b = SourceCopy(ctx);
    toolkit::MedianFilterHist(ctx, a, b, ctx.P(2) + 1, 1, 2);
    toolkit::Sharpen3x3(b);
    paintBilateralSmooth(ctx, b, a, 2, 2, true, true);  // b is not used after, and a is the run's own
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
