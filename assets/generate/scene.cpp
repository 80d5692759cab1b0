// The picture both views show at start: a sunny country scene with a house, a tree and a figure,
// with sky and clouds, light and shade, fine texture and strong edges, so that every style has
// something to show on it.
#include <algorithm>
#include <cmath>
#include <functional>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"
#include "assets/generate/strokes.h"

namespace assets::gen {

namespace {

// A colour with float-free double channels nominally in 0..1. Nothing clamps them, so scaling up
// can exceed 1 until the final conversion.
struct Rgb3 {
    double r, g, b;
};
// Linear mix per channel: t = 0 gives a, t = 1 gives b.
Rgb3 mix(Rgb3 a, Rgb3 b, double t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)}; }
Rgb3 scale(Rgb3 a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// A floating-point canvas held as three planes, one per channel. Every drawing step below paints
// over what earlier steps left, so the order of calls in DrawStartPicture decides what stands in
// front.
class Scene {
public:
    Scene(int w, int h) : w_(w), h_(h), r_(w, h), g_(w, h), b_(w, h) {}

    // Writes without any bounds test; callers keep x and y inside the image.
    void set(int x, int y, Rgb3 c) {
        r_.at(x, y) = float(c.r);
        g_.at(x, y) = float(c.g);
        b_.at(x, y) = float(c.b);
    }
    Rgb3 get(int x, int y) const { return {r_.at(x, y), g_.at(x, y), b_.at(x, y)}; }
    // Alpha-blends toward c. Points outside the image and zero or negative alpha are ignored, and
    // alpha above 1 is clamped, so callers may pass coordinates off the canvas.
    void blend(int x, int y, Rgb3 c, double a) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
        set(x, y, mix(get(x, y), c, Clamp01(a)));
    }

    // Fills the shape { f < 0 } inside the box, anti-aliased with 3 x 3 samples near its edge
    // (`edgeBand`: how far from 0 the centre value must be to count as surely in or out).
    void fill(int x0, int y0, int x1, int y1, const std::function<double(double, double)>& f,
              const std::function<Rgb3(int, int)>& colour, double opacity = 1, double edgeBand = 1e9) {
        // The box is clipped to the canvas. x1 and y1 are inclusive pixel indices.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w_ - 1);
        y1 = std::min(y1, h_ - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // The shape is tested at the pixel centre first; only pixels whose centre value
                // lies within edgeBand of 0 are supersampled.
                const double fc = f(x + 0.5, y + 0.5);
                double cover;
                if (fc < -edgeBand) cover = 1;
                else if (fc > edgeBand) cover = 0;
                else {
                    // Nine samples at 1/6, 1/2 and 5/6 of the pixel each way. Four of nine inside
                    // gives a cover of 0.444. The polygon test returns only -1 or 1, so with the
                    // default band every pixel is supersampled; a band below 1 would give polygons
                    // hard edges.
                    int in = 0;
                    for (int sy = 0; sy < 3; ++sy)
                        for (int sx = 0; sx < 3; ++sx)
                            if (f(x + (sx + 0.5) / 3, y + (sy + 0.5) / 3) < 0) ++in;
                    cover = in / 9.0;
                }
                if (cover > 0) blend(x, y, colour(x, y), cover * opacity);
            }
    }
    // Multiplies the colours inside the shape by `k` (a cast shadow), softly.
    void darken(int x0, int y0, int x1, int y1, const std::function<double(double, double)>& soft, Rgb3 k) {
        // Unlike fill, this tests only the pixel centre. The shape function returns a strength
        // that is clamped to 0..1, and each channel is multiplied by a factor between 1 and k. For
        // example, strength 0.9 with k.r = 0.55 multiplies red by 0.595.
        for (int y = std::max(y0, 0); y <= std::min(y1, h_ - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, w_ - 1); ++x) {
                const double a = Clamp01(soft(x + 0.5, y + 0.5));
                if (a <= 0) continue;
                const Rgb3 c = get(x, y);
                set(x, y, {c.r * Lerp(1, k.r, a), c.g * Lerp(1, k.g, a), c.b * Lerp(1, k.b, a)});
            }
    }

    QImage image() const { return ToRgb(r_, g_, b_); }
    // Direct access to the channel planes, used by the final lens pass to write values without
    // blending.
    Plane& R() { return r_; }
    Plane& G() { return g_; }
    Plane& B() { return b_; }

private:
    int w_, h_;
    Plane r_, g_, b_;
};

// Point-in-polygon by crossings: -1 inside, 1 outside.
std::function<double(double, double)> polygon(std::vector<Point> pts) {
    // Counts edge crossings of a ray to the right of the point: an odd count means inside. The
    // edge test divides by the edge's height only when the edge spans the point's y, so horizontal
    // edges never divide by zero.
    return [pts](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point a = pts[i], b = pts[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in ? -1.0 : 1.0;
    };
}
std::function<double(double, double)> ellipse(double cx, double cy, double rx, double ry) {
    // Zero on the outline, negative inside, positive outside, in units of the radii: the point (cx
    // + 2 rx, cy) gives 1.
    return [=](double x, double y) { return Len((x - cx) / rx, (y - cy) / ry) - 1; };
}

// The row where the meadow begins. The sky, mountains and hills are drawn down to row 470, past
// it, so whatever the uneven meadow edge leaves uncovered is already filled.
constexpr double kHorizon = 430;

}  // namespace

