#include "styles/painting/brush3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

// The relief brush: its shape (alpha) and its shade (255 - red).
struct Relief {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha, shade;
    bool empty() const { return w == 0 || h == 0; }
};

Relief loadRelief(StyleContext& ctx) {
    Relief b;
    const Bitmap* pic = ctx.assets.find("PaintBrush3D");
    if (!pic || pic->isEmpty()) return b;
    Bitmap holder;
    holder.assign(*pic);
    holder.setPixelFormat(PixelFormat::pf32bit);
    b.w = holder.width(), b.h = holder.height();
    toolkit::checkLimits(b.w, b.h);
    b.alpha.resize(size_t(b.w) * b.h);
    b.shade.resize(size_t(b.w) * b.h);
    for (int y = 0; y < b.h; ++y) {
        const uint8_t* r = holder.scanLine(y);
        for (int x = 0; x < b.w; ++x) {
            b.alpha[size_t(y) * b.w + x] = r[4 * x + 3];
            b.shade[size_t(y) * b.w + x] = uint8_t(255 - r[4 * x + 2]);
        }
    }
    return b;
}

// The alpha bytes divided by 1..5.
const uint8_t* dividedBy(int k) {
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 6> t{};
        for (int d = 1; d <= 5; ++d)
            for (int a = 0; a < 256; ++a) t[size_t(d)][size_t(a)] = uint8_t(a / d);
        return t;
    }();
    return tables[size_t(k)].data();
}

class Painter {
public:
    Painter(StyleContext& ctx, const Bitmap& src, Bitmap& dst, const Relief& brush, const detail::Brush3DSetup& s,
            int P2, int P3, bool full)
        : ctx_(ctx), b_(brush), s_(s), P2_(P2), P3_(P3), full_(full),
          w_(dst.width()), h_(dst.height()) {
        // Row tables, taken once: nothing reallocates either picture while the strokes are painted.
        srcRows_.resize(size_t(h_));
        dstRows_.resize(size_t(h_));
        for (int y = 0; y < h_; ++y) {
            srcRows_[size_t(y)] = src.scanLine(y);
            dstRows_[size_t(y)] = dst.scanLine(y);
        }
    }

    // One stroke at `level`; true when its paint ran out (which ends the batch).
    bool stroke(int level);

private:
    StyleContext& ctx_;
    const Relief& b_;
    const detail::Brush3DSetup& s_;
    const int P2_, P3_;
    const bool full_;
    const int w_, h_;
    std::vector<const uint8_t*> srcRows_;
    std::vector<uint8_t*> dstRows_;
    int prevL_ = 0, prevW_ = 0;  // the last stroke that passed the edge test (0 before the first)
};

