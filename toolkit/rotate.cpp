#include "toolkit/rotate.h"

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/pixels/plgblt.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/row_access.h"

namespace toolkit {

namespace {

constexpr double kPi = std::numbers::pi;

// Round half to even, as std::nearbyint does in the default rounding mode, without a library call:
// adding and removing 1.5 * 2^52 leaves the nearest integer for every |v| < 2^51.
inline int roundEven(double v) {
    constexpr double k = 6755399441055744.0;
    return int((v + k) - k);
}

const Bitmap& inFormat(const Bitmap& b, PixelFormat f, Bitmap& holder) {
    if (b.pixelFormat() == f) return b;
    holder.assign(b);
    holder.setPixelFormat(f);
    return holder;
}

// The shared per-pixel geometry. Rows are filled from the last one up, each from its last column;
// `perRow(y)` runs before each row and returns false to stop there; `perRowAfter` after it.
// Every row depends on the source alone, so rows run on the pool in blocks that end where the next
// row divisible by 50 begins: the callers pump events (and may see a stop request) only before those
// rows, and between two pumps nothing can change what `perRowAfter` answers. The first row of a block
// runs alone, as before, so a stop seen at a pump leaves exactly the rows a one-row loop leaves.
// `box` is the size of the whole turned picture; dst receives its part from (left, top) on, dst's size.
template <int SrcBpp, int DstBpp, typename Outside, typename Before, typename After>
void rotatePixels(const Bitmap& src, Bitmap& dst, int degrees, Outside outside, Before before, After after,
                  QSize box = QSize(), int left = 0, int top = 0) {
    const int W = src.width(), H = src.height();
    const int W2 = dst.width(), H2 = dst.height();
    if (dst.isEmpty()) return;
    if (!box.isValid()) box = QSize(W2, H2);
    const double t = -double(degrees) * kPi / 180.0;
    const double s = std::sin(t), c = std::cos(t);
    const int ox = W / 2, oy = H / 2;
    const int dx0 = (box.width() - W) / 2 - left, dy0 = (box.height() - H) / 2 - top;
    const ReadRows rows(src);
    const WritableRows out(dst);
    auto fillRow = [&](int y) {
        uint8_t* d = out[y];
        const double Y = 2.0 * (y - dy0 - oy) + 1.0;
        const double ys = Y * s, yc = Y * c;
        for (int x = W2 - 1; x >= 0; --x) {
            const double X = 2.0 * (x - dx0 - ox) + 1.0;
            const int E = roundEven(X * c - ys);
            const int F = roundEven(X * s + yc);
            const int sx = ox + (E - 1) / 2;
            const int sy = oy + (F - 1) / 2;
            uint8_t* dp = d + size_t(x) * DstBpp;
            if (unsigned(sx) < unsigned(W) && unsigned(sy) < unsigned(H)) {
                const uint8_t* sp = rows[sy] + size_t(sx) * SrcBpp;
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                if constexpr (DstBpp == 4) dp[3] = SrcBpp == 4 ? sp[3] : 255;
            } else {
                outside(dp);
            }
        }
    };
    constexpr int kPumpRows = 50;
    const int rowGrain = std::max(1, 16384 / std::max(W2, 1));
    for (int top = H2 - 1; top >= 0;) {
        // This block: rows top down to the first one after the next multiple of kPumpRows below.
        const int bottom = top % kPumpRows == 0 ? top - kPumpRows + 1 : top - top % kPumpRows + 1;
        const int last = std::max(bottom, 0);
        if (!before(top)) return;
        fillRow(top);
        if (!after(top)) return;
        if (top > last) {
            // A row whose perRow says stop is left out, with every row below it.
            int first = last;
            bool stopped = false;
            for (int y = top - 1; y >= last && !stopped; --y)
                if (!before(y)) first = y + 1, stopped = true;
            // Rows [first, top) run on the pool; the chunk bounds depend on the picture alone.
            ParallelFor(first, top, rowGrain, [&](int b, int e) {
                for (int y = e - 1; y >= b; --y) fillRow(y);
            });
            for (int y = top - 1; y >= first; --y)
                if (!after(y)) return;
            if (stopped) return;
        }
        top = last - 1;
    }
}

inline void white3(uint8_t* p) { p[0] = p[1] = p[2] = 255; }
inline void white4(uint8_t* p) { p[0] = p[1] = p[2] = 255; p[3] = 255; }

}  // namespace

QSize RotatedBoundingBox(int width, int height, int degrees) {
    const double t = -double(degrees) * kPi / 180.0;
    const double s = std::sin(t), c = std::cos(t);
    const int64_t w = std::llabs(Round(height * s)) + std::llabs(Round(width * c));
    const int64_t h = std::llabs(Round(width * s)) + std::llabs(Round(height * c));
    return QSize(int(w), int(h));
}

namespace {

// The white-cornered turn into dst (already sized): its part of the whole `box` from (left, top), with
// the progress of pass one (turning forward) or three (turning back) and a pump every 50 rows.
void turnWhite(StyleContext& ctx, const Bitmap& src, Bitmap& dst, int degrees, QSize box, int left, int top) {
    const int H2 = dst.height();
    const bool preview = ctx.previewMode();
    auto before = [&](int y) {
        if (y % 50 == 0) {
            if (!preview) {
                if (degrees >= 1)
                    ReportProgress(ctx, H2 - y - 1, H2 - 1, 1, 3);
                else
                    ReportProgress(ctx, ((H2 - y - 1) * 95) / 100, H2 - 1, 3, 3);
            }
            ctx.processMessages();
        }
        return true;
    };
    auto after = [&](int) { return !ctx.flags.AbortRequested; };
    rotatePixels<3, 3>(src, dst, degrees, white3, before, after, box, left, top);
}

}  // namespace

void RotateBitmapWhite(StyleContext& ctx, const Bitmap& srcIn, Bitmap& dst, int degrees) {
    checkLimits(srcIn.width(), srcIn.height(), INT32_MAX);
    Bitmap holder;
    const Bitmap& src = inFormat(&srcIn == &dst ? (holder.assign(srcIn), holder) : srcIn, PixelFormat::pf24bit, holder);
    const QSize box = RotatedBoundingBox(src.width(), src.height(), degrees);
    checkLimits(box.width(), box.height(), INT32_MAX);
    dst.setSize(box.width(), box.height());
    dst.setPixelFormat(PixelFormat::pf24bit);
    turnWhite(ctx, src, dst, degrees, box, 0, 0);
}

void RotateBitmapWhiteCentre(StyleContext& ctx, const Bitmap& srcIn, Bitmap& dst, int degrees, int width, int height) {
    checkLimits(srcIn.width(), srcIn.height(), INT32_MAX);
    Bitmap holder;
    const Bitmap& src = inFormat(&srcIn == &dst ? (holder.assign(srcIn), holder) : srcIn, PixelFormat::pf24bit, holder);
    const QSize box = RotatedBoundingBox(src.width(), src.height(), degrees);
    checkLimits(box.width(), box.height(), INT32_MAX);
    const int left = (box.width() - width) / 2, top = (box.height() - height) / 2;
    if (left < 0 || top < 0 || width < 0 || height < 0) {
        // A centre larger than the turned picture: turn it whole and cut, as the crop does.
        Bitmap whole;
        RotateBitmapWhite(ctx, src, whole, degrees);
        CropBitmap(whole, left, top, left + width, top + height);
        dst.setPixelFormat(PixelFormat::pf24bit);
        dst.assign(whole);
        return;
    }
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setSize(width, height);
    turnWhite(ctx, src, dst, degrees, box, left, top);
}

void RotateBitmapAlpha(const Bitmap& srcIn, Bitmap& dst, int degrees) {
    Bitmap holder;
    const Bitmap& src = inFormat(&srcIn == &dst ? (holder.assign(srcIn), holder) : srcIn, PixelFormat::pf32bit, holder);
    const QSize box = RotatedBoundingBox(src.width(), src.height(), degrees);
    checkLimits(box.width(), box.height(), INT32_MAX);
    dst.setPixelFormat(PixelFormat::pf32bit);
    dst.setSize(box.width(), box.height());
    auto clear = [](uint8_t* p) { std::memset(p, 0, 4); };
    auto yes = [](int) { return true; };
    rotatePixels<4, 4>(src, dst, degrees, clear, yes, yes);
}

void RotateBitmapByAngle(StyleContext& ctx, const Bitmap& srcIn, Bitmap& dst, int degrees) {
    try {
        checkLimits(srcIn.width(), srcIn.height(), INT32_MAX);
        Bitmap holder;
        const Bitmap& src =
            inFormat(&srcIn == &dst ? (holder.assign(srcIn), holder) : srcIn, PixelFormat::pf24bit, holder);
        const QSize size =
            degrees == 30 ? RotatedBoundingBox(src.width(), src.height(), degrees) : QSize(src.width(), src.height());
        checkLimits(size.width(), size.height(), INT32_MAX);
        dst.setSize(size.width(), size.height());
        const int H2 = dst.height();
        const bool preview = ctx.previewMode();
        auto before = [&](int y) {
            if (y % 50 == 0 && !preview) {
                if (degrees == 30)
                    ReportProgress(ctx, H2 - (y * 6) / 10, H2, 1, 3);
                else if (degrees == -30)
                    ReportProgress(ctx, H2 - (y * 6) / 10, H2, 3, 3);
                ctx.processMessages();
            }
            return true;
        };
        auto after = [&](int) { return !ctx.flags.AbortRequested; };
        // The destination keeps the format the caller gave it.
        if (dst.pixelFormat() == PixelFormat::pf24bit)
            rotatePixels<3, 3>(src, dst, degrees, white3, before, after);
        else
            rotatePixels<3, 4>(src, dst, degrees, white4, before, after);
    } catch (...) {
        ctx.views.showMessage(QString::fromUtf8(kNotEnoughMemoryMessage));
        ctx.flags.AbortRequested = true;
        ctx.flags.BatchCancelled = true;
        ReportProgress(ctx, 101, 100, 1, 1);
        ctx.views.refreshResult();
    }
}

QSize PlgBltEnlargedSize(int width, int height, float degrees) {
    const float c = float(std::cos(double(degrees) * kPi / 180.0));
    const float d = float(std::sin(double(degrees) * kPi / 180.0));
    return QSize(int(Round(width * std::fabs(double(c)) + height * std::fabs(double(d)))),
                 int(Round(width * std::fabs(double(d)) + height * std::fabs(double(c)))));
}

void RotateBitmapPlgBlt(Bitmap& bitmap, float degrees, bool enlarge, Rgb background) {
    const int W = bitmap.width(), H = bitmap.height();
    const float c = float(std::cos(double(degrees) * kPi / 180.0));
    const float d = float(std::sin(double(degrees) * kPi / 180.0));
    Bitmap t;
    t.setPixelFormat(bitmap.pixelFormat());
    t.setBrushColor(background);
    int tw = W, th = H;
    if (enlarge) {
        const QSize box = PlgBltEnlargedSize(W, H, degrees);
        tw = box.width();
        th = box.height();
    }
    t.setSize(tw, th);
    // What the turned picture leaves uncovered is transparent in a 32-bit stamp, as the per-pixel
    // rotation of stamps leaves it.
    if (t.pixelFormat() == PixelFormat::pf32bit && !t.isEmpty())
        for (int y = 0; y < th; ++y) {
            uint8_t* r = t.scanLine(y);
            for (int x = 0; x < tw; ++x) r[4 * x + 3] = 0;
        }
    if (!bitmap.isEmpty() && !t.isEmpty()) {
        const double ox = (t.width() - W * double(c) + H * double(d)) / 2.0;
        const double oy = (t.height() - W * double(d) - H * double(c)) / 2.0;
        const QPoint corners[3] = {
            QPoint(int(Round(ox)), int(Round(oy))),
            QPoint(int(Round(ox + W * double(c))), int(Round(oy + W * double(d)))),
            QPoint(int(Round(ox - H * double(d))), int(Round(oy + H * double(c)))),
        };
        // Each destination pixel is mapped back on its own, so bands of rows are turned on the pool,
        // each into a view of its own rows with the corners moved up by the band's first row.
        uint8_t* base = t.scanLine(0);
        const qsizetype bpl = t.bytesPerLine();
        const QImage::Format format = t.image().format();
        const QImage& source = bitmap.image();
        ParallelFor(0, th, RowGrain(th, tw), [&](int b, int e) {
            QImage band(base + bpl * b, tw, e - b, bpl, format);
            const QPoint shift(0, b);
            const QPoint moved[3] = {corners[0] - shift, corners[1] - shift, corners[2] - shift};
            platform::PlgBlt(band, moved, source, QRect(0, 0, W, H));
        });
    }
    bitmap.assign(t);
}

void RotateBitmapFixed(Bitmap& src, Bitmap& dst, double degrees, Rgb background) {
    double t = degrees;
    while (t > 180.0) t -= 360.0;
    while (t < -180.0) t += 360.0;
    const int64_t sn = Trunc(std::sin(-t * kPi / 180.0) * 65536.0);
    const int64_t cs = Trunc(std::cos(-t * kPi / 180.0) * 65536.0);
    src.setPixelFormat(PixelFormat::pf32bit);
    Bitmap holder;
    if (&src == &dst) holder.assign(src);
    const Bitmap& s = &src == &dst ? holder : src;
    const int64_t W = s.width(), H = s.height();
    const int64_t W2 = (W * std::llabs(cs) + H * std::llabs(sn)) / 65536;
    const int64_t H2 = (W * std::llabs(sn) + H * std::llabs(cs)) / 65536;
    checkLimits(int(std::min<int64_t>(W2, INT32_MAX)), 0, INT32_MAX);
    if (H2 > INT32_MAX) throw RangeError();
    int64_t mx = W2 / 2, my = H2 / 2;
    if ((t == 0.0 || t == -90.0) && W2 % 2 == 0) --mx;
    if ((t == 0.0 || t == 90.0) && H2 % 2 == 0) --my;
    dst.setBrushColor(background);
    dst.setPixelFormat(PixelFormat::pf32bit);
    dst.setSize(int(W2), int(H2));
    if (dst.isEmpty() || s.isEmpty()) return;
    // Memory order counts rows up from the bottom: memory row r is screen row H2 - 1 - r, and the
    // relative row q runs from my at the top downward; likewise v counts source rows from the bottom.
    for (int64_t y = 0; y < H2; ++y) {
        const int64_t q = my - y;
        auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(int(y)));
        for (int64_t x = W2 - 1; x >= 0; --x) {
            const int64_t p = mx - (W2 - 1 - x);
            const int64_t u = W / 2 + ((cs * p - sn * q) >> 16);
            const int64_t v = H / 2 + ((cs * q + sn * p) >> 16);
            if (u >= 0 && u < W && v >= 0 && v < H)
                d[x] = reinterpret_cast<const uint32_t*>(s.scanLine(int(H - 1 - v)))[u];
        }
    }
}

