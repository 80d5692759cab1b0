#include "styles/sketch/emergence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/graphic_rows.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

// ---- the triangle shader ----

namespace {

struct ShadeError : std::runtime_error {
    ShadeError() : std::runtime_error("triangle shading") {}
};

// One edge walking down the rows: its column and colour, and their steps per row.
struct Edge {
    float x, r, g, b;
    float dx, dr, dg, db;
    static Edge between(const TShadedVertex& from, const TShadedVertex& to, float height) {
        return Edge{float(from.X),
                    from.R,
                    from.G,
                    from.B,
                    float(to.X - from.X) / height,
                    (to.R - from.R) / height,
                    (to.G - from.G) / height,
                    (to.B - from.B) / height};
    }
    void advance() {
        x = x + dx;
        r = r + dr;
        g = g + dg;
        b = b + db;
    }
};

float nonZero(float h) { return h == 0.0f ? 0.001f : h; }

uint8_t channel(float v) {
    const int64_t t = Trunc(v);
    if (t < 0 || t > 255) throw ShadeError();
    return uint8_t(t);
}

void shadeRow(Bitmap& target, int y, const Edge& L, const Edge& R) {
    if (y >= kRowTable) throw ShadeError();
    const int width = target.width();
    float w = (R.x - L.x) + 1.0f;
    w = nonZero(w);
    const float sr = (R.r - L.r) / w, sg = (R.g - L.g) / w, sb = (R.b - L.b) / w;
    float cr = L.r, cg = L.g, cb = L.b;
    int64_t start;
    if (L.x < 0) {
        const float skipped = std::fabs(L.x);
        cr = cr + sr * skipped;
        cg = cg + sg * skipped;
        cb = cb + sb * skipped;
        start = 0;
    } else {
        start = Round(L.x);
    }
    const int64_t end = (R.x - 1.0f > float(width - 1)) ? int64_t(width - 1) : Round(R.x) - 1;
    if (start > end) return;
    if (end >= kMaxColumns) throw ShadeError();
    uint8_t* row = target.scanLine(y);
    for (int64_t x = start; x <= end; ++x) {
        const uint8_t blue = channel(cb), green = channel(cg), red = channel(cr);
        uint8_t* p = row + 3 * x;
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        cr = cr + sr;
        cg = cg + sg;
        cb = cb + sb;
    }
}

// Rows first..last-1 between the two edges; false when the rows ran past the target's last row.
bool shadeRows(Bitmap& target, int first, int last, Edge& left, Edge& right) {
    for (int y = first; y < last; ++y) {
        if (y > target.height() - 1) return false;
        if (y >= 0) shadeRow(target, y, left, right);
        left.advance();
        right.advance();
    }
    return true;
}

}  // namespace

void ShadeTriangle(StyleContext& ctx, Bitmap& target, TShadedTriangle v) {
    int lowest = 0;
    for (int i = 1; i < 3; ++i)
        if (v[size_t(i)].Y > v[size_t(lowest)].Y) lowest = i;
    std::swap(v[size_t(lowest)], v[2]);
    if (v[1].Y <= v[0].Y) std::swap(v[0], v[1]);
    const TShadedVertex &V0 = v[0], &V1 = v[1], &V2 = v[2];

    const float h02 = nonZero(float(V2.Y - V0.Y));
    const float h01 = nonZero(float(V1.Y - V0.Y));
    const float h12 = nonZero(float(V2.Y - V1.Y));
    const bool v1Right = double(V1.X) > double(V2.X - V0.X) * double(h01) / double(h02) + double(V0.X);

    try {
        Edge longEdge = Edge::between(V0, V2, h02);
        Edge shortEdge = Edge::between(V0, V1, h01);
        Edge& left = v1Right ? longEdge : shortEdge;
        Edge& right = v1Right ? shortEdge : longEdge;
        if (!shadeRows(target, V0.Y, V1.Y, left, right)) return;
        shortEdge = Edge::between(V1, V2, h12);
        shadeRows(target, V1.Y, V2.Y, left, right);
    } catch (const ShadeError&) {
        ctx.views.showMessage(QStringLiteral("Error in triangle shading procedure"));
    }
}

// ---- the schedule ----

int EmergenceIterations(int tb2, bool triangles) { return 128 * tb2 + (triangles ? 5000 : 4000); }

int EmergenceSpan(int t, int tb2, int tb3, int tb4) {
    if (t > 128 * tb2 + 2000) return 1000;
    return std::min(t / 128 + 2 * tb3 + 20, 2 * tb4 + 20);
}

