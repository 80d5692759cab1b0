/*
 * Draws pixels, spans, rectangles, polygons, ellipses, flood fills, copies and text into the
 * Canvas's bitmap bmp_, using the pen, brush, font, pen position and fill rule kept in st_. Most
 * shapes come down to hspan, which clips a horizontal run to the bitmap and writes it in the
 * bitmap's 24- or 32-bit layout, so off-bitmap coordinates are dropped rather than written. Text
 * goes through QPainter with a QFont from QtFont, whose family ResolveFontFamily maps to an
 * installed one and caches. WriteAntiAlias draws text at twice the size without antialiasing and
 * averages it back down.
 */
#include "toolkit/canvas.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace toolkit {

namespace {

// put does no bounds check, so its callers keep x and y inside the bitmap. In 32 bits it also sets
// alpha to 255.
inline void put(Bitmap& b, int x, int y, Rgb c) {
    uint8_t* row = b.scanLine(y);
    if (b.pixelFormat() == PixelFormat::pf24bit) {
        setPixel24(row, x, c);
    } else {
        row[4 * x] = c.b;
        row[4 * x + 1] = c.g;
        row[4 * x + 2] = c.r;
        row[4 * x + 3] = 255;
    }
}

// Reads blue, green and red at the bitmap's own pixel stride, so it serves both formats and
// ignores alpha.
inline Rgb get(const Bitmap& b, int x, int y) {
    const uint8_t* row = b.scanLine(y);
    const int bpp = b.bytesPerPixel();
    return Rgb{row[bpp * x + 2], row[bpp * x + 1], row[bpp * x]};
}

// Blends a source pixel with alpha over a destination pixel.
inline uint8_t blend(int s, int d, int a) { return uint8_t((s * a + d * (255 - a) + 127) / 255); }

}  // namespace

// Points outside the bitmap are dropped without effect.
void Canvas::plot(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= bmp_.width() || y >= bmp_.height()) return;
    put(bmp_, x, y, c);
}

Rgb Canvas::pixel(int x, int y) const {
    // Reads outside the bitmap answer white.
    if (x < 0 || y < 0 || x >= bmp_.width() || y >= bmp_.height()) return kWhite;
    return get(bmp_, x, y);
}

void Canvas::setPixel(int x, int y, Rgb c) { plot(x, y, c); }

// x1 is exclusive, and the run is clipped to [0, width). For example, x0 = −5 and x1 = 3 on a
// 10-wide bitmap write columns 0 to 2. Rows outside the bitmap are skipped.
void Canvas::hspan(int y, int x0, int x1, Rgb c) {
    if (y < 0 || y >= bmp_.height()) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bmp_.width());
    if (x0 >= x1) return;
    uint8_t* row = bmp_.scanLine(y);
    if (bmp_.pixelFormat() == PixelFormat::pf24bit) {
        for (int x = x0; x < x1; ++x) setPixel24(row, x, c);
    } else {
        const uint32_t v = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
        auto* p = reinterpret_cast<uint32_t*>(row);
        for (int x = x0; x < x1; ++x) p[x] = v;
    }
}

// Right and bottom are exclusive. A Clear brush draws nothing, and hspan clips the columns.
void Canvas::fillRect(Rect r) {
    if (st_.brush.style == BrushStyle::Clear) return;
    const int t = std::max(r.top, 0), b = std::min(r.bottom, bmp_.height());
    for (int y = t; y < b; ++y) hspan(y, r.left, r.right, st_.brush.color);
}

void Canvas::penDot(int x, int y) {
    const int w = st_.pen.width;
    if (w <= 1) {
        plot(x, y, st_.pen.color);
        return;
    }
    // A wide pen lays a round dot of its width centred on each point of the line.
    const double r = w / 2.0;
    const int lo = -(w / 2), hi = lo + w;
    for (int dy = lo; dy < hi; ++dy)
        for (int dx = lo; dx < hi; ++dx) {
            // For odd widths the offsets centre on the point, for even widths on a pixel corner.
            // For w = 3 (r² = 2.25), every cell of the 3×3 block passes, the corner at 2 included.
            // For w = 4 (r² = 4), the offsets are ±0.5 and ±1.5, so the four corners (4.5) fail
            // and 12 pixels are set.
            const double cx = dx + 0.5 - (w % 2 ? 0.5 : 0.0), cy = dy + 0.5 - (w % 2 ? 0.5 : 0.0);
            if (cx * cx + cy * cy <= r * r) plot(x + dx, y + dy, st_.pen.color);
        }
}