// Every noise field and the Rng have fixed seeds, so the picture is the same on each run. The Rng
// is drawn from in order by the tree clumps, then the flowers, then the grass blades, so changing
// a count earlier shifts every later placement. W and H match the 1024 x 768 table entry.
QImage DrawStartPicture() {
    const int W = 1024, H = 768;
    Scene s(W, H);
    Noise n1(11), n2(12), n3(13), n4(14), n5(15);
    Rng rng(16);
    const double sunX = 150, sunY = 92;

    // Sky: deep blue above, pale at the horizon, warm glow round the sun; clouds lit from its side.
    for (int y = 0; y < 470; ++y)
        for (int x = 0; x < W; ++x) {
            // t runs from 0 at the top to 1 at the horizon; the power 1.3 keeps the deep blue
            // lower down before it pales.
            const double t = Clamp01(y / kHorizon);
            Rgb3 c = mix({0.16, 0.36, 0.74}, {0.70, 0.82, 0.93}, Pow(t, 1.3));
            const double ds = Len(x - sunX, y - sunY);
            const double glow = 0.45 * Exp(-ds / 110) + 0.15 * Exp(-ds / 400);
            c = mix(c, {1.0, 0.96, 0.82}, Clamp01(glow));
            // The product of a rising ramp over rows 20..110 and a falling one over rows 200..360
            // thickens clouds in a band across the upper sky.
            const double band = Smooth(20, 110, y) * Smooth(360, 200, y);
            const double dens = n1.fbm(x / 300.0, y / 95.0, 6, 0.55) + 0.35 * band - 0.18;
            const double cloud = Smooth(0.02, 0.32, dens);
            if (cloud > 0) {
                const double dx = (sunX - x), dy = (sunY - y), dl = std::max(1.0, Len(dx, dy));
                // The same density sampled 14 pixels toward the sun. Where density falls toward
                // the sun (dens > toward) the cloud faces the light; each 0.1 of difference moves
                // lit by 0.5. Dense cores are dimmed by up to 0.25.
                const double toward = n1.fbm((x + 14 * dx / dl) / 300.0, (y + 14 * dy / dl) / 95.0, 6, 0.55) + 0.35 * band - 0.18;
                const double lit = Clamp01(0.55 + (dens - toward) * 5.0 - 0.25 * Smooth(0.3, 0.7, dens));
                const Rgb3 cc = mix({0.58, 0.62, 0.72}, {1.0, 0.98, 0.94}, lit);
                c = mix(c, cc, cloud * 0.95);
            }
            // The sun disc, with a one-pixel soft rim: at a distance of 23.5 the weight is 0.5.
            if (ds < 24) c = mix(c, {1.0, 1.0, 0.95}, Clamp01(24 - ds));
            s.set(x, y, c);
        }

    // Far mountains, hazy blue, with a lit and a shaded flank.
    for (int x = 0; x < W; ++x) {
        // The ridge line is noise around row 345, with a Gaussian dip 30 pixels deep centred at x
        // = 820 (down to e^-1 of that depth 95 pixels to either side).
        const double ridge = 345 + 45 * n2.fbm(x / 260.0, 0.5, 5, 0.5) - 30 * Exp(-((x - 820) * (x - 820)) / 9000.0);
        for (int y = int(ridge); y < 470; ++y) {
            // Anti-aliases the top pixel: for a ridge at 350.3, row 350 gets a cover of 0.7, and
            // rows below get full cover.
            const double cover = Clamp01(y + 1 - ridge);
            // Rock faces: gullies running down the slopes, lit on their left.
            const double faces = n3.fbm(x / 70.0 + (y - ridge) / 140.0, (y - ridge) / 22.0, 4, 0.55);
            // The noise input is shifted by depth below the ridge, so the pattern slants down the
            // slope as gullies.
            Rgb3 c = mix({0.48, 0.56, 0.70}, {0.64, 0.72, 0.82}, Clamp01(0.5 + faces * 0.9));
            c = mix(c, {0.72, 0.80, 0.88}, Smooth(ridge, kHorizon + 20, y) * 0.5);
            c = scale(c, 0.96 + 0.05 * n3.fbm(x / 12.0, y / 6.0, 3));
            s.blend(x, y, c, cover);
        }
    }
    // Wooded hills before them: dark crowns with lit tops.
    for (int x = 0; x < W; ++x) {
        // The hill line, with small notches cut by the absolute value of fine noise, so its top
        // looks like tree crowns.
        const double top = 405 + 22 * n3.fbm(x / 180.0, 2.5, 4, 0.5) - 8 * std::fabs(n4.at(x / 9.0, 0.5));
        for (int y = int(top); y < 470; ++y) {
            const double cover = Clamp01(y + 1 - top);
            const double leaf = n4.fbm(x / 5.0, y / 5.0, 3, 0.6);
            // Brightest on the top 14 rows below the hill line, then lit only by leaf noise. The
            // mix with pale blue on the next line adds haze.
            const double lit = Smooth(top + 14, top, y) * 0.5 + 0.25 * leaf;
            Rgb3 c = mix({0.16, 0.28, 0.20}, {0.42, 0.55, 0.30}, Clamp01(lit + 0.2));
            c = mix(c, {0.55, 0.66, 0.72}, 0.25);
            s.blend(x, y, c, cover);
        }
    }

    // Meadow: far fields pale, near grass deep and streaked, with the shade of passing clouds.
    for (int y = int(kHorizon); y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The meadow's upper edge wobbles up to about 6 rows around the horizon. Pixels above
            // it keep the sky and hills.
            const double edge = kHorizon + 6 * n5.fbm(x / 150.0, 0.3, 3);
            if (y < edge) continue;
            const double depth = Clamp01((y - kHorizon) / (H - kHorizon));  // 0 far .. 1 near
            // Scales the streak noise with depth, so near grass gets long vertical streaks and far
            // grass fine ones. At depth 0 the divisors are 0.84 and 2.05; at depth 1 they are 2.76
            // and 10.45.
            const double k = 0.15 + depth * 1.2;
            const double streak = n4.fbm(x / (1.6 * k + 0.6), y / (7 * k + 1), 3, 0.6);
            const double patches = n5.fbm(x / 240.0, y / 70.0, 4, 0.5);
            Rgb3 c = mix({0.55, 0.66, 0.36}, {0.26, 0.46, 0.14}, Pow(depth, 0.7));
            c = mix(c, {0.66, 0.72, 0.30}, Clamp01(0.35 + patches * 0.6) * 0.5);
            c = scale(c, 0.86 + 0.22 * streak * (0.4 + depth));
            // Reuses the cloud noise at a different scale for large soft shadows on the grass.
            const double cloudShade = Smooth(0.05, 0.35, n1.fbm(x / 320.0 + 3, y / 60.0, 4));
            c = scale(c, 1 - 0.18 * cloudShade);
            s.set(x, y, c);
        }

    // The path from the front of the picture to the door.
    {
        // The path centre runs from x = 675 under the door at row 525 to about 451 at the bottom
        // row, curving (-230 t²) with a small sideways wave. Its half-width grows from 16 to 136
        // over the same rows.
        auto pathCentre = [](double y) {
            const double t = Clamp01((y - 525) / (768 - 525));
            return 675 - 230 * t * t + 40 * Sin(t * 3.0);
        };
        auto pathHalf = [](double y) { return 16 + 120 * Pow(Clamp01((y - 525) / (768 - 525)), 1.4); };
        s.fill(300, 520, 780, H - 1,
               [&](double x, double y) {
                   // Rows above 523 are always outside. Elsewhere the value is the distance from
                   // the centre line minus the half-width, roughened by noise; the band of 3
                   // passed to fill supersamples only near that ragged edge.
                   if (y < 523) return 1.0;
                   return std::fabs(x - pathCentre(y)) - pathHalf(y) + 6 * n3.fbm(x / 14.0, y / 14.0, 3);
               },
               [&](int x, int y) {
                   // Pebbles are fine near the door and coarse at the front; the centre of the
                   // path is a little brighter than its edges.
                   const double depth = Clamp01((y - 525) / 243.0);
                   const double pebble = n2.fbm(x / (2 + 5 * depth), y / (1.5 + 4 * depth), 3, 0.6);
                   const double rut = std::fabs(x - pathCentre(y)) / pathHalf(y);
                   Rgb3 c = mix({0.80, 0.71, 0.55}, {0.62, 0.52, 0.38}, Clamp01(0.5 + pebble * 0.8));
                   return scale(c, 0.92 + 0.1 * Smooth(0.9, 0.3, rut));
               },
               1, 3);
    }

    // The house's cast shadow on the grass, to the right.
    s.darken(770, 495, 1000, 545,
             [&](double x, double y) {
                 // A hard-edged polygon with strength 0.9, so the shadow has a sharp outline and
                 // no soft falloff.
                 const double f = polygon({{782, 526}, {862, 506}, {990, 514}, {930, 538}})(x, y);
                 return f < 0 ? 0.9 : 0.0;
             },
             {0.55, 0.6, 0.7});

    // House walls: the front lit, the side receding into shade; plaster texture.
    auto plaster = [&](int x, int y, double light) {
        // Fine grain plus broad blotches, changing brightness by at most a few percent.
        const double t = n2.fbm(x / 3.0, y / 3.0, 3, 0.6) * 0.04 + n3.fbm(x / 40.0, y / 30.0, 3) * 0.03;
        const double base = Smooth(500, 526, y) * 0.12;  // damp base of the wall
        return scale(mix({0.95, 0.89, 0.76}, {0.70, 0.66, 0.56}, base), light * (1 + t));
    };
    // The front wall is drawn at full light. The side wall, drawn next, darkens from 0.62 to 0.54
    // across its 82 pixels, and the gable, roof, eaves and fittings are each painted over in turn.
    s.fill(556, 392, 784, 527, polygon({{560, 395}, {780, 395}, {780, 526}, {560, 526}}),
           [&](int x, int y) { return plaster(x, y, 1.0); });
    s.fill(778, 378, 866, 527, polygon({{780, 395}, {862, 382}, {862, 506}, {780, 526}}),
           [&](int x, int y) { return plaster(x, y, 0.62 - 0.08 * (x - 780) / 82.0); });
    // Front gable.
    s.fill(550, 295, 790, 397, polygon({{560, 396}, {670, 302}, {780, 396}}), [&](int x, int y) { return plaster(x, y, 0.97); });
    // Roof plane over the side, tiled.
    s.fill(660, 280, 880, 400, polygon({{672, 298}, {752, 287}, {878, 386}, {796, 400}}), [&](int x, int y) {
        // Coordinates along the eave (u) and up the slope (v).
        const double u = (x - 796) * 0.54 + (y - 400) * 0.84, v = (x - 796) * -0.79 + (y - 400) * 0.61;
        // Tiles are 13 pixels up the slope and 15 along it. Every other row is offset by half a
        // tile; for negative rows the % gives -1, an offset of -0.5, which is the same half-tile
        // shift.
        const double row = v / 13.0, col = u / 15.0 + (int(std::floor(row)) % 2) * 0.5;
        const double fr = row - std::floor(row), fc = col - std::floor(col);
        // Each tile brightens toward its lower edge, with dark lines at the row seam and both side
        // seams.
        const double tileShade = 0.78 + 0.3 * fr - 0.25 * Smooth(0.92, 1.0, fr) - 0.2 * Smooth(0.06, 0.0, fc) - 0.2 * Smooth(0.94, 1.0, fc);
        const double weather = 0.9 + 0.15 * n3.fbm(x / 25.0, y / 25.0, 3) + 0.05 * n2.at(x / 2.0, y / 2.0);
        return scale({0.72, 0.30, 0.19}, tileShade * weather * 0.85);
    });
    // Eaves: white barge boards on the gable, a dark gutter shadow under the roof.
    s.fill(540, 290, 800, 405, [&](double x, double y) {
        // Distance from a point to a segment: the projection is clamped to the ends.
        auto dist = [](double px, double py, Point a, Point b) {
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double t = Clamp01(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy));
            return Len(px - a.x - t * dx, py - a.y - t * dy);
        };
        // A stroke 9 pixels wide along the two gable edges.
        return std::min(dist(x, y, {548, 403}, {670, 298}), dist(x, y, {670, 298}, {792, 403})) - 4.5;
    }, [&](int x, int y) { return scale({0.97, 0.96, 0.93}, 0.92 + 0.08 * n2.at(x / 3.0, y / 3.0)); });
    // The gutter shadow: a thin strip under the side roof, darkened with strength 0.8.
    s.darken(780, 395, 880, 420, [&](double x, double y) { return polygon({{781, 397}, {878, 388}, {878, 394}, {781, 404}})(x, y) < 0 ? 0.8 : 0; },
             {0.45, 0.45, 0.5});
    // Chimney with bricks.
    s.fill(795, 300, 826, 365, polygon({{798, 305}, {822, 302}, {822, 352}, {798, 362}}), [&](int x, int y) {
        // Bricks 6 pixels tall and 11 wide, with alternate courses offset by half a brick. Mortar
        // is where a fraction is near 1. Left of x = 810 the chimney is lit, right of it in shade.
        const double row = (y - 300) / 6.0, col = (x - 798) / 11.0 + (int(std::floor(row)) % 2) * 0.5;
        const double mortar = std::max(Smooth(0.8, 1.0, row - std::floor(row)), Smooth(0.9, 1.0, col - std::floor(col)));
        const double light = x < 810 ? 0.95 : 0.65;
        return scale(mix({0.60, 0.28, 0.20}, {0.80, 0.78, 0.72}, mortar), light * (0.9 + 0.1 * n2.at(x / 2.0, y / 2.0)));
    });
    // The dark cap on top of the chimney, drawn after the bricks so it covers their top.
    s.fill(794, 296, 828, 306, polygon({{795, 299}, {826, 296}, {826, 304}, {795, 307}}), [&](int, int) { return Rgb3{0.30, 0.28, 0.27}; });

    // Windows: white frames, panes reflecting the sky, a shadow under the lintel.
    auto window = [&](double x0, double y0, double w, double h) {
        // Draws a white frame 5 pixels wider than the pane on each side, then the pane over it, so
        // only the border stays white.
        s.fill(int(x0) - 6, int(y0) - 6, int(x0 + w) + 6, int(y0 + h) + 10,
               polygon({{x0 - 5, y0 - 5}, {x0 + w + 5, y0 - 5}, {x0 + w + 5, y0 + h + 5}, {x0 - 5, y0 + h + 5}}),
               [&](int, int) { return Rgb3{0.98, 0.98, 0.96}; });
        s.fill(int(x0), int(y0), int(x0 + w), int(y0 + h), polygon({{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}}),
               [&](int x, int y) {
                   // The pane darkens downward. A diagonal highlight sits a quarter of the width
                   // in at the top and slants right as it goes down.
                   const double t = (y - y0) / h;
                   Rgb3 c = mix({0.30, 0.44, 0.62}, {0.08, 0.12, 0.22}, t);
                   const double streak = Smooth(0.12, 0.0, std::fabs((x - x0) - (y - y0) * 0.6 - w * 0.25) / w);
                   c = mix(c, {0.85, 0.92, 1.0}, streak * 0.6);
                   // Glazing bars 4 pixels wide cross at the pane's centre.
                   const bool bar = std::fabs(x - (x0 + w / 2)) < 2 || std::fabs(y - (y0 + h / 2)) < 2;
                   return bar ? Rgb3{0.95, 0.95, 0.93} : c;
               });
        // A soft lintel shadow over the frame top, fading out from 4 rows below the pane top to 5
        // rows above it.
        s.darken(int(x0) - 5, int(y0) - 5, int(x0 + w) + 5, int(y0) + 3,
                 [&](double, double y) { return Smooth(y0 + 4, y0 - 5, y) * 0.5; }, {0.5, 0.5, 0.55});
        // Sill
        s.fill(int(x0) - 9, int(y0 + h) + 4, int(x0 + w) + 9, int(y0 + h) + 12,
               polygon({{x0 - 8, y0 + h + 5}, {x0 + w + 8, y0 + h + 5}, {x0 + w + 8, y0 + h + 10}, {x0 - 8, y0 + h + 10}}),
               [&](int, int y) { return y < y0 + h + 7 ? Rgb3{0.99, 0.99, 0.97} : Rgb3{0.6, 0.6, 0.6}; });
    };
    // Two ground-floor windows either side of the door and a smaller one in the gable.
    window(582, 420, 48, 52);
    window(712, 420, 48, 52);
    window(651, 338, 38, 34);
    // Side window in perspective, in shade.
    s.fill(800, 410, 850, 470, polygon({{805, 418}, {845, 412}, {845, 458}, {805, 466}}), [&](int x, int y) {
        // The horizontal bar follows slope 0.15, the same as the pane's top and bottom edges (6
        // pixels over 40), so it matches the perspective.
        const bool bar = std::fabs(x - 825) < 1.6 || std::fabs(y - (441 - (x - 805) * 0.15)) < 1.6;
        return bar ? Rgb3{0.62, 0.62, 0.6} : mix(Rgb3{0.2, 0.28, 0.4}, Rgb3{0.06, 0.08, 0.14}, (y - 412) / 54.0);
    });
    // Door: planks, a knob, a step.
    s.fill(646, 440, 696, 527, polygon({{648, 442}, {694, 442}, {694, 526}, {648, 526}}), [&](int x, int y) {
        // Planks 11.5 pixels wide with dark seams. The brass knob is a disc of radius 3.2 at (686,
        // 488), and the top 10 rows are shaded under the lintel.
        const double plank = (x - 648) / 11.5, fp = plank - std::floor(plank);
        const double grain = n4.fbm(x / 2.0, y / 30.0, 3, 0.6);
        Rgb3 c = scale({0.46, 0.25, 0.12}, 0.85 + 0.15 * grain - 0.35 * Smooth(0.9, 1.0, fp));
        if (Len(x - 686, y - 488) < 3.2) c = {0.95, 0.78, 0.3};
        return scale(c, 1 - 0.35 * Smooth(452, 442, y));
    });
    s.fill(636, 524, 706, 534, polygon({{638, 525}, {704, 525}, {708, 533}, {634, 533}}),
           [&](int x, int y) { return scale({0.70, 0.68, 0.64}, (y < 528 ? 1.0 : 0.75) * (0.95 + 0.05 * n2.at(x / 2.0, y / 2.0))); });

    // Bushes along the wall, dark below, lit leaves on top.
    auto bush = [&](double cx, double cy, double rx, double ry, uint32_t seed) {
        // Each bush has its own seeded noise, so the four differ in shape and leaf pattern.
        Noise nb(seed);
        s.fill(int(cx - rx * 1.4), int(cy - ry * 1.4), int(cx + rx * 1.4), int(cy + ry * 1.2),
               [&](double x, double y) { return Len((x - cx) / rx, (y - cy) / ry) - 1 + 0.25 * nb.fbm(x / 9.0, y / 9.0, 4); },
               [&](int x, int y) {
                   const double nx = (x - cx) / rx, ny = (y - cy) / ry;
                   // Light comes from the upper left: nx and ny are -1..1 across the bush, and the
                   // leaf noise breaks up the gradient.
                   const double light = Clamp01(0.55 - 0.45 * nx - 0.6 * ny);
                   const double leaf = nb.fbm(x / 3.0, y / 3.0, 3, 0.6);
                   return mix({0.08, 0.20, 0.07}, {0.45, 0.64, 0.22}, Clamp01(light + leaf * 0.5));
               },
               1, 0.4);
    };
    bush(585, 516, 34, 20, 41);
    bush(625, 520, 22, 14, 42);
    bush(735, 517, 30, 18, 43);
    bush(772, 521, 22, 13, 44);

    // The tree: its shadow, trunk and branches, then the crown of leafy clumps.
    s.darken(200, 545, 480, 610, [&](double x, double y) { return Smooth(0.15, -0.25, ellipse(345, 574, 140, 24)(x, y) + 0.1 * n3.fbm(x / 20.0, y / 8.0, 3)) * 0.85; },
             {0.5, 0.58, 0.62});
    // The trunk sways ±10 pixels. Its half-width grows from 11 above row 360 to 19 at row 560,
    // plus a flare of up to 10 at the base between rows 530 and 565.
    auto trunkX = [](double y) { return 250 + 10 * Sin((560 - y) / 70.0); };
    auto trunkHalf = [](double y) { return 11 + 8 * Clamp01((y - 360) / 200.0) + 10 * Smooth(530, 565, y); };
    // Rows outside 335..566 are forced outside, which cuts the trunk off flat at both ends.
    s.fill(200, 330, 300, 568, [&](double x, double y) { return y > 566 || y < 335 ? 1.0 : std::fabs(x - trunkX(y)) - trunkHalf(y); },
           [&](int x, int y) {
               const double across = (x - trunkX(y)) / trunkHalf(y);  // -1 left .. 1 right
               const double bark = n4.fbm(x / 1.8, y / 12.0, 3, 0.6);
               // Lit on the left side (across = -1 gives 1.3 before the bark factor), dark on the
               // right.
               const double light = Clamp01(0.75 - 0.55 * across) * (0.8 + 0.35 * bark);
               return mix({0.13, 0.09, 0.06}, {0.55, 0.42, 0.28}, light);
           },
           1, 2);
    // A tapered capsule from a (radius r0) to b (radius r1). The box is padded by r0 + 2 so the
    // thick end is never clipped.
    auto branch = [&](Point a, Point b, double r0, double r1) {
        s.fill(int(std::min(a.x, b.x) - r0 - 2), int(std::min(a.y, b.y) - r0 - 2), int(std::max(a.x, b.x) + r0 + 2),
               int(std::max(a.y, b.y) + r0 + 2),
               [=](double x, double y) {
                   const double dx = b.x - a.x, dy = b.y - a.y;
                   const double t = Clamp01(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy));
                   return Len(x - a.x - t * dx, y - a.y - t * dy) - Lerp(r0, r1, t);
               },
               [&](int x, int y) { return scale({0.32, 0.23, 0.15}, 0.7 + 0.3 * n4.at(x / 2.0, y / 6.0)); });
    };
    branch({252, 400}, {190, 320}, 8, 4);
    branch({255, 380}, {320, 300}, 8, 4);
    branch({250, 360}, {255, 270}, 8, 5);
    struct Clump {
        double x, y, r;
    };
    std::vector<Clump> clumps;
    for (int i = 0; i < 16; ++i) {
        // The square root of a uniform number spreads clump centres evenly over the crown's 120 x
        // 85 ellipse instead of bunching them in the middle.
        const double a = rng.range(0, 2 * kPi), d = std::sqrt(rng.uniform());
        clumps.push_back({252 + 120 * d * Cos(a), 265 + 85 * d * Sin(a), rng.range(48, 78)});
    }
    // Sorts so clumps higher up and further left are painted first; lower and right clumps are
    // drawn over them.
    std::sort(clumps.begin(), clumps.end(), [](const Clump& a, const Clump& b) { return a.y + a.x * 0.2 < b.y + b.x * 0.2; });
    Noise leaves(51), edgeN(52);
    for (const Clump& c : clumps) {
        s.fill(int(c.x - c.r * 1.35), int(c.y - c.r * 1.35), int(c.x + c.r * 1.35), int(c.y + c.r * 1.35),
               [&](double x, double y) { return Len(x - c.x, y - c.y) / c.r - 1 + 0.28 * edgeN.fbm(x / 14.0, y / 14.0, 4, 0.6); },
               [&](int x, int y) {
                   const double nx = (x - c.x) / c.r, ny = (y - c.y) / c.r;
                   // Treats the clump as a sphere: nz is the height of its surface. Light from the
                   // upper left front shades it like a ball.
                   const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                   const double light = Clamp01(-0.55 * nx - 0.6 * ny + 0.55 * nz);
                   const double leaf = leaves.fbm(x / 3.2, y / 3.2, 3, 0.65);
                   const double gaps = Smooth(-0.35, -0.1, leaf);
                   // Clumps lower in the crown are darkened by up to 0.3 as if shaded by the
                   // clumps above.
                   const double crownShade = Clamp01((c.y - 200) / 160.0) * 0.3;
                   const double t = Clamp01(light * (0.7 + 0.5 * leaf) - crownShade + 0.1);
                   return scale(mix({0.07, 0.18, 0.05}, {0.56, 0.72, 0.22}, t), 0.55 + 0.45 * gaps);
               },
               1, 0.5);
    }

    // The figure on the path: a walker in a red coat, lit from the left, with a shadow behind.
    {
        // The walker's centre line and the row of the soles; every part below is placed relative
        // to these.
        const double fx = 470, feet = 642;
        s.darken(440, 630, 560, 660, [&](double x, double y) { return Smooth(0.2, -0.3, ellipse(505, 645, 48, 9)(x, y)) * 0.8; },
                 {0.55, 0.55, 0.62});
        auto shadeLR = [&](Rgb3 c, int x, double cx, double half) {
            // Maps x from cx - half to cx + half onto 0..1, scaling the colour from 1.12 on the
            // left to 0.57 on the right.
            const double across = Clamp01(((x - cx) / half + 1) / 2);
            return scale(c, 1.12 - 0.55 * across);
        };
        // Legs and shoes.
        for (int side = -1; side <= 1; side += 2) {
            // The two legs are 8 pixels either side of the centre. Each shoe is shifted 4 pixels
            // toward its own side, so the feet point outward.
            const double lx = fx + side * 8;
            s.fill(int(lx - 8), int(feet - 62), int(lx + 8), int(feet),
                   polygon({{lx - 6.5, feet - 60}, {lx + 6.5, feet - 60}, {lx + 5.5 + side, feet - 6}, {lx - 5.5 + side, feet - 6}}),
                   [&](int x, int) { return shadeLR({0.16, 0.20, 0.34}, x, lx, 7); });
            s.fill(int(lx - 8), int(feet - 9), int(lx + 14), int(feet + 1), ellipse(lx + side + 3, feet - 3.5, 9, 4),
                   [&](int, int) { return Rgb3{0.12, 0.08, 0.06}; });
        }
        // Coat.
        s.fill(int(fx - 26), int(feet - 125), int(fx + 26), int(feet - 52),
               polygon({{fx - 17, feet - 122}, {fx + 17, feet - 122}, {fx + 24, feet - 55}, {fx - 24, feet - 55}}),
               [&](int x, int y) {
                   // A gentle ±6% ripple for folds in the coat.
                   const double fold = 0.06 * Sin((x - fx) / 4.0 + (y - feet) / 30.0);
                   return scale(shadeLR({0.80, 0.12, 0.10}, x, fx, 24), 1 + fold);
               });
        // Arms.
        s.fill(int(fx - 30), int(feet - 122), int(fx - 12), int(feet - 62),
               polygon({{fx - 22, feet - 120}, {fx - 13, feet - 118}, {fx - 19, feet - 66}, {fx - 28, feet - 68}}),
               [&](int x, int) { return scale({0.86, 0.15, 0.12}, 1.1 - 0.3 * Clamp01((x - (fx - 28)) / 16.0)); });
        // The right arm is a flat dark red, as it faces away from the light; the left arm is
        // graded.
        s.fill(int(fx + 12), int(feet - 122), int(fx + 32), int(feet - 62),
               polygon({{fx + 13, feet - 118}, {fx + 22, feet - 120}, {fx + 30, feet - 68}, {fx + 21, feet - 66}}),
               [&](int, int) { return Rgb3{0.42, 0.06, 0.05}; });
        // Two hands: the left one lit, the right one in shade.
        s.fill(int(fx - 30), int(feet - 70), int(fx - 16), int(feet - 58), ellipse(fx - 23.5, feet - 64, 5, 5.5),
               [&](int, int) { return Rgb3{0.90, 0.70, 0.56}; });
        s.fill(int(fx + 18), int(feet - 70), int(fx + 32), int(feet - 58), ellipse(fx + 25.5, feet - 64, 5, 5.5),
               [&](int, int) { return Rgb3{0.60, 0.42, 0.32}; });
        // Scarf, neck, head, hair.
        s.fill(int(fx - 14), int(feet - 130), int(fx + 14), int(feet - 118), ellipse(fx, feet - 123, 13, 5.5),
               [&](int x, int) { return shadeLR({0.95, 0.80, 0.20}, x, fx, 13); });
        s.fill(int(fx - 15), int(feet - 160), int(fx + 15), int(feet - 125), ellipse(fx, feet - 142, 12, 15),
               [&](int x, int y) {
                   const double nx = (x - fx) / 12.0, ny = (y - (feet - 142)) / 15.0;
                   const double light = Clamp01(0.8 - 0.6 * nx - 0.3 * ny);
                   return mix({0.55, 0.36, 0.27}, {0.97, 0.78, 0.64}, light);
               });
        // Hair is a slightly larger ellipse over the head. Below a line sloping 0.35 down to the
        // right and left of fx + 8, it is forced outside so the face shows. At x = fx that line is
        // at row feet - 146.
        s.fill(int(fx - 15), int(feet - 163), int(fx + 15), int(feet - 138),
               [&](double x, double y) {
                   const double e = ellipse(fx + 1, feet - 147, 13.5, 15.5)(x, y);
                   return y > feet - 146 + (x - fx) * 0.35 && x < fx + 8 ? 1.0 : e;
               },
               [&](int x, int y) { return scale({0.24, 0.14, 0.08}, 0.8 + 0.4 * n4.at(x / 1.5, y / 4.0)); });
    }

    // Wild flowers, more and larger toward the front, avoiding the path.
    {
        const Rgb3 colours[] = {{0.95, 0.85, 0.15}, {0.92, 0.18, 0.15}, {0.98, 0.98, 0.95}, {0.62, 0.35, 0.80}};
        for (int i = 0; i < 900; ++i) {
            // The power 0.6 on a uniform number biases flowers toward the bottom of the meadow.
            const double y = kHorizon + 40 + (H - kHorizon - 40) * Pow(rng.uniform(), 0.6);
            const double x = rng.range(0, W);
            const double depth = Clamp01((y - kHorizon) / (H - kHorizon));
            // The colour is drawn before the skip tests, so each loop pass uses the same three
            // random draws whether or not a flower is placed.
            const Rgb3 c = colours[rng.below(4)];
            const Rgb3 under = s.get(std::min(int(x), W - 1), std::min(int(y), H - 1));
            // The path and the step are the only places drawn so far where red is over 0.5 and
            // green is not well above red; grass and bushes fail this test.
            if (under.r > 0.5 && under.g < under.r * 1.05) continue;  // on the path or the step
            if (x > 540 && x < 880 && y < 540) continue;             // the house
            if (x > 430 && x < 520 && y > 470 && y < 650) continue;  // the figure
            // Radius grows from 0.8 at the horizon to 4 at the bottom edge.
            const double r = 0.8 + 3.2 * depth;
            s.fill(int(x - r - 1), int(y - r - 1), int(x + r + 1), int(y + r + 1), ellipse(x, y, r, r * 0.8),
                   [&](int px, int py) { return scale(c, 1.05 - 0.35 * Clamp01((px - x + py - y) / (2 * r) + 0.5)); });
        }
    }
    // Grass blades in the foreground.
    for (int i = 0; i < 1400; ++i) {
        // Bases may fall up to 10 rows below the image; fill clips the box, so only the upper part
        // of such a blade shows.
        const double bx = rng.range(0, W), by = rng.range(680, H + 10);
        const Rgb3 under = s.get(std::clamp(int(bx), 0, W - 1), std::clamp(int(by), 0, H - 1));
        // Skips bases on the path and other bright, reddish ground. This happens before the
        // blade's length and shape are drawn, so skipped blades use fewer random numbers.
        if (under.r > 0.5) continue;
        const double len = rng.range(14, 38), lean = rng.range(-0.5, 0.5), r0 = rng.range(0.8, 1.6);
        const bool light = rng.chance(0.45);
        const Rgb3 c = light ? Rgb3{0.52, 0.70, 0.26} : Rgb3{0.10, 0.25, 0.07};
        // Each blade is ten short capsules. The sideways offset grows with t², so the blade bends
        // more toward its tip, and the radius tapers from r0 to 0.
        for (int k = 0; k < 10; ++k) {
            const double t0 = k / 10.0, t1 = (k + 1) / 10.0;
            const Point a{bx + lean * len * t0 * t0, by - len * t0}, b{bx + lean * len * t1 * t1, by - len * t1};
            const double ra = r0 * (1 - t0), rb = r0 * (1 - t1);
            s.fill(int(std::min(a.x, b.x) - 3), int(b.y - 3), int(std::max(a.x, b.x) + 3), int(a.y + 3),
                   [=](double x, double y) {
                       const double dx = b.x - a.x, dy = b.y - a.y;
                       const double t = Clamp01(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy));
                       return Len(x - a.x - t * dx, y - a.y - t * dy) - Lerp(ra, rb, t) - 0.2;
                   },
                   [&](int, int) { return c; }, 0.9);
        }
    }

    // Lens: a soft vignette and a little grain, as a photograph has.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // dx and dy run from -1 to 1 across the image, so dx² + dy² is 0 at the centre and 2
            // in the corners. The vignette therefore leaves the middle alone and darkens the
            // corners by 16% (factor 0.84).
            const double dx = (x - W / 2.0) / (W / 2.0), dy = (y - H / 2.0) / (H / 2.0);
            const double v = 1 - 0.16 * Smooth(0.5, 1.5, dx * dx + dy * dy);
            const double grain = 0.012 * n5.at(x * 0.9, y * 0.9);
            // The same grain value is added to all three channels, so it changes brightness, not
            // hue. These writes bypass blend and set no limit on the result.
            s.R().at(x, y) = float(s.R().at(x, y) * v + grain);
            s.G().at(x, y) = float(s.G().at(x, y) * v + grain);
            s.B().at(x, y) = float(s.B().at(x, y) * v + grain);
        }
    return s.image();
}

}  // namespace assets::gen