int EmergenceDensity(int t, int tb2) { return t < 7000 ? (7000 - t) / (1315 - 5 * tb2) : 0; }

// ---- the fitting loop ----

namespace {

constexpr int kRefusalLimit = 800;
constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};

class Fitting {
public:
    Fitting(StyleContext& ctx, Bitmap& source, Bitmap& destination, bool triangles)
        : ctx_(ctx), src_(source), dst_(destination), triangles_(triangles) {}

    void run();

private:
    Rgb src(int x, int y) const { return pixel24(src_.scanLine(y), x); }
    int clampX(int64_t x) const { return int(std::clamp<int64_t>(x, 0, W_ - 1)); }
    int clampY(int64_t y) const { return int(std::clamp<int64_t>(y, 0, H_ - 1)); }
    int draw(int n) { return int(Random(uint32_t(n))); }

    void buildDetailMap();
    bool findCandidate(int t, int& x, int& y);
    bool tryShape(int t, int span);
    bool tryPolygon(int x, int y, int span);
    bool tryTriangle(int x, int y, int span);

    // The part of the scratch patch a shape with corners in [minX, maxX] x [minY, maxY] (picture
    // coordinates) can change, widened by 2 pixels, within the patch and the picture. Outside it the
    // patch equals the destination, so those pixels add the same to both error sums and drawing them
    // back changes nothing; only this part is copied, compared and drawn back.
    struct Area {
        int x0, y0, x1, y1;  // scratch coordinates, inclusive
        bool empty() const { return x1 < x0 || y1 < y0; }
    };
    Area shapeArea(int left, int top, int span, int minX, int maxX, int minY, int maxY) const;
    void prepareScratch(int span, int left, int top, const Area& a);
    void keepScratch(int left, int top, const Area& a);
    void refused();
    void coverLastRowAndColumn();
    void finish();

    StyleContext& ctx_;
    Bitmap& src_;
    Bitmap& dst_;
    const bool triangles_;
    int W_ = 0, H_ = 0;
    int tb1_ = 0, tb3_ = 0, tb4_ = 0;
    std::vector<uint8_t> detail_;
    Bitmap scratch_;
    int refusals_ = 0;
};

void Fitting::buildDetailMap() {
    detail_.assign(size_t(W_) * size_t(H_), 0);
    for (int y = 1; y <= H_ - 2; ++y) {
        const uint8_t* up = src_.scanLine(y - 1);
        const uint8_t* cur = src_.scanLine(y);
        const uint8_t* dn = src_.scanLine(y + 1);
        for (int x = 1; x <= W_ - 2; ++x) {
            int total = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int o = 3 * x + ch;
                const int n = up[o - 3] + up[o] + up[o + 3] + cur[o - 3] + cur[o + 3] + dn[o - 3] + dn[o] + dn[o + 3];
                total += std::abs(cur[o] - n / 8);
            }
            detail_[size_t(y) * size_t(W_) + size_t(x)] = uint8_t(total / 3);
        }
    }
}

bool Fitting::findCandidate(int t, int& x, int& y) {
    const int threshold = tb1_ - t / 256;
    int drawn = 0, badness = 0;
    do {
        x = draw(W_);
        y = draw(H_);
        ++drawn;
        const uint8_t* s = src_.scanLine(y) + 3 * x;
        const uint8_t* d = dst_.scanLine(y) + 3 * x;
        badness = std::abs(s[0] - d[0]) + std::abs(s[1] - d[1]) + std::abs(s[2] - d[2]) +
                  detail_[size_t(y) * size_t(W_) + size_t(x)];
    } while (badness <= threshold && drawn < 76);
    // Only a pixel found within the first 74 draws makes a shape.
    return badness > threshold && drawn <= 74;
}

Fitting::Area Fitting::shapeArea(int left, int top, int span, int minX, int maxX, int minY, int maxY) const {
    Area a;
    a.x0 = std::max(minX - left - 2, 0);
    a.y0 = std::max(minY - top - 2, 0);
    a.x1 = std::min({maxX - left + 2, span - 1, W_ - 1 - left});
    a.y1 = std::min({maxY - top + 2, span - 1, H_ - 1 - top});
    return a;
}

