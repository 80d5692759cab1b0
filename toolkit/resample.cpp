/*
 * Crops, resamples and cuts sprite-sheet tiles by moving pixel rows between Bitmaps through
 * scanLine pointers. Crop and tile copies go through copyBlock, which clips against both pictures
 * and converts between 24 and 32 bits. The bilinear resizes precompute per-column source offsets
 * and weights, then fill destination rows in ParallelFor chunks. The resizes copy the source aside
 * first when it is also the destination.
 */
#include "toolkit/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

namespace toolkit {

namespace {

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst, converting between 24 and 32 bits
// (alpha 255 when the source has none). Only the part inside both bitmaps is touched.
void copyBlock(Bitmap& dst, int dx, int dy, const Bitmap& src, int64_t sx, int64_t sy, int w, int h) {
    if (dst.isEmpty() || src.isEmpty() || w <= 0 || h <= 0) return;
    // Clip against the source, then against the destination, shifting both corners together.
    int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;  // block-relative
    // Bounds only move inward: with sx = -3, w = 10 and a 5-pixel-wide source, x0 = 3 and x1 = 8,
    // so block columns 3..7 read source columns 0..4.
    x0 = std::max<int64_t>(x0, -int64_t(sx));
    y0 = std::max<int64_t>(y0, -int64_t(sy));
    x1 = std::min<int64_t>(x1, int64_t(src.width()) - sx);
    y1 = std::min<int64_t>(y1, int64_t(src.height()) - sy);
    x0 = std::max<int64_t>(x0, -int64_t(dx));
    y0 = std::max<int64_t>(y0, -int64_t(dy));
    x1 = std::min<int64_t>(x1, int64_t(dst.width()) - dx);
    y1 = std::min<int64_t>(y1, int64_t(dst.height()) - dy);
    if (x0 >= x1 || y0 >= y1) return;
    const int sbpp = src.bytesPerPixel(), dbpp = dst.bytesPerPixel();
    const int n = int(x1 - x0);
    for (int64_t by = y0; by < y1; ++by) {
        const uint8_t* s = src.scanLine(int(sy + by)) + size_t(sx + x0) * sbpp;
        uint8_t* d = dst.scanLine(int(dy + by)) + size_t(dx + x0) * dbpp;
        // Only 3- and 4-byte pixels are handled; with unequal depths, a 3-byte destination means a
        // 4-byte source whose alpha is dropped.
        if (sbpp == dbpp) {
            std::memmove(d, s, size_t(n) * sbpp);
        } else if (dbpp == 3) {
            for (int i = 0; i < n; ++i, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else {
            for (int i = 0; i < n; ++i, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    }
}

// The picture as 24 bits: the bitmap itself when it already is, else a converted copy in `holder`.
const Bitmap& as24(const Bitmap& b, Bitmap& holder) {
    // holder is filled only when a conversion is needed, so the caller's bitmap keeps its format.
    if (b.pixelFormat() == PixelFormat::pf24bit) return b;
    holder.assign(b);
    holder.setPixelFormat(PixelFormat::pf24bit);
    return holder;
}

}  // namespace

void CropBitmap(Bitmap& bitmap, int X1, int Y1, int X2, int Y2) {
    // The block starts at (X1, Y1) whatever the corners' order: X1 = 10, X2 = 4 gives six columns
    // from 10 on. The 64-bit difference stays exact for extreme ints.
    const int64_t w = std::llabs(int64_t(X1) - X2), h = std::llabs(int64_t(Y1) - Y2);
    if (w > INT32_MAX || h > INT32_MAX) throw RangeError();
    // A fresh bitmap, so parts outside the source keep its initial colour rather than old pixels.
    Bitmap tmp(int(w), int(h), PixelFormat::pf24bit);
    copyBlock(tmp, 0, 0, bitmap, X1, Y1, int(w), int(h));
    bitmap.assign(tmp);
}

void SmoothResize(const Bitmap& srcIn, Bitmap& dst) {
    const int wd = dst.width(), hd = dst.height();
    if (dst.isEmpty() || srcIn.isEmpty()) return;
    constexpr int kMaxWidth = 21845;  // 3 bytes per pixel addressed as 0..65535
    if (srcIn.width() > kMaxWidth || wd > kMaxWidth) throw RangeError();
    Bitmap holder;
    // Resampling a bitmap into itself would read pixels already written.
    if (&srcIn == &dst) holder.assign(srcIn);
    const Bitmap& src0 = &srcIn == &dst ? holder : srcIn;
    Bitmap holder24;
    // The source is converted only on a copy in holder24; the destination, by contrast, is
    // converted in place.
    const Bitmap& src = as24(src0, holder24);
    if (dst.pixelFormat() != PixelFormat::pf24bit) dst.setPixelFormat(PixelFormat::pf24bit);

    const int ws = src.width(), hs = src.height();
    // Source pixels per destination pixel, in 15-bit fixed point and truncated: ws = 5, wd = 8
    // gives 16384, so column 3 reads at 49152, columns 1 and 2 blended evenly. The height is not
    // limited, so ystep is 64-bit.
    const int xstep = int((int64_t(ws - 1) * 32768) / wd);
    const int64_t ystep = (int64_t(hs - 1) * 32768) / hd;

    // Per column: byte offsets of the two source columns and the fraction. A one-pixel-wide source
    // uses its only column twice.
    std::vector<int> off0(static_cast<size_t>(wd)), off1(static_cast<size_t>(wd)), frac(static_cast<size_t>(wd));
    {
        int sx = 0;
        for (int x = 0; x < wd; ++x, sx += xstep) {
            const int ix = sx >> 15;
            off0[size_t(x)] = 3 * ix;
            off1[size_t(x)] = 3 * std::min(ix + 1, ws - 1);
            frac[size_t(x)] = sx & 32767;
        }
    }
    const ReadRows srcRows(src);
    const WritableRows dstRows(dst);
    // Each chunk reads only src and the column tables and writes only its own rows of dst.
    ParallelFor(0, hd, RowGrain(hd, wd), [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
        // Since ystep is truncated and y < hd, sy stays below (hs - 1) * 32768, so iy is at most
        // hs - 2 unless the source has one row.
        const int64_t sy = int64_t(y) * ystep;
        const int iy = int(sy >> 15);
        const uint8_t* up = srcRows[iy];
        const uint8_t* lo = srcRows[iy + 1 < hs ? iy + 1 : iy];
        const int fy = int(sy & 32767), gy = 32768 - fy;
        uint8_t* d = dstRows[y];
        for (int x = 0; x < wd; ++x, d += 3) {
            const int fx = frac[size_t(x)];
            // The four weights sum to 32768, so each channel sum is at most 255 * 32768 and >> 15
            // rounds down into 0..255.
            const int w10 = (fx * gy) >> 15, w00 = gy - w10;
            const int w11 = (fx * fy) >> 15, w01 = fy - w11;
            const uint8_t* a = up + off0[size_t(x)];
            const uint8_t* b = up + off1[size_t(x)];
            const uint8_t* c = lo + off0[size_t(x)];
            const uint8_t* e = lo + off1[size_t(x)];
            d[0] = uint8_t((a[0] * w00 + b[0] * w10 + c[0] * w01 + e[0] * w11) >> 15);
            d[1] = uint8_t((a[1] * w00 + b[1] * w10 + c[1] * w01 + e[1] * w11) >> 15);
            d[2] = uint8_t((a[2] * w00 + b[2] * w10 + c[2] * w01 + e[2] * w11) >> 15);
        }
    }
    });
}

void BilinearResize(Bitmap& src, Bitmap& dst) {
    if (src.pixelFormat() != PixelFormat::pf24bit) src.setPixelFormat(PixelFormat::pf24bit);
    if (dst.isEmpty() || src.isEmpty()) return;
    checkLimits(src.width(), src.height(), INT32_MAX);
    checkLimits(dst.width(), dst.height(), INT32_MAX);
    Bitmap holder;
    if (&src == &dst) holder.assign(src);
    const Bitmap& s = &src == &dst ? holder : src;
    if (dst.pixelFormat() != PixelFormat::pf24bit) dst.setPixelFormat(PixelFormat::pf24bit);
    const int ws = s.width(), hs = s.height(), wd = dst.width(), hd = dst.height();
    // Single precision throughout; a one-pixel source side gives an infinite scale, so every
    // destination position maps onto its only row or column.
    const float xscale = float(wd) / float(ws - 1);
    const float yscale = float(hd) / float(hs - 1);

    struct Col {
        int o0, o1;
        float w0, w1;
    };
    std::vector<Col> cols(static_cast<size_t>(wd));
    for (int x = 0; x < wd; ++x) {
        // fx = x * (ws - 1) / wd: ws = 5, wd = 8 gives xscale 2, so column 3 has ix = 1, dx = 0.5,
        // offsets 3 and 6, weights 0.5 each.
        const float fx = float(x) / xscale;
        const int ix = int(fx);
        const float dx = fx - float(ix);
        const int i0 = std::min(ix, ws - 1), i1 = std::min(ix + 1, ws - 1);
        cols[size_t(x)] = Col{3 * i0, 3 * i1, 1.0f - dx, dx};
    }
    const ReadRows srcRows(s);
    const WritableRows dstRows(dst);
    ParallelFor(0, hd, RowGrain(hd, wd), [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
        const float fy = float(y) / yscale;
        const int iy = int(fy);
        const float dy = fy - float(iy);
        const float r0 = 1.0f - dy, r1 = dy;
        const uint8_t* row0 = srcRows[std::min(iy, hs - 1)];
        const uint8_t* row1 = srcRows[std::min(iy + 1, hs - 1)];
        uint8_t* d = dstRows[y];
        for (int x = 0; x < wd; ++x, d += 3) {
            const Col& c = cols[size_t(x)];
            const float w00 = c.w0 * r0, w01 = c.w0 * r1, w10 = c.w1 * r0, w11 = c.w1 * r1;
            const uint8_t* p00 = row0 + c.o0;
            const uint8_t* p01 = row1 + c.o0;
            const uint8_t* p10 = row0 + c.o1;
            const uint8_t* p11 = row1 + c.o1;
            // The products are added in one fixed order for every pixel, so float rounding gives
            // the same bytes however rows are split.
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                sum += float(p00[ch]) * w00;
                sum += float(p01[ch]) * w01;
                sum += float(p10[ch]) * w10;
                sum += float(p11[ch]) * w11;
                d[ch] = clampByte64(Round(sum));
            }
        }
    }
    });
}

void StretchNearest32(Bitmap& src, Bitmap& dst) {
    // Both bitmaps are converted to 32 bits before the checks, even when nothing is then drawn.
    src.setPixelFormat(PixelFormat::pf32bit);
    dst.setPixelFormat(PixelFormat::pf32bit);
    checkLimits(src.width(), src.height(), kRowTableLarge);
    checkLimits(dst.width(), dst.height(), kRowTableLarge);
    if (dst.isEmpty() || src.isEmpty()) return;
    Bitmap holder;
    if (&src == &dst) holder.assign(src);
    const Bitmap& s = &src == &dst ? holder : src;
    StretchNearest32Block(s, 0, 0, s.width(), s.height(), dst);
}

void StretchNearest32Block(const Bitmap& src, int sx, int sy, int ws, int hs, Bitmap& dst) {
    dst.setPixelFormat(PixelFormat::pf32bit);
    checkLimits(dst.width(), dst.height(), kRowTableLarge);
    if (dst.isEmpty() || ws <= 0 || hs <= 0) return;
    const int wd = dst.width(), hd = dst.height();
    // Source column is floor(x * ws / wd), clamped against float error: ws = 3, wd = 7 gives
    // 0,0,0,1,1,2,2, offset by sx.
    const double xratio = double(ws) / wd, yratio = double(hs) / hd;
    std::vector<int> colOf(static_cast<size_t>(wd));
    for (int x = 0; x < wd; ++x) colOf[size_t(x)] = sx + std::min(int(std::floor(x * xratio)), ws - 1);
    for (int y = 0; y < hd; ++y) {
        const int row = sy + std::min(int(std::floor(y * yratio)), hs - 1);
        // src is read as 32-bit pixels without conversion; rows use the same mapping offset by sy.
        const auto* sr = reinterpret_cast<const uint32_t*>(src.scanLine(row));
        auto* dr = reinterpret_cast<uint32_t*>(dst.scanLine(y));
        for (int x = 0; x < wd; ++x) dr[x] = sr[colOf[size_t(x)]];
    }
}

void CopyImageTile(const Bitmap& sheet, Bitmap& dst, int w, int h, int column, int row) {
    if (w <= 0 || h <= 0) return;
    Bitmap holder;
    // Only the sheet goes to 24 bits; copyBlock converts to the depth the destination already has.
    const Bitmap& s = as24(sheet, holder);
    // Origins are computed in 64 bits, so tiles far past the sheet clip to nothing instead of
    // overflowing.
    copyBlock(dst, 0, 0, s, int64_t(w) * column, int64_t(h) * row, w, h);
}

void CopyImageTile32(const Bitmap& sheet, Bitmap& dst, int w, int h, int column, int row) {
    dst.setPixelFormat(PixelFormat::pf32bit);
    // Size and format are set first, so the destination is resized even when the sheet is empty.
    dst.setSize(std::max(w + 1, 0), std::max(h + 1, 0));
    if (dst.isEmpty() || sheet.isEmpty()) return;
    Bitmap holder;
    const Bitmap* s = &sheet;
    if (sheet.pixelFormat() != PixelFormat::pf32bit) {
        holder.assign(sheet);
        holder.setPixelFormat(PixelFormat::pf32bit);
        s = &holder;
    }
    // Bounds are inclusive; the far one is the neighbour's first column. With w = 16, column 2, a
    // 64-wide sheet copies columns 32..48; a 48-wide one stops at 47, leaving dst's last column
    // unwritten.
    const int64_t x0 = std::max<int64_t>(0, int64_t(w) * column);
    const int64_t x1 = std::min<int64_t>(int64_t(w) * (column + 1), s->width() - 1);
    const int64_t y0 = std::max<int64_t>(0, int64_t(h) * row);
    const int64_t y1 = std::min<int64_t>(int64_t(h) * (row + 1), s->height() - 1);
    if (x0 > x1 || y0 > y1) return;
    copyBlock(dst, 0, 0, *s, x0, y0, int(x1 - x0 + 1), int(y1 - y0 + 1));
}

bool BitmapsEqual(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat()) return false;
    if (a.isEmpty() || b.isEmpty()) return false;
    // n covers only a row's pixels, so padding bytes at row ends are never compared.
    const size_t n = size_t(a.width()) * a.bytesPerPixel();
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), n) != 0) return false;
    return true;
}

}  // namespace toolkit
