// Brush pictures: the brush sheet, the brushes with alpha, the brush atlases and the user's brush.
#include <algorithm>
#include <cmath>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"
#include "assets/generate/strokes.h"

namespace assets::gen {

namespace {

// A path through the tile's centre at `angle`, `length` long, bent by `bend` (pixels at the middle)
// and, with `wave`, bent both ways.
std::vector<Point> curve(double cx, double cy, double length, double angle, double bend, double wave = 0) {
    const double ux = Cos(angle), uy = Sin(angle), nx = -uy, ny = ux;
    std::vector<Point> pts;
    for (int i = 0; i <= 6; ++i) {
        const double a = i / 6.0, s = (a - 0.5) * length;
        const double off = bend * 4 * a * (1 - a) + wave * Sin(a * 2 * kPi);
        pts.push_back({cx + s * ux + off * nx, cy + s * uy + off * ny});
    }
    return pts;
}

// One mark of the brush families, drawn centred in a square cell of side `cell`, kept inside the
// cell's inscribed circle so that turning it cuts nothing off. `kind` picks the family.
void drawMark(Plane& cover, int ox, int oy, int cell, int kind, Rng& rng) {
    Plane local(cell, cell, 0.f);
    const double c = cell / 2.0, reach = cell * 0.43;
    StrokeSpec s;
    // A call's arguments have no fixed order of evaluation, so every draw that feeds one is taken in a
    // statement of its own, the last argument's first: the pictures must not depend on the compiler.
    double angle = 0, bend = 0, wave = 0, size = 0;
    uint32_t seed = 0;
    switch (kind % 12) {
        case 0:  // flat stroke, full of paint
            bend = rng.range(-10, 10) * cell / 250;
            angle = rng.range(-0.3, 0.3);
            s.path = curve(c, c, reach * 1.8, angle, bend);
            s.width = reach * rng.range(0.55, 0.75);
            s.bristles = 90;
            s.bristleRadius = cell / 160.0;
            s.dryness = 0.1;
            s.body = 0.6;
            s.loadEnd = 0.8;
            PaintBristleStroke(local, s, rng);
            break;
        case 1:  // curved stroke
            bend = -reach * rng.range(0.3, 0.5);
            angle = rng.range(-0.4, 0.4);
            s.path = curve(c, c + reach * 0.2, reach * 1.75, angle, bend);
            s.width = reach * rng.range(0.35, 0.5);
            s.bristles = 70;
            s.bristleRadius = cell / 180.0;
            s.dryness = 0.25;
            PaintBristleStroke(local, s, rng);
            break;
        case 2:  // dry brush: streaky and broken
            bend = rng.range(-12, 12) * cell / 250;
            angle = rng.range(-0.3, 0.3);
            s.path = curve(c, c, reach * 1.85, angle, bend);
            s.width = reach * rng.range(0.5, 0.7);
            s.bristles = 110;
            s.bristleRadius = cell / 260.0;
            s.dryness = 0.7;
            s.body = 0.05;
            s.loadEnd = 0.3;
            PaintBristleStroke(local, s, rng);
            break;
        case 3:  // round dab
            seed = uint32_t(rng.next64());
            size = reach * rng.range(0.6, 0.85);
            PaintDab(local, c, c, size, 1.2, rng, seed);
            break;
        case 4:  // comma: heavy start, thin tail
            bend = reach * rng.range(0.2, 0.4);
            angle = rng.range(-0.3, 0.3);
            s.path = curve(c, c, reach * 1.8, angle, bend);
            s.width = reach * rng.range(0.6, 0.8);
            s.taperStart = 0.05;
            s.taperEnd = 0.75;
            s.bristles = 80;
            s.bristleRadius = cell / 190.0;
            s.dryness = 0.2;
            s.body = 0.5;
            PaintBristleStroke(local, s, rng);
            break;
        case 5:  // blotch: a soaked, irregular patch
        {
            Noise n(uint32_t(rng.next64()));
            const double r = reach * rng.range(0.6, 0.85);
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    const double dx = (x + 0.5 - c) / r, dy = (y + 0.5 - c) / r;
                    const double d = Len(dx, dy) + 0.35 * n.fbm(x / (r * 0.5), y / (r * 0.5), 4);
                    const double inside = Smooth(1.0, 0.9, d);
                    const double tex = 0.8 + 0.2 * n.fbm(x / 6.0 + 40, y / 6.0, 3);
                    local.at(x, y) = float(inside * tex);
                }
            break;
        }
        case 6:  // fan: bristles spread from a point
        {
            Plane sum(cell, cell, 0.f);
            const double base = rng.range(-0.2, 0.2) + kPi / 2;
            const int n = 45;
            for (int i = 0; i < n; ++i) {
                const double a = base + (i / double(n - 1) - 0.5) * 1.5 + rng.range(-0.03, 0.03);
                const double len = reach * rng.range(1.2, 1.7);
                const double sx = c - Cos(base) * reach * 0.75, sy = c - Sin(base) * reach * 0.75;
                AddLine(sum, sx + Cos(a) * reach * 0.2, sy + Sin(a) * reach * 0.2, sx + Cos(a) * len, sy + Sin(a) * len,
                        cell / 200.0 * 1.8, cell / 200.0 * 0.8, rng.range(0.5, 1.0));
            }
            Saturate(sum, 2.0);
            local = sum;
            break;
        }
        case 7:  // sponge: holes and clumps in a rounded square
        {
            Noise n(uint32_t(rng.next64()));
            const double r = reach * rng.range(0.6, 0.8);
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    const double dx = (x + 0.5 - c) / r, dy = (y + 0.5 - c) / r;
                    const double d = std::sqrt(std::sqrt(dx * dx * dx * dx + dy * dy * dy * dy));
                    const double inside = Smooth(1.0, 0.85, d + 0.15 * n.fbm(x / 20.0, y / 20.0, 3));
                    const double holes = Smooth(-0.15, 0.25, n.fbm(x / 7.0, y / 7.0, 3));
                    local.at(x, y) = float(inside * holes);
                }
            break;
        }
        case 8:  // rake: a few separate bristle groups
            bend = rng.range(-25, 25) * cell / 250;
            angle = rng.range(-0.3, 0.3);
            s.path = curve(c, c, reach * 1.8, angle, bend);
            s.width = reach * rng.range(0.5, 0.7);
            s.bristles = 14;
            s.bristleRadius = cell / 70.0;
            s.dryness = 0.35;
            s.body = 0;
            s.gain = 3;
            PaintBristleStroke(local, s, rng);
            break;
        case 9:  // palette knife: flat paint with hard edges and scraped ridges
        {
            const double ang = rng.range(-0.4, 0.4), ux = Cos(ang), uy = Sin(ang);
            const double L = reach * 0.85, Wd = reach * rng.range(0.35, 0.5);
            Noise n(uint32_t(rng.next64()));
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                    const double sAl = dx * ux + dy * uy, tAc = -dx * uy + dy * ux;
                    const double skew = tAc + sAl * 0.25;
                    const double edge = std::max(std::fabs(sAl) / L, std::fabs(skew) / Wd) + 0.05 * n.at(x / 9.0, y / 9.0);
                    const double inside = Smooth(1.0, 0.96, edge);
                    const double ridges = 0.75 + 0.25 * n.at(sAl / 40.0, tAc / 3.0);
                    local.at(x, y) = float(inside * ridges);
                }
            break;
        }
        case 10:  // stipple: a cluster of small dabs
            for (int i = 0; i < 26; ++i) {
                const double a = rng.range(0, 2 * kPi), r = reach * 0.7 * std::sqrt(rng.uniform());
                seed = uint32_t(rng.next64());
                size = reach * rng.range(0.08, 0.16);
                PaintDab(local, c + r * Cos(a), c + r * Sin(a), size, 1.3, rng, seed);
            }
            break;
        default:  // S-stroke
            wave = reach * rng.range(0.15, 0.25);
            angle = rng.range(-0.4, 0.4);
            s.path = curve(c, c, reach * 1.75, angle, 0, wave);
            s.width = reach * rng.range(0.35, 0.5);
            s.bristles = 70;
            s.bristleRadius = cell / 180.0;
            s.dryness = 0.3;
            PaintBristleStroke(local, s, rng);
            break;
    }
    // Keep the mark inside the circle that survives turning.
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            const double d = Len(x + 0.5 - c, y + 0.5 - c) / (cell * 0.5);
            const double keep = Smooth(0.99, 0.94, d);
            cover.at(ox + x, oy + y) = std::max(cover.at(ox + x, oy + y), float(local.at(x, y) * keep));
        }
}

}  // namespace