void Fitting::prepareScratch(int span, int left, int top, const Area& a) {
    if (scratch_.width() != span) {
        scratch_.setPixelFormat(PixelFormat::pf24bit);
        scratch_.setSize(span, span);
    }
    if (a.empty()) return;
    const size_t bytes = size_t(3) * size_t(a.x1 - a.x0 + 1);
    for (int y = a.y0; y <= a.y1; ++y)
        std::memcpy(scratch_.scanLine(y) + 3 * a.x0, dst_.scanLine(top + y) + 3 * (left + a.x0), bytes);
}

void Fitting::keepScratch(int left, int top, const Area& a) {
    refusals_ = 0;
    if (a.empty()) return;
    const size_t bytes = size_t(3) * size_t(a.x1 - a.x0 + 1);
    for (int y = a.y0; y <= a.y1; ++y)
        std::memcpy(dst_.scanLine(top + y) + 3 * (left + a.x0), scratch_.scanLine(y) + 3 * a.x0, bytes);
}

void Fitting::refused() {
    ++refusals_;
    if (refusals_ >= kRefusalLimit) {
        ctx_.flags.AbortRequested = true;
        // This is how the search finishes, not a stop by the user: the finishing step still frames
        // and letters a full-size result that ends so.
        if (ctx_.main.Busy && !ctx_.panel.Visible) ctx_.main.RunEndedByStyle = true;
        if (!ctx_.main.ManualBrushActive) ctx_.views.showPanel();
    }
}

// The shader fills a triangle up to, not including, its right-most column and lowest row, and corners
// lie on the picture, so no triangle ever reaches the last column or the last row: they would stay as
// black as the starting sheet. They take the colours the shading reached next to them, as if the spans
// there went on by one pixel. Nothing reads them during the fit, so this changes no other pixel.
void Fitting::coverLastRowAndColumn() {
    if (W_ >= 2)
        for (int y = 0; y < H_; ++y) {
            uint8_t* row = dst_.scanLine(y);
            std::memcpy(row + 3 * (W_ - 1), row + 3 * (W_ - 2), 3);
        }
    if (H_ >= 2) {
        uint8_t* last = dst_.scanLine(H_ - 1);
        std::memcpy(last, dst_.scanLine(H_ - 2), size_t(3) * size_t(W_));
    }
}

// The end of a run, finished or stopped: the picture is complete as far as it was painted.
void Fitting::finish() {
    scratch_ = Bitmap();
    detail_.clear();
    if (triangles_) coverLastRowAndColumn();
}

bool Fitting::tryPolygon(int x, int y, int span) {
    const int half = span / 2;
    const int x1 = clampX(int64_t(x) + draw(span) - half);
    const int x2 = clampX(int64_t(x) + draw(span) - half);
    const int x3 = clampX(int64_t(x) + draw(span) - half);
    const int y1 = clampY(int64_t(y) + draw(span - 7) - half);
    const int y2 = clampY(int64_t(y) + draw(span) - half);
    const int y3 = clampY(int64_t(y) + draw(span) - half);
    const Rgb c0 = src(x, y), c1 = src(x1, y1), c2 = src(x2, y2), c3 = src(x3, y3);
    const Rgb colour{uint8_t((c0.r + c1.r + c2.r + c3.r) / 4), uint8_t((c0.g + c1.g + c2.g + c3.g) / 4),
                     uint8_t((c0.b + c1.b + c2.b + c3.b) / 4)};
    std::vector<Point> points{{x, y}, {x1, y1}, {x2, y2}, {x3, y3}};
    auto paint = [&](Bitmap& target) {
        Canvas c(target);
        c.brush() = Brush{colour, BrushStyle::Solid};
        c.pen() = Pen{colour, 1, PenStyle::Solid};
        c.setFillMode(FillMode::Alternate);
        c.polygon(points);
    };
    if (span > 500) {
        paint(dst_);
        return true;
    }

    const int left = std::max(x - half, 0), top = std::max(y - half, 0);
    const int right = std::min(x + half, W_), bottom = std::min(y + half, H_);
    const Area a = shapeArea(left, top, span, std::min({x, x1, x2, x3}), std::max({x, x1, x2, x3}),
                             std::min({y, y1, y2, y3}), std::max({y, y1, y2, y3}));
    prepareScratch(span, left, top, a);
    for (Point& p : points) p = Point{p.x - left, p.y - top};
    paint(scratch_);

    // Only the pixels of the polygon's exact colour count.
    int64_t before = 0, after = 0;
    const int cx0 = std::max(left, left + a.x0), cx1 = std::min(right - 1, left + a.x1);
    const int cy0 = std::max(top, top + a.y0), cy1 = std::min(bottom - 1, top + a.y1);
    for (int Y = cy0; Y <= cy1; ++Y) {
        const uint8_t* s = src_.scanLine(Y);
        const uint8_t* d = dst_.scanLine(Y);
        const uint8_t* p = scratch_.scanLine(Y - top);
        for (int X = cx0; X <= cx1; ++X) {
            const uint8_t* sp = s + 3 * X;
            const uint8_t* dp = d + 3 * X;
            const uint8_t* pp = p + 3 * (X - left);
            if (pp[0] != colour.b || pp[1] != colour.g || pp[2] != colour.r) continue;
            before += std::abs(sp[0] - dp[0]) + std::abs(sp[1] - dp[1]) + std::abs(sp[2] - dp[2]);
            after += std::abs(sp[0] - pp[0]) + std::abs(sp[1] - pp[1]) + std::abs(sp[2] - pp[2]);
        }
    }
    if (after < before)
        keepScratch(left, top, a);
    else
        refused();
    return true;
}

