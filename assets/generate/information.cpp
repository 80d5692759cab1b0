// The pictures of the information windows: the splash picture with its emblem that fades in, the
// product logo of the About banner, the two busy strips (splash and full-screen veil) and the two
// donate buttons. Lettering is drawn with a small stroke alphabet of our own, so no font is needed
// and every machine draws the same pixels.
#include <QString>
#include <algorithm>
#include <vector>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"

namespace assets::gen {

namespace {

struct P2 {
    double x, y;
};
using Stroke = std::vector<P2>;

// An arc of the ellipse centred at (cx, cy) with radii rx, ry, from angle a0 to a1 (degrees,
// 0 = right, 90 = down), as a polyline.
Stroke arc(double cx, double cy, double rx, double ry, double a0, double a1, int n = 18) {
    Stroke s;
    for (int i = 0; i <= n; ++i) {
        const double a = (a0 + (a1 - a0) * i / n) * kPi / 180.0;
        s.push_back({cx + rx * Cos(a), cy + ry * Sin(a)});
    }
    return s;
}

Stroke join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The capital letters the pictures spell, in a box 0..width by 0..1 (y down), with their advance.
struct Glyph {
    double advance;
    std::vector<Stroke> strokes;
};

Glyph glyph(char c) {
    switch (c) {
        case 'A': return {0.74, {{{0, 1}, {0.34, 0}, {0.68, 1}}, {{0.13, 0.64}, {0.55, 0.64}}}};
        case 'D': return {0.70, {join({{0.05, 1}, {0.05, 0}, {0.28, 0}}, join(arc(0.28, 0.5, 0.36, 0.5, -90, 90), {{0.05, 1}}))}};
        case 'E': return {0.58, {{{0.52, 0}, {0.05, 0}, {0.05, 1}, {0.52, 1}}, {{0.05, 0.5}, {0.44, 0.5}}}};
        case 'F': return {0.56, {{{0.52, 0}, {0.05, 0}, {0.05, 1}}, {{0.05, 0.5}, {0.44, 0.5}}}};
        case 'I': return {0.22, {{{0.08, 0}, {0.08, 1}}}};
        case 'M': return {0.86, {{{0.05, 1}, {0.05, 0}, {0.40, 0.62}, {0.75, 0}, {0.75, 1}}}};
        case 'N': return {0.72, {{{0.05, 1}, {0.05, 0}, {0.62, 1}, {0.62, 0}}}};
        case 'O': return {0.80, {arc(0.37, 0.5, 0.35, 0.5, 0, 360, 40)}};
        case 'R':
            return {0.64, {join(join({{0.05, 1}, {0.05, 0}, {0.30, 0}}, arc(0.30, 0.25, 0.25, 0.25, -90, 90)), {{0.05, 0.5}}),
                           {{0.28, 0.5}, {0.58, 1}}}};
        case 'T': return {0.62, {{{0, 0}, {0.58, 0}}, {{0.29, 0}, {0.29, 1}}}};
        case 'U': return {0.70, {join(join({{0.05, 0}, {0.05, 0.66}}, arc(0.32, 0.66, 0.27, 0.34, 180, 0)), {{0.59, 0}})}};
        default: return {0.40, {}};
    }
}

double textAdvance(const char* text, double height, double spacing) {
    double w = 0;
    for (const char* c = text; *c; ++c) w += (glyph(*c).advance + spacing) * height;
    return w - spacing * height;
}

// Adds the text's strokes to a plane, its top-left corner at (x, y), letters `height` high.
void drawText(Plane& p, const char* text, double x, double y, double height, double radius, double spacing,
              double slant = 0) {
    for (const char* c = text; *c; ++c) {
        const Glyph g = glyph(*c);
        for (const Stroke& s : g.strokes)
            for (size_t i = 1; i < s.size(); ++i) {
                auto px = [&](const P2& q) { return x + (q.x + slant * (1 - q.y)) * height; };
                auto py = [&](const P2& q) { return y + q.y * height; };
                AddLine(p, px(s[i - 1]), py(s[i - 1]), px(s[i]), py(s[i]), radius, radius, 1.0);
            }
        x += (g.advance + spacing) * height;
    }
    // Overlapping discs saturate instead of adding up to beads.
    Saturate(p, 4.0);
}

// The splash background: a dark grey field with a soft warm light above the middle.
void splashBackground(Plane& r, Plane& g, Plane& b, int x0, int y0) {
    Noise grain(7103);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const double gx = x + x0, gy = y + y0;
            const double d = Len((gx - 163) / 190.0, (gy - 110) / 150.0);
            const double glow = Clamp01(1 - d) * Clamp01(1 - d);
            const double n = grain.fbm(gx / 40.0, gy / 40.0, 3) * 0.025;
            r.at(x, y) = float(0.15 + 0.16 * glow + n);
            g.at(x, y) = float(0.15 + 0.12 * glow + n);
            b.at(x, y) = float(0.16 + 0.08 * glow + n);
        }
}

void paint(Plane& r, Plane& g, Plane& b, const Plane& a, double cr, double cg, double cb) {
    for (size_t i = 0; i < a.v.size(); ++i) {
        const double t = Clamp01(a.v[i]);
        r.v[i] = float(Lerp(r.v[i], cr, t));
        g.v[i] = float(Lerp(g.v[i], cg, t));
        b.v[i] = float(Lerp(b.v[i], cb, t));
    }
}

// The emblem: a painter's palette with colour wells and a brush across it, centred in a box of
// 124 x 124 whose top-left corner is (x0, y0) in the plane.
void drawEmblem(Plane& r, Plane& g, Plane& b, int x0, int y0) {
    const double cx = x0 + 62, cy = y0 + 64;
    Plane board(r.w, r.h), hole(r.w, r.h), rim(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const double dx = (x + 0.5 - cx) / 50.0, dy = (y + 0.5 - cy) / 40.0;
            const double e = Len(dx, dy);
            board.at(x, y) = float(Clamp01((1 - e) * 40));
            rim.at(x, y) = float(Clamp01((1 - e) * 40) * Clamp01((e - 0.93) * 30));
            const double th = Len(x + 0.5 - (cx + 22), y + 0.5 - (cy + 14));
            hole.at(x, y) = float(Clamp01(9 - th));
        }
    paint(r, g, b, board, 0.62, 0.47, 0.31);
    paint(r, g, b, rim, 0.45, 0.33, 0.21);
    paint(r, g, b, hole, 0.18, 0.17, 0.18);
    const double wells[6][5] = {{-30, -8, 0.86, 0.18, 0.16}, {-18, -24, 0.95, 0.74, 0.16}, {2, -28, 0.22, 0.58, 0.26},
                                {22, -20, 0.18, 0.42, 0.80}, {-28, 14, 0.94, 0.94, 0.92}, {-8, 22, 0.46, 0.22, 0.62}};
    for (const auto& w : wells) {
        Plane dab(r.w, r.h);
        AddDisc(dab, cx + w[0], cy + w[1], 7.5, 1.0);
        for (float& v : dab.v) v = std::min(v, 1.f);
        paint(r, g, b, dab, w[2], w[3], w[4]);
    }
    Plane handle(r.w, r.h), tip(r.w, r.h), ferrule(r.w, r.h);
    AddLine(handle, cx - 40, cy + 44, cx + 10, cy - 6, 3.2, 2.2, 1.0);
    AddLine(ferrule, cx + 10, cy - 6, cx + 22, cy - 18, 2.6, 2.6, 1.0);
    AddLine(tip, cx + 22, cy - 18, cx + 38, cy - 40, 3.4, 0.6, 1.0);
    for (Plane* p : {&handle, &ferrule, &tip})
        for (float& v : p->v) v = std::min(v, 1.f);
    paint(r, g, b, handle, 0.20, 0.12, 0.07);
    paint(r, g, b, ferrule, 0.78, 0.78, 0.80);
    paint(r, g, b, tip, 0.86, 0.18, 0.16);
}

QImage splash(bool emblemOnly) {
    const int W = emblemOnly ? 124 : 327, H = emblemOnly ? 124 : 315;
    const int x0 = emblemOnly ? 97 : 0, y0 = emblemOnly ? 40 : 0;
    Plane r(W, H), g(W, H), b(W, H);
    splashBackground(r, g, b, x0, y0);
    if (emblemOnly) {
        // The emblem stands where the splash picture leaves room for it: (97, 40) of that picture.
        drawEmblem(r, g, b, 0, 0);
        return ToRgb(r, g, b);
    }
    // The word mark under the emblem's place, and a thin warm line beneath it.
    Plane word(W, H);
    const double h = 26, width = textAdvance("ARTEMOR", h, 0.16);
    drawText(word, "ARTEMOR", (W - width) / 2, 176, h, 1.5, 0.16);
    paint(r, g, b, word, 0.86, 0.85, 0.82);
    Plane line(W, H);
    AddLine(line, 80, 214, 247, 214, 0.7, 0.7, 0.8);
    for (float& v : line.v) v = std::min(v, 1.f);
    paint(r, g, b, line, 0.72, 0.56, 0.34);
    return ToRgb(r, g, b);
}

}  // namespace