void Canvas::moveTo(int x, int y) {
    st_.penX = x;
    st_.penY = y;
}

// The pen position moves even with a Clear pen, so later lineTo calls continue from here. Each
// point WalkLine yields gets a pen dot.
void Canvas::lineTo(int x1, int y1) {
    int x0 = st_.penX, y0 = st_.penY;
    st_.penX = x1;
    st_.penY = y1;
    if (st_.pen.style == PenStyle::Clear) return;
    WalkLine(x0, y0, x1, y1, [this](int x, int y) { penDot(x, y); });
}

// Edges lie inside the rect, with right and bottom exclusive. With a pen, the interior one pixel
// in from each edge is filled first, then w rows at top and bottom and w columns at each side take
// the pen colour. So Rect{0,0,10,5} with a 1-wide pen outlines rows 0 and 4 and columns 0 and 9.
void Canvas::rectangle(Rect r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (st_.pen.style == PenStyle::Clear) {
        fillRect(r);
        return;
    }
    fillRect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    const Rgb pc = st_.pen.color;
    const int w = std::max(1, st_.pen.width);
    for (int i = 0; i < w; ++i) {
        hspan(r.top + i, r.left, r.right, pc);
        hspan(r.bottom - 1 - i, r.left, r.right, pc);
    }
    for (int y = r.top; y < r.bottom; ++y) {
        hspan(y, r.left, r.left + w, pc);
        hspan(y, r.right - w, r.right, pc);
    }
}

void Canvas::fillPolygonSpans(const std::vector<Point>& pts, Rgb c) {
    const size_t n = pts.size();
    if (n < 3) return;
    int minY = pts[0].y, maxY = pts[0].y;
    for (const Point& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    minY = std::max(minY, 0);
    // Rows are sampled at their centres, y + 0.5, so the row at the largest vertex y lies below
    // every edge and is left out. The range is also clipped to the bitmap.
    maxY = std::min(maxY, bmp_.height());
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    xs.reserve(n);
    for (int y = minY; y < maxY; ++y) {
        const double ys = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % n];
            // A horizontal edge never meets a centre line at y + 0.5, since vertices sit at whole
            // y values.
            if (a.y == b.y) continue;
            const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            if (ys < y0 || ys >= y1) continue;
            // The crossing is interpolated along the edge. dir is +1 for an edge running down and
            // −1 for one running up, which the winding rule sums.
            const double x = a.x + (ys - a.y) * double(b.x - a.x) / double(b.y - a.y);
            xs.push_back({x, b.y > a.y ? 1 : -1});
        }
        // A handful of crossings per row: an insertion sort (the library sort pays a memmove per
        // element here). Ties only bound empty spans, so their order does not matter.
        for (size_t i = 1; i < xs.size(); ++i)
            for (size_t j = i; j > 0 && xs[j].x < xs[j - 1].x; --j) std::swap(xs[j], xs[j - 1]);
        auto span = [&](double xl, double xr) {
            // pixels whose centre lies in [xl, xr)
            const int a = int(std::ceil(xl - 0.5));
            const int b = int(std::ceil(xr - 0.5));
            hspan(y, a, b, c);
        };
        // Alternate fills between crossings 1–2, 3–4 and so on. Winding adds each crossing's dir
        // and fills up to the next crossing while the sum is non-zero, so overlapping loops of one
        // direction stay filled.
        if (st_.fillMode == FillMode::Alternate) {
            for (size_t i = 0; i + 1 < xs.size(); i += 2) span(xs[i].x, xs[i + 1].x);
        } else {
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].dir;
                if (wind != 0) span(xs[i].x, xs[i + 1].x);
            }
        }
    }
}

// The brush fills first and the outline is drawn over it. The pen position is saved and restored,
// so a polygon leaves it where it was.
void Canvas::polygon(const std::vector<Point>& points) {
    if (points.empty()) return;
    if (st_.brush.style == BrushStyle::Solid) fillPolygonSpans(points, st_.brush.color);
    if (st_.pen.style == PenStyle::Clear) return;
    const int sx = st_.penX, sy = st_.penY;
    // Starting at the last vertex makes the first lineTo draw the closing edge.
    moveTo(points.back().x, points.back().y);
    for (const Point& p : points) lineTo(p.x, p.y);
    // the closing edge's end point is the first vertex, drawn by the first edge's start
    st_.penX = sx;
    st_.penY = sy;
}