bool Fitting::tryTriangle(int x, int y, int span) {
    const int half = span / 2;
    const int d = span / 16;
    const int x1 = clampX(int64_t(x) + d + draw(span - d) - half);
    const int x2 = clampX(int64_t(x) + d + draw(span - d) - half);
    const int y1 = clampY(int64_t(y) + d + draw(span - d) - half);
    const int y2 = clampY(int64_t(y) + d + draw(span - d) - half);
    auto corner = [&](int cx, int cy) {
        const Rgb c = src(cx, cy);
        return TShadedVertex{cx, cy, float(c.r), float(c.g), float(c.b)};
    };
    TShadedTriangle tri{corner(x, y), corner(x1, y1), corner(x2, y2)};
    if (span > 500) {
        ShadeTriangle(ctx_, dst_, tri);
        return true;
    }

    const int left = std::max(x - half, 0), top = std::max(y - half, 0);
    const int right = std::min(x + half, W_), bottom = std::min(y + half, H_);
    const Area a = shapeArea(left, top, span, std::min({x, x1, x2}), std::max({x, x1, x2}), std::min({y, y1, y2}),
                             std::max({y, y1, y2}));
    prepareScratch(span, left, top, a);
    for (TShadedVertex& v : tri) v.X -= left, v.Y -= top;
    ShadeTriangle(ctx_, scratch_, tri);

    // The triangle must lower the error of its box by more than the margin.
    int64_t before = -int64_t(tb1_ / 8) * span, after = 0;
    const int cx0 = std::max(left, left + a.x0), cx1 = std::min(right - 1, left + a.x1);
    const int cy0 = std::max(top, top + a.y0), cy1 = std::min(bottom - 1, top + a.y1);
    for (int Y = cy0; Y <= cy1; ++Y) {
        const uint8_t* s = src_.scanLine(Y);
        const uint8_t* dd = dst_.scanLine(Y);
        const uint8_t* p = scratch_.scanLine(Y - top);
        for (int X = cx0; X <= cx1; ++X) {
            const uint8_t* sp = s + 3 * X;
            const uint8_t* dp = dd + 3 * X;
            const uint8_t* pp = p + 3 * (X - left);
            before += std::abs(sp[0] - dp[0]) + std::abs(sp[1] - dp[1]) + std::abs(sp[2] - dp[2]);
            after += std::abs(sp[0] - pp[0]) + std::abs(sp[1] - pp[1]) + std::abs(sp[2] - pp[2]);
        }
    }
    if (after < before)
        keepScratch(left, top, a);
    else
        refused();
    return true;
}

bool Fitting::tryShape(int t, int span) {
    int x = 0, y = 0;
    if (!findCandidate(t, x, y)) return false;
    return triangles_ ? tryTriangle(x, y, span) : tryPolygon(x, y, span);
}