bool Painter::stroke(int level) {
    int x = 0, y = 0;
    if (level < 1500) {
        x = RandomInt(w_ - 2) + 1;
        y = RandomInt(h_ - 2) + 1;
    } else {
        for (int tries = 0; tries < 250; ++tries) {
            x = RandomInt(w_ - 2) + 1;
            y = RandomInt(h_ - 2) + 1;
            const uint8_t* p = dstRows_[size_t(y)] + 3 * x;
            if (p[0] + p[1] + p[2] > 764) break;
        }
    }

    const uint8_t* up = srcRows_[size_t(y - 1)];
    const uint8_t* mid = srcRows_[size_t(y)];
    const uint8_t* dn = srcRows_[size_t(y + 1)];
    int gv = INT32_MIN, gh = INT32_MIN;
    for (int c = 2; c >= 0; --c) {
        const int l = 3 * (x - 1) + c, m = 3 * x + c, r = 3 * (x + 1) + c;
        gv = std::max(gv, 3 * up[l] + 10 * up[m] + 3 * up[r] - 3 * dn[l] - 10 * dn[m] - 3 * dn[r]);
        gh = std::max(gh, 3 * up[l] + 10 * mid[l] + 3 * dn[l] - 3 * up[r] - 10 * mid[r] - 3 * dn[r]);
    }
    int g = std::abs(gh) + std::abs(gv);
    const int t = RandomInt(P3_);
    if (g < s_.Q - t && level < 1700) return false;
    g = g / 128 + 1;

    const int k = std::min(RandomInt(std::max((prevL_ + prevW_) / 6 - g / 4, 0)) + 1, 5);
    const Rgb C = toolkit::pixel24(mid, x);
    const int Cc[3] = {C.b, C.g, C.r};
    const int Pc[3] = {std::min(2 * C.b, 255), std::min(2 * C.g, 255), std::min(2 * C.r, 255)};
    float a;
    if (g <= 1)
        a = float(RandomInt(628) / 100.0);
    else
        a = float(double(std::atan2(float(gv), float(gh))) + 1.5707);
    int L = RandomInt(g / 2 + level / 80) + 2;
    int Wd = RandomInt(level / 65) + 1;
    if (level >= 1700) {
        L = std::max(20, std::min(b_.w, L * 180 / 100));
        Wd = std::max(20, std::min(b_.h, Wd * 220 / 100));
    }
    if (ctx_.panel.CheckBox8) {
        const int f = full_ ? 3 : 2;
        L *= f;
        Wd *= f;
    }
    const int dx = int(toolkit::Floor(std::cos(double(a)) * L));
    const int dy = int(toolkit::Floor(std::sin(double(a)) * L));
    int x0 = x - dx, y0 = y - dy;
    const int x1 = x + dx, y1 = y + dy;
    if (full_) {
        x0 = std::clamp(x0, 0, w_ - 1);
        y0 = std::clamp(y0, 0, h_ - 1);
    }
    if (Wd >= b_.h) Wd = b_.h - 1;
    const int hx = b_.w / 2, hy = b_.h / 2;
    const int rx = std::min(hx, Wd * 143 / 100), ry = std::min(hy, Wd * 143 / 100);
    const int64_t Ld = level < 1701 ? int64_t(Wd) * L : 3 * int64_t(Wd) * L;
    int64_t n = 0;
    prevL_ = L;
    prevW_ = Wd;

    const int64_t ddx = x1 - x0, ddy = y1 - y0;
    const int steps = int(toolkit::Floor(std::sqrt(double(ddy * ddy + ddx * ddx))));
    const int T = s_.Lmin + 50 + s_.K / 3;
    const bool coarse = level > T || Wd > 25 || L > 25 || g < 10;
    const bool small = Wd < 5 && L < 5 && g > 16;
    const int wd2 = Wd * Wd;
    const bool fine = level < 1701;
    const uint8_t* quotient = dividedBy(k);  // al div k without a division per pixel
    const bool stopsInside = level < 1700;
    const int gentle = s_.K / 3 + 1;
    for (int s = 1; s <= steps; ++s) {
        const int px = int((int64_t(x1) * s + int64_t(x0) * (steps - s)) / steps);
        const int py = int((int64_t(y1) * s + int64_t(y0) * (steps - s)) / steps);
        const int r0 = std::max(py - ry, 0), r1 = std::min(h_ - 1, py + ry - 1);
        const int q0 = std::max(px - rx, 0), q1 = std::min(w_ - 1, px + rx - 1);
        for (int r = r0; r <= r1; ++r) {
            // The columns within Wd of the dab centre on this row.
            const int room = wd2 - (r - py) * (r - py);
            int qa = q0, qb = q1;
            if (room < 0) {
                qb = qa - 1;
            } else {
                int half = int(std::sqrt(double(room)));
                while (half * half > room) --half;
                while ((half + 1) * (half + 1) <= room) ++half;
                qa = std::max(q0, px - half);
                qb = std::min(q1, px + half);
            }
            uint8_t* drow = dstRows_[size_t(r)];
            const uint8_t* srow = srcRows_[size_t(r)];
            const ptrdiff_t base = ptrdiff_t(hy + r - py) * b_.w + (hx - px);  // brush index of column q: base + q
            const uint8_t* alpha = b_.alpha.data();
            const uint8_t* shadeOf = b_.shade.data();
            // Branch-free per pixel (the brush's bristles would defeat prediction): a pixel that is
            // left gets cover 0, which writes its value back unchanged.
            for (int q = qa; q <= qb; ++q) {
                const int al = alpha[base + q];
                const int m0 = (Cc[0] * al + Pc[0] * (256 - al)) >> 8;
                const int m1 = (Cc[1] * al + Pc[1] * (256 - al)) >> 8;
                const int m2 = (Cc[2] * al + Pc[2] * (256 - al)) >> 8;
                const int a2 = fine ? quotient[al] : al * 10 / 15;
                const uint8_t* sp = srow + 3 * q;
                const int d = std::abs(sp[0] - m0) + std::abs(sp[1] - m1) + std::abs(sp[2] - m2) + 1;
                const bool counts = al >= 15;
                n += int64_t(counts & (d >= 500));
                if (stopsInside && n > Ld) return true;
                const int soft = (d < gentle || small) ? d * 10 / 18 : d * 10 / 12;
                int cover = a2 - (coarse ? soft : d * 10 / 22);
                cover = std::min(cover, 255);
                cover = (counts & (cover >= 5)) ? cover : 0;
                const int paint = cover * shadeOf[base + q];
                uint8_t* dp = drow + 3 * q;
                dp[0] = uint8_t(((256 - cover) * dp[0] + ((paint * m0) >> 8)) >> 8);
                dp[1] = uint8_t(((256 - cover) * dp[1] + ((paint * m1) >> 8)) >> 8);
                dp[2] = uint8_t(((256 - cover) * dp[2] + ((paint * m2) >> 8)) >> 8);
            }
            if (n > Ld) return true;
        }
        if (n > Ld) return true;
    }
    return n > Ld;
}