// The rect bounds the ellipse, with half-axes a and b. A solid pen draws a ring w pixels thick
// between this ellipse and an inner one with half-axes a − w and b − w, and the brush fills inside
// the inner one.
void Canvas::ellipse(Rect r) {
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    if (a <= 0 || b <= 0) return;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const bool pen = st_.pen.style == PenStyle::Solid && st_.pen.width > 0;
    const double w = pen ? std::max(1, st_.pen.width) : 0;
    const double ia = a - w, ib = b - w;
    const int t = std::max(r.top, 0), btm = std::min(r.bottom, bmp_.height());
    auto halfWidth = [](double dy, double ra, double rb) {
        const double q = dy / rb;
        return q * q > 1 ? -1.0 : ra * std::sqrt(1 - q * q);
    };
    for (int y = t; y < btm; ++y) {
        const double dy = y + 0.5 - cy;
        const double ho = halfWidth(dy, a, b);
        if (ho < 0) continue;
        // Takes pixels whose centres lie within cx ± ho. For Rect{0,0,10,10}, row 4 has dy = −0.5
        // and ho ≈ 4.975, giving xo0 = ceil(−0.475) = 0 and an exclusive xo1 = floor(9.475) + 1 =
        // 10.
        const int xo0 = int(std::ceil(cx - ho - 0.5)), xo1 = int(std::floor(cx + ho - 0.5)) + 1;
        if (!pen) {
            if (st_.brush.style == BrushStyle::Solid) hspan(y, xo0, xo1, st_.brush.color);
            continue;
        }
        // Where the inner ellipse is empty or this row misses it, the whole row takes the pen
        // colour.
        const double hi = (ia > 0 && ib > 0) ? halfWidth(dy, ia, ib) : -1.0;
        if (hi < 0) {
            hspan(y, xo0, xo1, st_.pen.color);
            continue;
        }
        const int xi0 = int(std::ceil(cx - hi - 0.5)), xi1 = int(std::floor(cx + hi - 0.5)) + 1;
        hspan(y, xo0, xi0, st_.pen.color);
        hspan(y, xi1, xo1, st_.pen.color);
        if (st_.brush.style == BrushStyle::Solid) hspan(y, xi0, xi1, st_.brush.color);
    }
}

// Surface fills the connected pixels equal to color; any other style fills the connected pixels
// differing from color, stopping at it. Pixels always take the brush colour, whatever the brush
// style, and a start point that does not qualify does nothing.
void Canvas::floodFill(int x, int y, Rgb color, FloodFillStyle style) {
    const int w = bmp_.width(), h = bmp_.height();
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const Rgb fillC = st_.brush.color;
    auto inside = [&](int px, int py) {
        const Rgb c = get(bmp_, px, py);
        return style == FloodFillStyle::Surface ? c == color : !(c == color);
    };
    if (!inside(x, y)) return;
    // A surface fill whose brush differs from the colour it replaces stops at filled pixels by
    // itself; only the other cases need a map of visited pixels (and pay for one the picture's size).
    const bool needSeen = !(style == FloodFillStyle::Surface && !(fillC == color));
    // Without the map, a surface fill of red with a red brush would keep seeing its own filled
    // pixels as fillable and never finish.
    std::vector<uint8_t> seenMap(needSeen ? size_t(w) * h : 0, 0);
    auto seen = [&](int px, int py) { return needSeen && seenMap[size_t(py) * w + px] != 0; };
    std::vector<Point> stack{{x, y}};
    while (!stack.empty()) {
        Point p = stack.back();
        stack.pop_back();
        int lx = p.x;
        if (seen(lx, p.y) || !inside(lx, p.y)) continue;
        while (lx > 0 && !seen(lx - 1, p.y) && inside(lx - 1, p.y)) --lx;
        int rx = p.x;
        while (rx + 1 < w && !seen(rx + 1, p.y) && inside(rx + 1, p.y)) ++rx;
        for (int i = lx; i <= rx; ++i) {
            if (needSeen) seenMap[size_t(p.y) * w + i] = 1;
            put(bmp_, i, p.y, fillC);
        }
        // In the rows above and below, only the first pixel of each fillable run under [lx, rx] is
        // pushed. Its own expansion later finds any part of the run beyond lx or rx.
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int i = lx; i <= rx; ++i) {
                const bool ok = !seen(i, ny) && inside(i, ny);
                if (ok && !inRun) stack.push_back({i, ny});
                inRun = ok;
            }
        }
    }
}