QImage DrawBrushSheet() {
    // 38 dark brush marks on white in tiles of 250 x 250, five to a row; tiles 38 and 39 stay white.
    Plane cover(1250, 2000, 0.f);
    for (int k = 0; k < 38; ++k) {
        Rng rng(2000 + k);
        int kind = k % 12;
        // The first tile (the large strokes of the first phase) and tiles 11 and 36 (the
        // expressive strokes, turned to ten angles) are full, even flat strokes.
        if (k == 0 || k == 11 || k == 36) kind = 0;
        drawMark(cover, 250 * (k % 5), 250 * (k / 5), 250, kind, rng);
    }
    Plane img(1250, 2000);
    for (size_t i = 0; i < img.v.size(); ++i) img.v[i] = 1 - cover.v[i];
    return ToGray(img);
}

QImage DrawStandardBrush(int index) {
    // The four brushes of the standard stroke: black, the stroke in alpha, lying horizontally and
    // filling their box.
    static const int sizes[4][2] = {{255, 180}, {354, 114}, {300, 126}, {223, 115}};
    const int W = sizes[index][0], H = sizes[index][1];
    Rng rng(3100 + index);
    Plane cover(W, H, 0.f);
    StrokeSpec s;
    const double m = H * 0.12;
    const double bend = index == 0 ? H * 0.06 : (index == 3 ? -H * 0.05 : H * 0.02);
    s.path = {{m * 0.6, H / 2.0 + bend * 0.4}, {W * 0.3, H / 2.0 - bend * 0.3}, {W * 0.7, H / 2.0 + bend * 0.2},
              {W - m * 0.6, H / 2.0 - bend * 0.4}};
    s.width = H - 2 * m;
    s.taperStart = 0.08;
    s.taperEnd = 0.18;
    s.bristles = int(s.width * 0.55);
    s.bristleRadius = 1.1;
    s.gain = 1.3;
    s.raggedness = 0.1;
    switch (index) {
        case 0:  // broad, heavily loaded
            s.dryness = 0.2;
            s.body = 0.5;
            s.loadEnd = 0.7;
            break;
        case 1:  // long flat
            s.dryness = 0.3;
            s.body = 0.4;
            s.loadEnd = 0.55;
            break;
        case 2:  // dry brush, streaky
            s.dryness = 0.65;
            s.body = 0.08;
            s.loadEnd = 0.35;
            s.bristleRadius = 1.0;
            break;
        default:  // short, round-ended, wet
            s.dryness = 0.15;
            s.body = 0.55;
            s.taperStart = 0.15;
            s.taperEnd = 0.2;
            s.loadEnd = 0.85;
            break;
    }
    PaintBristleStroke(cover, s, rng);
    return ToBlackAlpha(cover);
}