void paint(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5,
           bool full) {
    toolkit::SetRandSeed(69006);
    Source.setPixelFormat(PixelFormat::pf24bit);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);
    Destination.setPixelFormat(PixelFormat::pf24bit);
    if (Destination.width() != W || Destination.height() != H) Destination.setSize(W, H);
    Destination.fill(toolkit::kWhite);

    Bitmap& img = ctx.panel.PreviewImage;
    img.canvasState().pen.color = kPreviewPen;
    img.canvasState().brush.color = toolkit::kWhite;
    const bool preview = ctx.previewMode();
    if (preview) {
        Canvas(img).fillRect(Rect{0, 0, 220, 220});
        ctx.processMessages();
    }
    ReportProgress(ctx, 0, 100, 1, 1);
    toolkit::AdjustSaturation(ctx, Source, (P5 - 128) * 100 / 128);

    const detail::Brush3DSetup setup = detail::Brush3DNumbers(W, H, P1, P2, P3, P4);
    Relief brush = loadRelief(ctx);
    for (uint8_t& a : brush.alpha) a = uint8_t(std::min(a * setup.K / 255, 255));
    // The edge kernel needs a pixel on each side of every stroke's centre.
    const bool paintable = W >= 3 && H >= 3 && !brush.empty();
    Painter painter(ctx, Source, Destination, brush, setup, P2, P3, full);

    int D = 0;
    int lastCount = 0;
    for (int level = setup.Ltop; level >= setup.Lmin; --level) {
        if (level <= 1570) {
            D = (1600 - level) / 40;
            if (level <= setup.Lmin + 500) D *= 3;
        }
        for (int batch = 0; batch < setup.batches; ++batch) {
            if (level % 2 == 0) {
                if (ctx.flags.AbortRequested) {
                    ReportProgress(ctx, 101, 100, 1, 1);
                    return;
                }
                const int E = std::max(D * P2 / 40, 0);
                int count = 0;
                for (int s = 0; s <= E; ++s) {
                    if (paintable && painter.stroke(level)) break;
                    ++count;
                    ctx.processMessages();
                }
                lastCount = count;
            }
            if ((level + lastCount) % (35 - level / 120) == 0) {
                if (preview) {
                    toolkit::ShowPreviewProgress(ctx, Destination, -1);
                } else {
                    ctx.views.refreshResult();
                    ctx.processMessages();
                    ReportProgress(ctx, 1850 - level, 1850 - setup.Lmin, 1, 1);
                }
            }
        }
    }
    for (int k = 0; k < 3; ++k) toolkit::Sharpen3x3(Destination);
    ReportProgress(ctx, 101, 100, 1, 1);
}

}  // namespace