// Copies source rect s into dst with nearest-neighbour scaling. Going from 32 to 24 bits drops
// alpha, and going from 24 to 32 bits sets it to 255. Empty rects or bitmaps do nothing.
void Canvas::copyRect(Rect dst, const Bitmap& src, Rect s) {
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.isEmpty() || bmp_.isEmpty()) return;
    const bool srcAlpha = src.pixelFormat() == PixelFormat::pf32bit;
    const bool dstAlpha = bmp_.pixelFormat() == PixelFormat::pf32bit;
    const int sbpp = src.bytesPerPixel(), dbpp = bmp_.bytesPerPixel();
    const int y0 = std::max(dst.top, 0), y1 = std::min(dst.bottom, bmp_.height());
    const int x0 = std::max(dst.left, 0), x1 = std::min(dst.right, bmp_.width());
    if (dw == sw && dh == sh && sbpp == dbpp) {
        // Same size and format: whole clipped runs of each row.
        const int ox = s.left - dst.left, oy = s.top - dst.top;
        const int cx0 = std::max(x0, -ox), cx1 = std::min(x1, src.width() - ox);
        const int cy0 = std::max(y0, -oy), cy1 = std::min(y1, src.height() - oy);
        if (cx0 >= cx1) return;
        for (int y = cy0; y < cy1; ++y)
            std::memmove(bmp_.scanLine(y) + size_t(dbpp) * cx0, src.scanLine(y + oy) + size_t(sbpp) * (cx0 + ox),
                         size_t(dbpp) * (cx1 - cx0));
        return;
    }
    for (int y = y0; y < y1; ++y) {
        // Takes the nearest source row, scaled in 64 bits so large products do not overflow. With
        // dh = 4 and sh = 2, rows map to 0, 0, 1 and 1.
        const int sy = s.top + int((int64_t(y - dst.top) * sh) / dh);
        // Source positions outside src leave the destination pixel untouched.
        if (sy < 0 || sy >= src.height()) continue;
        const uint8_t* sr = src.scanLine(sy);
        uint8_t* dr = bmp_.scanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int sx = s.left + int((int64_t(x - dst.left) * sw) / dw);
            if (sx < 0 || sx >= src.width()) continue;
            const uint8_t* sp = sr + sbpp * sx;
            uint8_t* dp = dr + dbpp * x;
            dp[0] = sp[0];
            dp[1] = sp[1];
            dp[2] = sp[2];
            if (dstAlpha) dp[3] = srcAlpha ? sp[3] : 255;
        }
    }
}

// A 24-bit source is scaled through copyRect. A 32-bit source is blended over the destination by
// its alpha, and the destination keeps its own alpha byte. For example, a = 128, s = 255 and d = 0
// give 32767 / 255 = 128.
void Canvas::stretchDraw(Rect dst, const Bitmap& src) {
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (dw <= 0 || dh <= 0 || src.isEmpty() || bmp_.isEmpty()) return;
    if (src.pixelFormat() == PixelFormat::pf24bit) {
        copyRect(dst, src, Rect{0, 0, src.width(), src.height()});
        return;
    }
    const int dbpp = bmp_.bytesPerPixel();
    const int y0 = std::max(dst.top, 0), y1 = std::min(dst.bottom, bmp_.height());
    const int x0 = std::max(dst.left, 0), x1 = std::min(dst.right, bmp_.width());
    for (int y = y0; y < y1; ++y) {
        // Since y − dst.top < dh, sy stays within 0 to height − 1, so no source check is needed.
        const int sy = int((int64_t(y - dst.top) * src.height()) / dh);
        const uint8_t* sr = src.scanLine(sy);
        uint8_t* dr = bmp_.scanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int sx = int((int64_t(x - dst.left) * src.width()) / dw);
            const uint8_t* sp = sr + 4 * sx;
            uint8_t* dp = dr + dbpp * x;
            const int a = sp[3];
            dp[0] = blend(sp[0], dp[0], a);
            dp[1] = blend(sp[1], dp[1], a);
            dp[2] = blend(sp[2], dp[2], a);
        }
    }
}

// Draws src at its own size with its top-left at (x, y).
void Canvas::draw(int x, int y, const Bitmap& src) {
    stretchDraw(Rect{x, y, x + src.width(), y + src.height()}, src);
}

// With a solid brush, the text box (advance × font height) is filled first. The glyphs are drawn
// on the baseline y + ascent, and penX advances by the text width while penY stays put.
void Canvas::textOut(int x, int y, const QString& text) {
    if (bmp_.isEmpty() || text.isEmpty()) return;
    QPainter p(&bmp_.image());
    const QFont f = QtFont(st_.font);
    p.setFont(f);
    p.setRenderHint(QPainter::TextAntialiasing, st_.font.antialiased);
    const QFontMetrics fm(f);
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    if (st_.brush.style == BrushStyle::Solid) {
        const Rgb b = st_.brush.color;
        p.fillRect(box, QColor(b.r, b.g, b.b));
    }
    const Rgb c = st_.font.color;
    p.setPen(QColor(c.r, c.g, c.b));
    p.drawText(x, y + fm.ascent(), text);
    st_.penX = x + box.width();
}