void Fitting::run() {
    PanelState& panel = ctx_.panel;
    if (panel.position(TrackBar3) > panel.position(TrackBar4))
        MoveSliderForRun(ctx_, TrackBar4, panel.position(TrackBar3));

    W_ = src_.width();
    H_ = src_.height();
    checkLimits(W_, H_);
    src_.setPixelFormat(PixelFormat::pf24bit);
    dst_.setPixelFormat(PixelFormat::pf24bit);
    dst_.setBrushColor(kBlack);
    // Both pictures have the same size; the destination takes the source's, so no pixel read at a
    // source position lies outside it.
    if (dst_.width() != W_ || dst_.height() != H_) dst_.setSize(W_, H_);
    dst_.fill(kBlack);
    if (W_ == 0 || H_ == 0) return;

    panel.StyleIndex = triangles_ ? 25 : 22;
    panel.PreviewImage.canvasState().pen.color = kPreviewPen;
    SetRandSeed(1969);
    int multiplier = 1;

    buildDetailMap();
    scratch_ = Bitmap(1000, 1000);

    const int tb5 = panel.position(TrackBar5);
    EnhanceLocalContrast(ctx_, src_, 2 * tb5);
    AdjustBrightness(src_, tb5 / 8);

    const bool preview = ctx_.previewMode();
    const int repeats = preview ? 0 : (W_ / 102 + H_ / 77) / 20 + 2;
    const int tb2 = panel.position(TrackBar2);
    tb1_ = panel.position(TrackBar1);
    tb3_ = panel.position(TrackBar3);
    tb4_ = panel.position(TrackBar4);
    int q = 0;
    const int S = EmergenceIterations(tb2, triangles_);
    ReportProgress(ctx_, 0, S, 1, 1);
    if (panel.Label6Caption() == QStringLiteral("MAX")) multiplier = 3;
    refusals_ = 0;

    auto stop = [&] {
        finish();
        ReportProgress(ctx_, 110, 100, 1, 1);
    };

    for (int t = S; t >= 0; --t) {
        if (t < 7000) q = EmergenceDensity(t, tb2);
        if (t % 300 == 0) {
            scratch_ = Bitmap();
            ctx_.processMessages();
            scratch_ = Bitmap(0, 0);
        }
        if (t % 100 == 0) {
            if (t % 500 == 0) ReportProgress(ctx_, S - t, S, 1, 1);
            if (ctx_.pumpAndPoll()) return stop();
        }
        const int tries = multiplier * q * repeats;
        const int span = EmergenceSpan(t, tb2, tb3_, tb4_);
        for (int l = 0; l <= tries; ++l) {
            const bool made = tryShape(t, span);
            if (l % 50 != 0) continue;
            if (made && t % 250 == 0) {
                ReportProgress(ctx_, S - t, S, 1, 1);
                const bool sameSize = dst_.width() == ctx_.main.Image2.width() &&
                                      dst_.height() == ctx_.main.Image2.height();
                if (!panel.Visible && !ctx_.main.ManualBrushActive) {
                    if (!triangles_ || sameSize) DrawOnResult(ctx_, dst_);
                } else if (t % 1000 == 0 && panel.Visible && !ctx_.main.ManualBrushActive) {
                    ShowPreviewProgress(ctx_, dst_, -1);
                }
            }
            if (ctx_.pumpAndPoll()) return stop();
        }
    }
    finish();
}

template <bool kTriangles>
void fit(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    Fitting(ctx, source, destination, kTriangles).run();
}

template <bool kTriangles>
void runFull(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap second = SourceCopy(ctx);
    fit<kTriangles>(ctx, copy, second);
    EndRun(ctx, host, &second);
}

template <bool kTriangles>
void preview(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    ctx.panel.PreviewImage.canvasState().pen.color = kWhite;
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    fit<kTriangles>(ctx, a, b);
    ApplySoftenAndTexture(ctx, b, dst);
}

template <bool kTriangles>
void retouch(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    Bitmap a, b;
    a.assign(region);
    b.assign(region);
    fit<kTriangles>(ctx, a, b);
    ApplySoftenAndTexture(ctx, b, target);
}

}  // namespace

void DrawRandomPolygons(StyleContext& ctx, Bitmap& source, Bitmap& destination) { fit<false>(ctx, source, destination); }
void DrawShadedTriangles(StyleContext& ctx, Bitmap& source, Bitmap& destination) { fit<true>(ctx, source, destination); }

void RunRandomPolygons(StyleContext& ctx, RunHost& host) { runFull<false>(ctx, host); }
void PreviewRandomPolygons(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { preview<false>(ctx, crop, dst); }
void RetouchRandomPolygons(StyleContext& ctx, Bitmap& region, Bitmap& target) { retouch<false>(ctx, region, target); }
void RunShadedTriangles(StyleContext& ctx, RunHost& host) { runFull<true>(ctx, host); }
void PreviewShadedTriangles(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { preview<true>(ctx, crop, dst); }
void RetouchShadedTriangles(StyleContext& ctx, Bitmap& region, Bitmap& target) { retouch<true>(ctx, region, target); }

}  // namespace styles