QImage DrawCustomBrushSheet() {
    // The default brush of the custom-brush window: one long, loaded flat stroke.
    const int W = 507, H = 239;
    Rng rng(3200);
    Plane cover(W, H, 0.f);
    StrokeSpec s;
    s.path = {{20, 125}, {170, 108}, {340, 128}, {487, 112}};
    s.width = 180;
    s.bristles = 100;
    s.bristleRadius = 1.2;
    s.gain = 1.3;
    s.dryness = 0.3;
    s.body = 0.45;
    s.loadEnd = 0.5;
    PaintBristleStroke(cover, s, rng);
    return ToBlackAlpha(cover);
}

QImage DrawRoundBrush(int width, int height, uint32_t seed, double density) {
    // A round brush seen from above: bristle tips in a ragged disc, black, shape in alpha.
    Rng rng(seed);
    Plane cover(width, height, 0.f);
    const double r = std::min(width, height) * 0.46;
    PaintDab(cover, width / 2.0, height / 2.0, r, density, rng, seed + 7);
    return ToBlackAlpha(cover);
}

QImage DrawAtlas(int kind) {
    // Tiles of 256 x 256, eight to a row, filled in row order; alpha carries the marks.
    static const int rows[3] = {6, 4, 2}, filled[3] = {40, 29, 13};
    const int W = 2048, H = 256 * rows[kind];
    Plane cover(W, H, 0.f);
    for (int n = 0; n < filled[kind]; ++n) {
        Rng rng(uint64_t(5000 + 100 * kind + n));
        const int ox = 256 * (n % 8), oy = 256 * (n / 8);
        if (kind == 0) {
            drawMark(cover, ox, oy, 256, n, rng);
        } else if (kind == 1) {
            // Hatching: bundles of thin parallel strokes, crossed in every other tile.
            Plane local(256, 256, 0.f);
            const int sets = (n % 3 == 0) ? 1 : (n % 3 == 1 ? 2 : 3);
            const double base = rng.range(0, kPi);
            for (int set = 0; set < sets; ++set) {
                const double ang = base + set * kPi / (sets == 3 ? 3 : 2) + rng.range(-0.1, 0.1);
                const double ux = Cos(ang), uy = Sin(ang), nx = -uy, ny = ux;
                const double spacing = rng.range(9, 16);
                for (double t = -85; t <= 85; t += spacing * rng.range(0.85, 1.15)) {
                    const double half = std::sqrt(std::max(0.0, 100.0 * 100.0 - t * t)) * rng.range(0.7, 1.0);
                    StrokeSpec s;
                    const double cx = 128 + t * nx, cy = 128 + t * ny;
                    s.path = {{cx - half * ux, cy - half * uy}, {cx + half * ux + rng.range(-3, 3), cy + half * uy + rng.range(-3, 3)}};
                    s.width = rng.range(4, 7);
                    s.bristles = 5;
                    s.bristleRadius = 1.1;
                    s.dryness = 0.25;
                    s.body = 0.5;
                    s.taperStart = 0.1;
                    s.taperEnd = 0.3;
                    s.raggedness = 0.05;
                    PaintBristleStroke(local, s, rng);
                }
            }
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const double keep = Smooth(0.99, 0.94, Len(x + 0.5 - 128, y + 0.5 - 128) / 128);
                    cover.at(ox + x, oy + y) = float(local.at(x, y) * keep);
                }
        } else {
            // Pastel: broad strokes caught by the paper's tooth.
            Plane local(256, 256, 0.f);
            StrokeSpec s;
            // One draw a statement, the last argument's first (see drawMark).
            const double wave = n % 2 ? rng.range(-15, 15) : 0;
            const double bend = rng.range(-30, 30);
            const double angle = rng.range(-0.5, 0.5);
            s.path = curve(128, 128, 200, angle, bend, wave);
            s.width = rng.range(40, 80);
            s.bristles = 40;
            s.bristleRadius = 2.5;
            s.dryness = 0.1;
            s.body = 0.8;
            s.taperStart = 0.06;
            s.taperEnd = 0.12;
            s.raggedness = 0.2;
            PaintBristleStroke(local, s, rng);
            const uint32_t grainSeed = uint32_t(rng.next64());
            const double grainScale = rng.range(1.8, 3.2);
            const double grainDepth = rng.range(0.55, 0.8);
            ApplyChalkGrain(local, grainDepth, grainScale, grainSeed);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const double keep = Smooth(0.99, 0.94, Len(x + 0.5 - 128, y + 0.5 - 128) / 128);
                    cover.at(ox + x, oy + y) = float(local.at(x, y) * keep);
                }
        }
    }
    return ToBlackAlpha(cover);
}

QImage DrawUserAtlas() {
    // Until the user builds one: four brushes in the atlas layout.
    Plane cover(750, 664, 0.f);
    for (int n = 0; n < 4; ++n) {
        Rng rng(uint64_t(5900 + n));
        drawMark(cover, 256 * (n % 2), 256 * (n / 2), 256, n * 3 + 1, rng);
    }
    return ToBlackAlpha(cover);
}

QImage DrawCustomBrush() {
    // A dark dab on a white square whose side is 142 percent of the dab's, as a loaded brush is.
    Rng rng(3300);
    Plane cover(64, 64, 0.f);
    PaintDab(cover, 32, 32, 22.5, 1.3, rng, 3301);
    Plane img(64, 64);
    for (size_t i = 0; i < img.v.size(); ++i) img.v[i] = 1 - cover.v[i];
    return ToGray(img);
}

}  // namespace assets::gen