bool TestPlgBltRotation(StyleContext& ctx) {
    Bitmap a(200, 200, PixelFormat::pf32bit);
    Bitmap b(200, 200, PixelFormat::pf32bit);
    {
        Canvas canvas(a);
        canvas.brush().color = Rgb{255, 0, 0};
        canvas.brush().style = BrushStyle::Solid;
        canvas.fillRect(Rect{10, 50, 190, 150});
    }
    RotateBitmapFixed(a, b, 45.0, kWhite);
    RotateBitmapPlgBlt(a, -45.0f, true, kWhite);
    ctx.processMessages();
    if (std::abs(a.width() - b.width()) > 5) return false;
    int mismatches = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = RandomInt(a.width() - 1);
        const int y = RandomInt(a.height() - 1);
        // A sample outside the (up to 5 pixels) smaller picture counts as a mismatch.
        if (x >= b.width() || y >= b.height() || x >= a.width() || y >= a.height()) {
            ++mismatches;
            continue;
        }
        if (a.scanLine(y)[4 * x] != b.scanLine(y)[4 * x]) ++mismatches;
    }
    return mismatches <= 5;
}

void RotateBitmap90To(int direction, const Bitmap& srcIn, Bitmap& dst) {
    Bitmap holder;
    const Bitmap& src = inFormat(&srcIn == &dst ? (holder.assign(srcIn), holder) : srcIn, PixelFormat::pf24bit, holder);
    const int W = src.width(), H = src.height();
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setSize(H, W);
    if (dst.isEmpty()) return;
    for (int y = 0; y < H; ++y) {
        const uint8_t* s = src.scanLine(y);
        for (int x = 0; x < W; ++x, s += 3) {
            uint8_t* d = direction >= 1 ? dst.scanLine(x) + size_t(H - 1 - y) * 3 : dst.scanLine(W - 1 - x) + size_t(y) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void RotateBitmap90(Bitmap& bitmap, int angle) {
    const int W = bitmap.width(), H = bitmap.height();
    if (int64_t(W) * H * 4 > INT32_MAX) throw OverflowError();
    Bitmap old;
    old.assign(bitmap);
    const int bpp = bitmap.bytesPerPixel();
    bitmap.setSize(H, W);
    if (bitmap.isEmpty()) return;
    for (int y = 0; y < H; ++y) {
        const uint8_t* s = old.scanLine(y);
        for (int x = 0; x < W; ++x, s += bpp) {
            uint8_t* d = angle == 90 ? bitmap.scanLine(x) + size_t(H - 1 - y) * bpp
                                     : bitmap.scanLine(W - 1 - x) + size_t(y) * bpp;
            std::memcpy(d, s, size_t(bpp));
        }
    }
}

}  // namespace toolkit