QImage DrawSplashPicture() { return splash(false); }
QImage DrawSplashEmblem() { return splash(true); }

QImage DrawProductLogo() {
    const int W = 380, H = 105;
    Plane a(W, H), warm(W, H);
    const double h = 58, width = textAdvance("ARTEMOR", h, 0.18);
    drawText(a, "ARTEMOR", (W - width) / 2, 14, h, 3.0, 0.18, 0.12);
    // A brush swash under the letters, ending before the place where the About banner writes the
    // version caption (285 pixels into the logo).
    for (int i = 0; i < 40; ++i) {
        const double t0 = i / 40.0, t1 = (i + 1) / 40.0;
        auto xs = [&](double t) { return 30 + t * 240; };
        auto ys = [&](double t) { return 88 + 5 * Sin(t * kPi * 1.5); };
        const double rad = 0.8 + 3.2 * Sin(t0 * kPi);
        AddLine(warm, xs(t0), ys(t0), xs(t1), ys(t1), rad, rad, 1.0);
    }
    Saturate(warm, 4.0);
    Plane r(W, H), g(W, H), b(W, H), alpha(W, H);
    for (size_t i = 0; i < a.v.size(); ++i) {
        const double l = a.v[i], s = warm.v[i];
        const double al = Clamp01(l + s * (1 - l));
        alpha.v[i] = float(al);
        if (al > 0) {
            // Light grey letters over a warm ochre swash.
            r.v[i] = float((l * 0.92 + s * (1 - l) * 0.86) / al);
            g.v[i] = float((l * 0.92 + s * (1 - l) * 0.58) / al);
            b.v[i] = float((l * 0.90 + s * (1 - l) * 0.24) / al);
        }
    }
    return ToRgba(r, g, b, alpha);
}