int Canvas::textWidth(const QString& text) const { return TextWidth(st_.font, text); }

// Text height depends only on the font, so the text is ignored.
int Canvas::textHeight(const QString&) const { return TextHeight(st_.font); }

QString ResolveFontFamily(const QString& family) {
    // Windows families and the installed ones that take their place (fonts-dejavu-core,
    // fonts-liberation2); the Liberation families keep the metrics of the fonts they replace.
    static const QHash<QString, QString> kStandIns = {
        {QStringLiteral("tahoma"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("segoe ui"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("comic sans ms"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("calibri"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("microsoft sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("times"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("cambria"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("georgia"), QStringLiteral("DejaVu Serif")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("consolas"), QStringLiteral("DejaVu Sans Mono")},
        {QStringLiteral("lucida console"), QStringLiteral("DejaVu Sans Mono")},
    };
    static QHash<QString, QString> resolved;
    if (auto it = resolved.constFind(family); it != resolved.constEnd()) return *it;
    QString out;
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        out = family;
    } else if (const QString standIn = kStandIns.value(family.trimmed().toLower());
               !standIn.isEmpty() && QFontDatabase::hasFamily(standIn)) {
        out = standIn;
    } else if (QFontDatabase::hasFamily(QLatin1String(kDefaultFontFamily))) {
        out = QLatin1String(kDefaultFontFamily);
    } else {
        out = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    resolved.insert(family, out);
    return out;
}

// Converts points to pixels at 96 dpi, with a minimum of 1. For example, size 8 gives round(10.67)
// = 11 px and size 18 gives 24 px.
QFont QtFont(const Font& f) {
    QFont q(ResolveFontFamily(f.family));
    q.setPixelSize(std::max(1, int(std::lround(f.size * 96.0 / 72.0))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikeout);
    if (!f.antialiased) q.setStyleStrategy(QFont::NoAntialias);
    return q;
}

int TextWidth(const Font& font, const QString& text) { return QFontMetrics(QtFont(font)).horizontalAdvance(text); }

int TextHeight(const Font& font) { return QFontMetrics(QtFont(font)).height(); }

// Draws text over the canvas at (x, y) with smoothed edges. The background under a box ten pixels
// wider than the text is doubled, the text is drawn on it at double size without antialiasing, and
// each 2×2 block is averaged back onto the canvas.
void WriteAntiAlias(Bitmap& canvas, int x, int y, const QString& text) {
    const Font font = canvas.canvasState().font;
    const int w = TextWidth(font, text) + 10, h = TextHeight(font);
    if (canvas.isEmpty() || w <= 0 || h <= 0) return;
    // The background under the text, enlarged twice.
    Bitmap small(w, h);
    // Parts of the box beyond the canvas stay white, as the new bitmap was filled white.
    Canvas(small).copyRect(Rect{0, 0, w, h}, canvas, Rect{x, y, x + w, y + h});
    Bitmap big(2 * w, 2 * h);
    Canvas(big).stretchDraw(Rect{0, 0, 2 * w, 2 * h}, small);
    {
        Canvas c(big);
        c.brush().style = BrushStyle::Clear;
        c.font() = font;
        c.font().size = 2 * font.size;
        c.font().antialiased = false;
        // A Clear brush leaves the doubled background in place, so only glyph pixels change. An x
        // of −2 here is −1 after halving.
        c.textOut(-2, 0, text);
    }
    // Each pixel the mean of its 2 x 2 block.
    for (int i = 0; i < h; ++i) {
        const uint8_t* r0 = big.scanLine(2 * i);
        const uint8_t* r1 = big.scanLine(2 * i + 1);
        uint8_t* out = small.scanLine(i);
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 3; ++k) {
                const int a = 6 * j + k;
                // The per-channel sum of four is shifted down by 2, truncating. For example, 0, 0,
                // 255 and 255 give 127.
                out[3 * j + k] = uint8_t((r0[a] + r0[a + 3] + r1[a] + r1[a + 3]) >> 2);
            }
    }
    // Both helper bitmaps are 24-bit, matching the 3-byte stride above. copyRect clips the result
    // to the canvas and converts it if the canvas is 32-bit.
    Canvas(canvas).copyRect(Rect{x, y, x + w, y + h}, small, Rect{0, 0, w, h});
}

}  // namespace toolkit