namespace detail {

Brush3DSetup Brush3DNumbers(int width, int height, int P1, int P2, int P3, int P4) {
    Brush3DSetup s;
    s.Lmin = 4 * P1;
    s.Ltop = 1800 + std::min(P2 / 2, 50);
    s.Q = 10 * P3;
    s.K = P4 / 2 + 128;
    s.batches = std::max((width / 20) * (height / 20) / 100, 1);
    return s;
}

}  // namespace detail

void Paint3DBrush(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5) {
    paint(ctx, Source, Destination, P1, P2, P3, P4, P5, false);
}

void Paint3DBrushFull(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                      int P5) {
    paint(ctx, Source, Destination, P1, P2, P3, P4, P5, true);
}

void PaintBrushStrokePath(StyleContext& ctx, Bitmap& target, const std::vector<toolkit::Point>& points, int count,
                          int R, Rgb paint, Rgb second) {
    const Relief brush = loadRelief(ctx);
    target.setPixelFormat(PixelFormat::pf24bit);
    const int W = target.width(), H = target.height();
    if (brush.empty() || W == 0 || H == 0 || count < 1 || int(points.size()) < count + 1) return;
    if (R >= brush.h) R = brush.h - 1;
    Bitmap copy;
    copy.assign(target);
    copy.scanLine(0);  // a copy of its own, not shared with the target
    int pc[3] = {paint.b, paint.g, paint.r};
    const int sc[3] = {second.b, second.g, second.r};
    const int hx = brush.w / 2, hy = brush.h / 2;
    for (int i = 1; i <= count; ++i) {
        const toolkit::Point a = points[size_t(i - 1)], b = points[size_t(i)];
        const double len = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y));
        const int Ls = int(toolkit::Floor(len));
        for (int s = 1; s <= Ls; ++s) {
            const int sx = int((int64_t(b.x) * s + int64_t(a.x) * (Ls - s)) / Ls);
            const int sy = int((int64_t(b.y) * s + int64_t(a.y) * (Ls - s)) / Ls);
            if (sx >= 0 && sx < W - 1 && sy >= 0 && sy < H - 1) {
                const uint8_t* cp = copy.scanLine(sy) + 3 * sx;
                for (int c = 0; c < 3; ++c) pc[c] = (pc[c] * 97 + cp[c] * 3) / 100;
            }
            const int y0 = std::max(sy - hy, 0), y1 = std::min(sy - hy + brush.h, H);
            const int x0 = std::max(sx - hx, 0), x1 = std::min(sx - hx + brush.w, W);
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = target.scanLine(y);
                for (int x = x0; x < x1; ++x) {
                    const int ddx = x - sx, ddy = y - sy;
                    if (ddx * ddx + ddy * ddy > R * R) continue;
                    const size_t bi = size_t(y - sy + hy) * brush.w + size_t(x - sx + hx);
                    const int al = brush.alpha[bi], a7 = al / 7, shade = brush.shade[bi];
                    uint8_t* p = row + 3 * x;
                    for (int c = 0; c < 3; ++c) {
                        const int mix = (pc[c] * al + sc[c] * (255 - al)) / 255;
                        p[c] = toolkit::clampByte(((255 - a7) * p[c] + (a7 * shade * mix) / 255) / 255);
                    }
                }
            }
        }
    }
}

namespace {

void previewBrush3D(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    Paint3DBrush(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, b, dst);
}

void retouchBrush3D(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    Paint3DBrush(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPainting10(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    ReportProgress(ctx, 0, 100, 1, 1);
    Paint3DBrushFull(ctx, copy, ctx.main.Image2, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, ctx.main.Image2, ctx.main.Image2);
    ReportProgress(ctx, 101, 100, 1, 1);
    EndRun(ctx, host, nullptr);
}

void FillBrush3DRows(StyleRow& row) {
    if (row.index != 28) return;
    row.fullRun = ProcessPainting10;
    row.preview = previewBrush3D;
    row.retouch = retouchBrush3D;
}

}  // namespace styles