QImage DrawSplashBusyStrip() {
    // 24 frames of 176 x 22 side by side: a row of eleven dots along which a bright wave runs.
    const int F = 176, H = 22, N = 24;
    Plane r(F * N, H), g(F * N, H), b(F * N, H), a(F * N, H);
    for (int f = 0; f < N; ++f)
        for (int i = 0; i < 11; ++i) {
            const double cx = f * F + 8 + i * 16, cy = 11;
            const double phase = WrapDelta(i * 16.0 - f * (176.0 / N) * 1.5, 264.0);
            const double lit = Clamp01(1 - std::abs(phase) / 40.0);
            const double rad = 2.2 + 1.6 * lit;
            Plane dot(F * N, H);
            AddDisc(dot, cx, cy, rad, 1.0);
            for (size_t k = 0; k < dot.v.size(); ++k) {
                const double d = std::min(1.f, dot.v[k]);
                if (d <= 0) continue;
                const double grey = Lerp(0.45, 0.95, lit);
                r.v[k] = float(grey);
                g.v[k] = float(grey * 0.96);
                b.v[k] = float(grey * 0.90);
                a.v[k] = float(std::max(double(a.v[k]), d * Lerp(0.55, 1.0, lit)));
            }
        }
    return ToRgba(r, g, b, a);
}

QImage DrawVeilBusyStrip() {
    // 10 frames of 220 x 15 side by side: a light bar in a dark rounded track, moving on by a tenth.
    const int F = 220, H = 15, N = 10;
    Plane r(F * N, H), g(F * N, H), b(F * N, H), a(F * N, H);
    for (int f = 0; f < N; ++f)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < F; ++x) {
                const size_t k = size_t(y) * (F * N) + size_t(f * F + x);
                // The track: a capsule 3 pixels inside the frame.
                const double dx = std::max({0.0, 10.0 - (x + 0.5), (x + 0.5) - (F - 10.0)});
                const double dy = (y + 0.5) - 7.5;
                const double edge = Clamp01(6.5 - Len(dx, dy));
                if (edge <= 0) continue;
                const double pos = WrapDelta((x + 0.5) - (f * F / double(N) + 22), F);
                const double lit = Clamp01(1 - std::abs(pos) / 34.0);
                const double v = Lerp(0.22, 0.92, lit * lit * (3 - 2 * lit));
                r.v[k] = float(v * 0.90);
                g.v[k] = float(v * 0.95);
                b.v[k] = float(v);
                a.v[k] = float(edge * 0.92);
            }
    return ToRgba(r, g, b, a);
}

QImage DrawDonateButton(bool french) {
    const int W = 136, H = 60;
    Plane r(W, H), g(W, H), b(W, H), a(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A rounded button, amber at the top, deeper below.
            const double dx = std::max({0.0, 14.0 - (x + 0.5), (x + 0.5) - (W - 14.0)});
            const double dy = std::max({0.0, 14.0 - (y + 0.5), (y + 0.5) - (H - 14.0)});
            const double cover = Clamp01(13.5 - Len(dx, dy));
            const double t = y / double(H - 1);
            r.at(x, y) = float(Lerp(1.00, 0.93, t));
            g.at(x, y) = float(Lerp(0.80, 0.62, t));
            b.at(x, y) = float(Lerp(0.36, 0.14, t));
            a.at(x, y) = float(cover);
        }
    // A cup of coffee with steam, above the word.
    Plane cup(W, H), steam(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double u = x + 0.5 - 68, v = y + 0.5 - 10;
            if (v > 0 && v < 14 && std::abs(u) < 10 - v * 0.2) cup.at(x, y) = 1;
        }
    AddLine(cup, 58, 26, 78, 26, 1.2, 1.2, 1.0);
    for (const Stroke& s : {arc(79.5, 15.5, 4.0, 4.5, -90, 90)})
        for (size_t i = 1; i < s.size(); ++i) AddLine(cup, s[i - 1].x, s[i - 1].y, s[i].x, s[i].y, 1.0, 1.0, 1.0);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i) {
            const double y0 = 8 - i, y1 = 7 - i;
            AddLine(steam, 64 + k * 7 + 1.5 * Sin(y0 * 0.9), y0, 64 + k * 7 + 1.5 * Sin(y1 * 0.9), y1, 0.6, 0.6, 0.8);
        }
    Plane word(W, H);
    const char* text = french ? "FAIRE UN DON" : "DONATE";
    const double h = french ? 13 : 16, spacing = french ? 0.2 : 0.22;
    const double width = textAdvance(text, h, spacing);
    drawText(word, text, (W - width) / 2, french ? 35 : 33, h, 1.35, spacing);
    for (Plane* p : {&cup, &steam})
        for (float& v : p->v) v = std::min(v, 1.f);
    paint(r, g, b, cup, 0.28, 0.16, 0.08);
    paint(r, g, b, steam, 0.55, 0.38, 0.20);
    paint(r, g, b, word, 0.20, 0.11, 0.04);
    return ToRgba(r, g, b, a);
}

}  // namespace assets::gen
