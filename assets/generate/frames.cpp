// The frames window's pictures: thirteen picture frames around a light opening (the realistic and
// coloured frames), three frames around a transparent hole (the custom frames), the checkerboard
// behind the custom-frame preview and the window's two picture buttons.
//
// A frame is drawn from its cross-section: bands of moulding from the outer edge in, each with a
// shape (round, cove, ogee, slope...), an optional carved ornament repeating along the side, and a
// material (wood, gilt, brushed metal, paper mat, paint, lacquer). Every pixel finds the side it
// belongs to (the mitre splits the corners), its depth across the moulding and its place along the
// side; the relief gives a normal that a light from the upper left shades, as in a photograph.
//
// The frame scan that fits these pictures around a result walks out of the opening while pixels are
// light (blue above 210) and stops at the first dark one. So the opening stays light everywhere, its
// soft shadow included, and a dark gap rings it: the scan stops exactly at the frame's inner edge.
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"

namespace assets::gen {

namespace {

struct Col {
    double r = 0, g = 0, b = 0;
};
Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Col operator*(Col a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Col mix(Col a, Col b, double t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)}; }

enum class Material { Wood, Gilt, Metal, Paper, Paint, Lacquer };
enum class Shape { Flat, Round, Cove, Ogee, Slope, Rise };
enum class Ornament { None, Beads, Leaves, Rope, Reeds, Cracks };

struct Band {
    double share;  // of the border's width
    Material material;
    Shape shape;
    double depth;  // relief in pixels for a border 200 pixels wide
    Col light, dark;
    Ornament ornament = Ornament::None;
    double period = 0;         // of the ornament, pixels for a border 200 pixels wide
    double ornamentDepth = 0;  // likewise
};

struct Design {
    int width, height;
    int bx, by;  // border widths: left and right, top and bottom
    uint32_t seed;
    std::vector<Band> bands;  // from the outer edge in; shares add up to 1
};

// Where a pixel lies on a band, and the directions across and along the moulding.
struct Place {
    double s;           // 0 at the band's outer edge .. 1 at its inner edge
    double u;           // pixels along the side
    double depthPx;     // pixels from the frame's outer edge
    double widthPx;     // the band's width in pixels
    double scale;       // the border's width / 200
    double sideLength;  // pixels, for ornaments that fit the side a whole number of times
    double nx, ny;      // inward, across the moulding
    double ax, ay;      // along the side
};

// Height (0..1) and slope (per unit of s) of a shape, from a table made once.
class ShapeTable {
public:
    explicit ShapeTable(Shape shape) {
        for (int i = 0; i <= kSteps; ++i) {
            const double s = double(i) / kSteps;
            h_[size_t(i)] = height(shape, s);
        }
        for (int i = 0; i <= kSteps; ++i) {
            const int a = std::max(0, i - 1), b = std::min(kSteps, i + 1);
            slope_[size_t(i)] = (h_[size_t(b)] - h_[size_t(a)]) / (double(b - a) / kSteps);
        }
    }
    double h(double s) const { return h_[index(s)]; }
    double slope(double s) const { return std::clamp(slope_[index(s)], -7.0, 7.0); }

private:
    static constexpr int kSteps = 1024;
    static size_t index(double s) { return size_t(std::clamp(int(s * kSteps + 0.5), 0, kSteps)); }
    static double height(Shape shape, double s) {
        switch (shape) {
            case Shape::Flat: return 0;
            case Shape::Round: return std::sqrt(std::max(0.0, 1 - (2 * s - 1) * (2 * s - 1)));
            case Shape::Cove: return 1 - std::sqrt(std::max(0.0, 1 - (1 - s) * (1 - s)));
            case Shape::Ogee: return 0.5 + 0.5 * Cos(kPi * s);
            case Shape::Slope: return 1 - s;
            case Shape::Rise: return s;
        }
        return 0;
    }
    std::array<double, kSteps + 1> h_{}, slope_{};
};

double frac(double v) { return v - std::floor(v); }

// The ornament's height in pixels at a place.
double ornamentHeight(const Band& band, const Place& p, double s, double u) {
    if (band.ornament == Ornament::None || band.ornament == Ornament::Cracks) return 0;
    const double depth = band.ornamentDepth * p.scale;
    double period = std::max(4.0, band.period * p.scale);
    period = p.sideLength / std::max(1.0, std::floor(p.sideLength / period + 0.5));
    switch (band.ornament) {
        case Ornament::Beads: {
            const double du = (frac(u / period) - 0.5) * period, ds = (s - 0.5) * p.widthPx;
            const double r = 0.47 * std::min(period, p.widthPx);
            const double q = 1 - (du * du + ds * ds) / (r * r);
            return q > 0 ? depth * std::sqrt(q) : 0;
        }
        case Ornament::Rope: {
            const double w = frac(u / period + s * p.widthPx / period * 0.9);
            const double ridge = 1 - (2 * w - 1) * (2 * w - 1);
            const double envelope = std::sqrt(std::max(0.0, 1 - (2 * s - 1) * (2 * s - 1)));
            return depth * ridge * envelope;
        }
        case Ornament::Reeds: {
            const double k = std::max(2.0, std::floor(p.widthPx / period + 0.5));
            const double w = frac(s * k);
            return depth * std::sqrt(std::max(0.0, 1 - (2 * w - 1) * (2 * w - 1)));
        }
        case Ornament::Leaves: {
            // Overlapping leaves, each a tilted pointed oval with a groove down its middle.
            double best = 0;
            for (double shift : {0.0, 0.5}) {
                const double f = frac(u / period + shift);
                const double lf = (f - 0.04) / 0.92;
                if (lf <= 0 || lf >= 1) continue;
                const double half = 0.44 * 2 * std::sqrt(lf * (1 - lf)) * (shift > 0 ? 0.7 : 1.0);
                const double centre = 0.5 + 0.2 * (lf - 0.5) * (shift > 0 ? -1 : 1);
                const double d = std::fabs(s - centre) / std::max(half, 1e-3);
                if (d >= 1) continue;
                double h = (1 - d * d) * (0.55 + 0.45 * lf) * (shift > 0 ? 0.8 : 1.0);
                if (d < 0.12) h -= 0.22 * (1 - d / 0.12);
                best = std::max(best, h);
            }
            return depth * best;
        }
        default: return 0;
    }
}

// One band's colour at a place: the material's colour lit through the relief's normal.
class BandPainter {
public:
    BandPainter(const Band& band, uint32_t seed)
        : band_(band), shape_(band.shape), n1_(seed * 7 + 1), n2_(seed * 7 + 2), n3_(seed * 7 + 3), n4_(seed * 7 + 4) {}

    Col colour(const Place& p) const {
        const double sc = p.scale;
        const double depth = band_.depth * sc;
        // Relief: the shape across the band plus the ornament; slopes per pixel.
        const double ds = 0.6 / std::max(p.widthPx, 1.0);
        const double oh = ornamentHeight(band_, p, p.s, p.u);
        const double across = (shape_.slope(p.s) * depth + (ornamentHeight(band_, p, std::min(1.0, p.s + ds), p.u) -
                                                           ornamentHeight(band_, p, std::max(0.0, p.s - ds), p.u)) /
                                                              (2 * ds)) /
                              std::max(p.widthPx, 1.0);
        const double along = (ornamentHeight(band_, p, p.s, p.u + 0.6) - ornamentHeight(band_, p, p.s, p.u - 0.6)) / 1.2;
        const double gx = across * p.nx + along * p.ax, gy = across * p.ny + along * p.ay;
        const double nl = Len(Len(gx, gy), 1.0);
        const double Nx = -gx / nl, Ny = -gy / nl, Nz = 1 / nl;
        const double ndotl = Nx * kLx + Ny * kLy + Nz * kLz;
        const double diffuse = std::max(0.0, ndotl);
        const double rv = std::max(0.0, 2 * ndotl * Nz - kLz);
        // How high this point stands within the band (recesses hold dirt and patina).
        const double maxRelief = depth + band_.ornamentDepth * sc + 1e-6;
        const double raised = Clamp01((shape_.h(p.s) * depth + oh) / maxRelief);

        const double u = p.u / sc, c = p.depthPx / sc;
        Col albedo;
        double ks = 0;
        int power = 8;
        Col specular{255, 244, 225};
        double occlusion = 1;
        switch (band_.material) {
            case Material::Wood: {
                const double warp = n1_.fbm(u * 0.0022, c * 0.012, 3);
                const double ring = 1 - std::fabs(2 * frac(c * 0.05 + warp * 2.0) - 1);
                const double line = 1 - Smooth(0.0, 0.22, ring);
                const double pores = n2_.at(u * 0.05, c * 0.9);
                const double figure = n3_.fbm(u * 0.004, c * 0.03, 2);
                double v = 0.6 - 0.32 * line + 0.2 * pores + 0.22 * figure;
                albedo = mix(band_.dark, band_.light, Clamp01(v));
                if (band_.ornament == Ornament::Cracks) {
                    const double crack = std::fabs(n4_.fbm(u * 0.0016, c * 0.035, 2));
                    if (crack < 0.03) albedo = albedo * (0.35 + 0.65 * crack / 0.03);
                    albedo = mix(albedo, Col{150, 150, 142}, 0.25 * Clamp01(0.5 + figure));  // weathered grey
                }
                ks = 0.2;
                power = 16;
                occlusion = 0.8 + 0.2 * raised;
                break;
            }
            case Material::Gilt: {
                const double tone = n1_.fbm(u * 0.006, c * 0.02, 3);
                albedo = mix(band_.dark, band_.light, Clamp01(0.58 + 0.3 * tone));
                const double wear = n2_.fbm(u * 0.012, c * 0.03, 3) * 0.5 + raised * 0.65;
                albedo = mix(albedo, Col{150, 72, 44}, 0.7 * Smooth(0.62, 0.8, wear));
                albedo = albedo * (1 + 0.07 * n3_.at(u * 0.45, c * 0.45));
                ks = 0.55;
                power = 8;
                specular = Col{255, 236, 178};
                occlusion = 0.6 + 0.4 * raised;
                break;
            }
            case Material::Metal: {
                const double streak = 0.6 * n1_.at(u * 0.003, c * 1.6) + 0.4 * n2_.at(u * 0.02, c * 5.0);
                albedo = mix(band_.dark, band_.light, Clamp01(0.62 + 0.35 * streak));
                ks = 0.5 * (0.85 + 0.4 * streak);
                power = 16;
                specular = band_.light * 1.1;
                occlusion = 0.85 + 0.15 * raised;
                break;
            }
            case Material::Paper: {
                const double fibre = 0.5 * n1_.at(p.u * 0.3, p.depthPx * 0.3) + 0.5 * n2_.at(p.u * 0.07, p.depthPx * 0.07);
                albedo = band_.light * (1 + 0.03 * fibre);
                if (n3_.at(p.u * 0.9, p.depthPx * 0.9) > 0.55) albedo = albedo * 0.96;  // specks
                ks = 0;
                break;
            }
            case Material::Paint: {
                const double brush = n1_.at(u * 0.01, c * 0.35);
                albedo = band_.light * (1 + 0.05 * brush);
                const double edge = 1 - std::min(p.s, 1 - p.s) * 2;
                const double wear = n2_.fbm(u * 0.008, c * 0.03, 3) * 0.6 + 0.35 * edge * edge + 0.45 * raised;
                albedo = mix(albedo, band_.dark, Smooth(0.72, 0.86, wear));
                ks = 0.12;
                power = 8;
                occlusion = 0.85 + 0.15 * raised;
                break;
            }
            case Material::Lacquer: {
                albedo = band_.light * (1 + 0.06 * n1_.at(u * 0.01, c * 0.05));
                ks = 0.6;
                power = 64;
                specular = Col{228, 228, 234};
                break;
            }
        }
        double spec = rv;
        for (int k = 1; k < power; k *= 2) spec *= spec;
        return albedo * ((kAmbient + kDiffuse * diffuse) * occlusion * kExposure) + specular * (ks * spec);
    }

    bool seamed() const { return band_.material != Material::Paper; }

    // Light from the upper left, as the frames were photographed.
    static constexpr double kLx = -0.4767, kLy = -0.6160, kLz = 0.6270;
    static constexpr double kAmbient = 0.32, kDiffuse = 0.8;
    // A flat face comes out at about 95 % of its albedo.
    static constexpr double kExposure = 1.16;

private:
    const Band& band_;
    ShapeTable shape_;
    Noise n1_, n2_, n3_, n4_;
};

uint8_t toByte(double v) { return uint8_t(std::clamp(int(v + 0.5), 0, 255)); }

// The colour of a rectangular frame's moulding at (x, y), or false inside the opening. `inner`
// receives the distances (pixels) from the opening's top and left edges for the opening's shadow.
class RectFrame {
public:
    explicit RectFrame(const Design& d) : d_(d) {
        double start = 0;
        for (size_t i = 0; i < d.bands.size(); ++i) {
            painters_.emplace_back(d.bands[i], d.seed * 31 + uint32_t(i));
            starts_.push_back(start);
            start += d.bands[i].share;
        }
        starts_.push_back(1.0);
    }

    bool colour(int x, int y, Col& out) const {
        const int W = d_.width, H = d_.height;
        // Normalised depth from each outer edge: left, top, right, bottom.
        const double t[4] = {double(x) / d_.bx, double(y) / d_.by, double(W - 1 - x) / d_.bx,
                             double(H - 1 - y) / d_.by};
        int side = 0;
        for (int k = 1; k < 4; ++k)
            if (t[k] < t[side]) side = k;
        const double tt = t[side];
        if (tt >= 1) return false;
        double second = 2;
        for (int k = 0; k < 4; ++k)
            if (k != side) second = std::min(second, t[k]);
        const bool vertical = side == 0 || side == 2;
        const double b = vertical ? d_.bx : d_.by;
        size_t band = 0;
        while (band + 1 < d_.bands.size() && tt >= starts_[band + 1]) ++band;
        const Band& bd = d_.bands[band];
        Place p;
        p.widthPx = bd.share * b;
        p.s = Clamp01((tt - starts_[band]) / bd.share);
        p.depthPx = tt * b;
        p.scale = b / 200.0;
        p.u = vertical ? y : x;
        p.sideLength = vertical ? H : W;
        p.nx = side == 0 ? 1 : (side == 2 ? -1 : 0);
        p.ny = side == 1 ? 1 : (side == 3 ? -1 : 0);
        p.ax = vertical ? 0 : 1;
        p.ay = vertical ? 1 : 0;
        Col c = painters_[band].colour(p);

        const double fromInner = (1 - tt) * b;
        const double fromBandEdge = std::min(p.s, 1 - p.s) * p.widthPx;
        if (band > 0 && p.s < 0.5 && fromBandEdge < 1.2) c = c * 0.72;           // the step between two bands
        if (painters_[band].seamed() && (second - tt) * b < 0.9) c = c * 0.55;  // the mitre
        if (p.depthPx < 1.5) c = c * 0.62;                                       // the outer edge
        if (fromInner < 2 + 1.2 * p.scale) c = mix(c, Col{30, 24, 20}, 0.9);    // the gap before the opening
        out = c;
        return true;
    }

    int width() const { return d_.width; }
    int height() const { return d_.height; }
    const Design& design() const { return d_; }

private:
    const Design& d_;
    std::vector<BandPainter> painters_;
    std::vector<double> starts_;
};

// The photograph's light falls off a little toward the lower right.
double photoLight(int x, int y, int W, int H) { return 1.05 - 0.1 * (double(x) / W + double(y) / H) / 2; }

QImage renderPictureFrame(const Design& d) {
    RectFrame frame(d);
    QImage img(d.width, d.height, QImage::Format_RGB888);
    const Col backing{251, 250, 247};
    const double sc = std::min(d.bx, d.by) / 200.0;
    for (int y = 0; y < d.height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < d.width; ++x) {
            Col c;
            if (frame.colour(x, y, c)) {
                c = c * photoLight(x, y, d.width, d.height);
            } else {
                // The backing in the opening, in the frame's soft shadow at the top and left; it stays
                // light by the scan's test (blue above 210).
                const double shadow = 0.09 * Exp(-(y - d.by) / (10 * sc)) + 0.07 * Exp(-(x - d.bx) / (10 * sc));
                c = backing * std::max(0.87, 1 - shadow);
            }
            row[3 * x] = toByte(c.r);
            row[3 * x + 1] = toByte(c.g);
            row[3 * x + 2] = toByte(c.b);
        }
    }
    return img;
}

// Palettes.
const Col kWalnutLight{150, 100, 62}, kWalnutDark{64, 38, 22};
const Col kGoldLight{240, 196, 96}, kGoldDark{156, 106, 30};
const Col kOldGoldLight{222, 172, 80}, kOldGoldDark{120, 78, 24};
const Col kSilverLight{214, 217, 221}, kSilverDark{112, 116, 122};
const Col kBrassLight{226, 190, 112}, kBrassDark{128, 98, 46};
const Col kOakLight{168, 142, 106}, kOakDark{82, 66, 48};
const Col kMapleLight{236, 204, 150}, kMapleDark{190, 146, 92};
const Col kMahoganyLight{156, 66, 42}, kMahoganyDark{66, 24, 15};
const Col kEbonyLight{62, 50, 44}, kEbonyDark{16, 12, 10};
const Col kBlack{26, 25, 25};
const Col kGreyPaint{212, 210, 204}, kWornWood{124, 96, 68};
const Col kCream{238, 230, 196}, kIvory{240, 234, 198}, kCore{249, 246, 234}, kGreen{42, 74, 60};

std::vector<Design> pictureFrameDesigns() {
    using M = Material;
    using S = Shape;
    using O = Ornament;
    std::vector<Design> d;
    // 1: classic walnut moulding. Its opening is found at L 200, R 198, T 150, B 148.
    d.push_back({1500, 1125, 200, 150, 11,
                 {{0.06, M::Wood, S::Round, 6, kWalnutLight, kWalnutDark},
                  {0.09, M::Wood, S::Flat, 0, kWalnutLight, kWalnutDark},
                  {0.43, M::Wood, S::Cove, 22, kWalnutLight, kWalnutDark},
                  {0.14, M::Wood, S::Round, 9, kWalnutLight * 1.1, kWalnutDark},
                  {0.18, M::Wood, S::Slope, 10, kWalnutLight, kWalnutDark},
                  {0.10, M::Wood, S::Flat, 0, kWalnutLight * 0.8, kWalnutDark * 0.8}}});
    // 2: carved gilt: rope, leaves, beads.
    d.push_back({1500, 1125, 210, 170, 12,
                 {{0.07, M::Gilt, S::Round, 6, kGoldLight, kGoldDark},
                  {0.10, M::Gilt, S::Round, 4, kGoldLight, kGoldDark, O::Rope, 22, 6},
                  {0.30, M::Gilt, S::Round, 14, kGoldLight, kGoldDark, O::Leaves, 70, 12},
                  {0.08, M::Gilt, S::Flat, 0, kGoldLight, kGoldDark},
                  {0.12, M::Gilt, S::Flat, 0, kGoldLight, kGoldDark, O::Beads, 18, 8},
                  {0.23, M::Gilt, S::Cove, 14, kGoldLight, kGoldDark},
                  {0.10, M::Gilt, S::Slope, 6, kGoldLight, kGoldDark}}});
    // 3: black lacquer with a wide cream mat.
    d.push_back({1500, 1125, 260, 230, 13,
                 {{0.05, M::Lacquer, S::Round, 5, kBlack, kBlack},
                  {0.11, M::Lacquer, S::Flat, 0, kBlack, kBlack},
                  {0.05, M::Lacquer, S::Slope, 6, kBlack, kBlack},
                  {0.74, M::Paper, S::Flat, 0, kCream, kCream},
                  {0.05, M::Paper, S::Slope, 6, kCore, kCore}}});
    // 4: slim brushed silver.
    d.push_back({1500, 1125, 120, 100, 14,
                 {{0.16, M::Metal, S::Round, 5, kSilverLight, kSilverDark},
                  {0.44, M::Metal, S::Rise, 8, kSilverLight, kSilverDark},
                  {0.25, M::Metal, S::Flat, 0, kSilverLight, kSilverDark},
                  {0.15, M::Metal, S::Slope, 6, kSilverLight * 0.85, kSilverDark}}});
    // 5: rustic weathered oak.
    d.push_back({1500, 1125, 220, 180, 15,
                 {{0.80, M::Wood, S::Flat, 0, kOakLight, kOakDark, O::Cracks},
                  {0.20, M::Wood, S::Slope, 10, kOakLight, kOakDark, O::Cracks}}});
    // 6: large baroque gilt.
    d.push_back({2551, 1945, 420, 360, 16,
                 {{0.05, M::Gilt, S::Round, 6, kOldGoldLight, kOldGoldDark},
                  {0.08, M::Gilt, S::Flat, 0, kOldGoldLight, kOldGoldDark, O::Beads, 16, 8},
                  {0.34, M::Gilt, S::Round, 16, kOldGoldLight, kOldGoldDark, O::Leaves, 90, 16},
                  {0.07, M::Gilt, S::Flat, 0, kOldGoldLight, kOldGoldDark, O::Reeds, 6, 3},
                  {0.16, M::Gilt, S::Cove, 14, kOldGoldLight, kOldGoldDark},
                  {0.08, M::Gilt, S::Round, 4, kOldGoldLight, kOldGoldDark, O::Rope, 20, 6},
                  {0.14, M::Gilt, S::Slope, 8, kOldGoldLight, kOldGoldDark},
                  {0.08, M::Gilt, S::Flat, 0, kOldGoldLight * 0.9, kOldGoldDark}}});
    // 7: plain maple.
    d.push_back({892, 600, 120, 95, 17,
                 {{0.16, M::Wood, S::Round, 6, kMapleLight, kMapleDark},
                  {0.68, M::Wood, S::Flat, 0, kMapleLight, kMapleDark},
                  {0.16, M::Wood, S::Slope, 8, kMapleLight, kMapleDark}}});
    // 8: worn grey-white paint, made to take a colour well.
    d.push_back({799, 598, 110, 95, 18,
                 {{0.20, M::Paint, S::Round, 6, kGreyPaint, kWornWood},
                  {0.50, M::Paint, S::Cove, 14, kGreyPaint, kWornWood},
                  {0.30, M::Paint, S::Flat, 0, kGreyPaint, kWornWood, O::Beads, 20, 8}}});
    // 10: mahogany with a gilt slip.
    d.push_back({1800, 1453, 260, 230, 20,
                 {{0.08, M::Wood, S::Round, 6, kMahoganyLight, kMahoganyDark},
                  {0.52, M::Wood, S::Ogee, 20, kMahoganyLight, kMahoganyDark},
                  {0.12, M::Wood, S::Flat, 0, kMahoganyLight, kMahoganyDark},
                  {0.20, M::Gilt, S::Round, 6, kGoldLight, kGoldDark, O::Beads, 20, 7},
                  {0.08, M::Gilt, S::Slope, 5, kGoldLight, kGoldDark}}});
    // 11: thin black frame and an ivory mat.
    d.push_back({1796, 1496, 300, 280, 21,
                 {{0.07, M::Lacquer, S::Round, 5, kBlack, kBlack},
                  {0.05, M::Lacquer, S::Flat, 0, kBlack, kBlack},
                  {0.84, M::Paper, S::Flat, 0, kIvory, kIvory},
                  {0.04, M::Paper, S::Slope, 6, kCore, kCore}}});
    // 12: brushed gold metal.
    d.push_back({1800, 1475, 150, 130, 22,
                 {{0.30, M::Metal, S::Round, 8, kBrassLight, kBrassDark},
                  {0.40, M::Metal, S::Slope, 10, kBrassLight, kBrassDark},
                  {0.30, M::Metal, S::Flat, 0, kBrassLight, kBrassDark, O::Reeds, 8, 3}}});
    // 13: ebony with a silver fillet.
    d.push_back({1800, 1514, 230, 210, 23,
                 {{0.10, M::Wood, S::Round, 6, kEbonyLight, kEbonyDark},
                  {0.60, M::Wood, S::Cove, 20, kEbonyLight, kEbonyDark},
                  {0.15, M::Metal, S::Round, 5, kSilverLight, kSilverDark, O::Rope, 18, 5},
                  {0.15, M::Wood, S::Slope, 8, kEbonyLight, kEbonyDark}}});
    // 14: thin gilt frame, a green mat and a cream mat.
    d.push_back({1800, 1466, 330, 300, 24,
                 {{0.12, M::Gilt, S::Round, 7, kGoldLight, kGoldDark},
                  {0.04, M::Gilt, S::Slope, 5, kGoldLight, kGoldDark},
                  {0.50, M::Paper, S::Flat, 0, kGreen, kGreen},
                  {0.03, M::Paper, S::Slope, 5, kCore, kCore},
                  {0.27, M::Paper, S::Flat, 0, kCream, kCream},
                  {0.04, M::Paper, S::Slope, 5, kCore, kCore}}});
    return d;
}

const Design& pictureFrameDesign(int number) {
    static const std::vector<Design> designs = pictureFrameDesigns();
    // Frames 1..8 and 10..14; 9 is a copy of 8 and not drawn.
    const int index = number <= 8 ? number - 1 : number - 2;
    return designs[size_t(std::clamp(index, 0, int(designs.size()) - 1))];
}

// The transparent frames: opaque moulding, a clear hole with a soft shadow at its top and left that
// stays see-through (alpha below 254), so the picture lies under it.
void putRgba(QImage& img, int x, int y, Col c, int alpha) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    row[x] = alpha <= 0 ? 0u : qRgba(toByte(c.r), toByte(c.g), toByte(c.b), alpha);
}

int holeShadow(double fromTop, double fromLeft, double sc) {
    const double a = 0.5 * Exp(-fromTop / (16 * sc)) + 0.38 * Exp(-fromLeft / (16 * sc));
    return std::min(200, int(255 * a + 0.5));
}

QImage renderTransparentRect(const Design& d) {
    RectFrame frame(d);
    QImage img(d.width, d.height, QImage::Format_ARGB32);
    const double sc = std::min(d.bx, d.by) / 200.0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            Col c;
            if (frame.colour(x, y, c))
                putRgba(img, x, y, c * photoLight(x, y, d.width, d.height), 255);
            else
                putRgba(img, x, y, Col{0, 0, 0}, holeShadow(y - d.by, x - d.bx, sc));
        }
    return img;
}

// The portrait frame: a walnut rectangle holding a gilt oval moulding around an oval hole.
QImage renderOvalFrame() {
    using M = Material;
    using S = Shape;
    using O = Ornament;
    const Design outer{2100, 2500, 210, 210, 41,
                       {{0.10, M::Gilt, S::Round, 6, kGoldLight, kGoldDark},
                        {0.14, M::Gilt, S::Flat, 0, kGoldLight, kGoldDark, O::Beads, 18, 7},
                        {0.46, M::Wood, S::Cove, 18, kWalnutLight, kWalnutDark},
                        {0.30, M::Wood, S::Slope, 8, kWalnutLight, kWalnutDark}}};
    const std::vector<Band> ring = {{0.16, M::Gilt, S::Round, 6, kGoldLight, kGoldDark},
                                    {0.30, M::Gilt, S::Round, 10, kGoldLight, kGoldDark, O::Leaves, 60, 10},
                                    {0.14, M::Gilt, S::Flat, 0, kGoldLight, kGoldDark, O::Beads, 16, 7},
                                    {0.40, M::Gilt, S::Cove, 14, kGoldLight, kGoldDark}};
    const Band spandrel{1.0, M::Wood, S::Flat, 0, kWalnutLight * 0.9, kWalnutDark};
    RectFrame frame(outer);
    std::vector<BandPainter> ringPainters;
    for (size_t i = 0; i < ring.size(); ++i) ringPainters.emplace_back(ring[i], 4100 + uint32_t(i));
    BandPainter spandrelPainter(spandrel, 4200);
    const int W = outer.width, H = outer.height;
    const double cx = W / 2.0, cy = H / 2.0;
    const double A = cx - 330, B = cy - 330;  // the hole's semi-axes
    const double ringWidth = 150, sc = 1.0;
    QImage img(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Col c;
            if (frame.colour(x, y, c)) {
                putRgba(img, x, y, c * photoLight(x, y, W, H), 255);
                continue;
            }
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double q = std::sqrt((dx / A) * (dx / A) + (dy / B) * (dy / B));
            const double gxr = dx / (A * A), gyr = dy / (B * B);
            const double g = std::max(1e-9, Len(gxr, gyr) / std::max(q, 1e-9));
            const double e = (q - 1) / g;  // pixels outside the oval
            if (e < 0) {
                // The hole; the gilt casts its shadow toward the lower right.
                const double inside = -e;
                const double lit = (dx * 0.6 + dy * 0.8) / Len(dx, dy);  // 1 at the lower right
                const double a = (0.55 - 0.3 * lit) * Exp(-inside / 22);
                putRgba(img, x, y, Col{0, 0, 0}, std::min(200, int(255 * std::max(0.0, a) + 0.5)));
                continue;
            }
            const double nlen = Len(gxr, gyr);
            Place p;
            p.nx = -gxr / nlen;
            p.ny = -gyr / nlen;
            p.ax = -p.ny;
            p.ay = p.nx;
            p.scale = sc;
            const double angle = Atan2(dy / B, dx / A) + kPi;
            p.sideLength = kPi * (A + B);
            p.u = angle * (A + B) / 2;
            if (e < ringWidth) {
                const double t = 1 - e / ringWidth;  // 0 at the ring's outer edge
                double start = 0;
                size_t band = 0;
                while (band + 1 < ring.size() && t >= start + ring[band].share) start += ring[band++].share;
                p.widthPx = ring[band].share * ringWidth;
                p.s = Clamp01((t - start) / ring[band].share);
                p.depthPx = t * ringWidth;
                c = ringPainters[band].colour(p);
                if (e < 1.5) c = c * 0.5;
                if (band > 0 && p.s * p.widthPx < 1.2) c = c * 0.75;
            } else {
                p.widthPx = 200;
                p.s = 0.5;
                p.u = x;
                p.depthPx = y;
                p.nx = 0;
                p.ny = 1;
                p.ax = 1;
                p.ay = 0;
                c = spandrelPainter.colour(p);
                // The ring's own shadow on the panel around it.
                c = c * (1 - 0.35 * Exp(-(e - ringWidth) / 12));
            }
            putRgba(img, x, y, c * photoLight(x, y, W, H), 255);
        }
    return img;
}

Design landscapeCustomDesign() {
    using M = Material;
    using S = Shape;
    using O = Ornament;
    return {2439, 2024, 330, 300, 42,
            {{0.07, M::Wood, S::Round, 7, kMahoganyLight, kMahoganyDark},
             {0.48, M::Wood, S::Ogee, 22, kMahoganyLight, kMahoganyDark},
             {0.10, M::Wood, S::Flat, 0, kMahoganyLight, kMahoganyDark},
             {0.07, M::Gilt, S::Round, 5, kOldGoldLight, kOldGoldDark, O::Rope, 18, 6},
             {0.18, M::Gilt, S::Cove, 12, kOldGoldLight, kOldGoldDark},
             {0.10, M::Gilt, S::Slope, 6, kOldGoldLight, kOldGoldDark, O::Beads, 16, 6}}};
}

Design squareCustomDesign() {
    using M = Material;
    using S = Shape;
    using O = Ornament;
    return {2030, 2058, 300, 300, 43,
            {{0.10, M::Paint, S::Round, 8, kGreyPaint * 1.04, kWornWood},
             {0.24, M::Paint, S::Flat, 0, kGreyPaint * 1.04, kWornWood, O::Leaves, 80, 14},
             {0.36, M::Paint, S::Cove, 18, kGreyPaint * 1.04, kWornWood},
             {0.12, M::Gilt, S::Round, 5, kGoldLight, kGoldDark, O::Beads, 18, 7},
             {0.18, M::Paint, S::Slope, 8, kGreyPaint * 1.04, kWornWood}}};
}

}  // namespace

QImage DrawPictureFrame(int number) { return renderPictureFrame(pictureFrameDesign(number)); }

QImage DrawTransparentFrame(int kind) {
    if (kind == 0) return renderOvalFrame();
    static const Design landscape = landscapeCustomDesign();
    static const Design square = squareCustomDesign();
    return renderTransparentRect(kind == 1 ? landscape : square);
}

QImage DrawCheckerboard() {
    QImage img(200, 200, QImage::Format_RGB888);
    for (int y = 0; y < 200; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 200; ++x) {
            const uchar v = ((x / 8 + y / 8) % 2 == 0) ? 0xBF : 0xFF;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    return img;
}

QImage DrawFrameButton(int kind) {
    // 0: the swap between the fill and the line swatch (35 x 79); 1: the custom-frame button (42 x 37).
    const QSize size = kind == 0 ? QSize(35, 79) : QSize(42, 37);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 32, 38), face(150, 160, 172);
    if (kind == 0) {
        // Two arrows side by side: up to the fill swatch, down to the line swatch.
        auto arrow = [&](double x, bool up) {
            const double tip = up ? 6 : 73, tail = up ? 70 : 9, base = up ? 20 : 59;
            QPainterPath shaft;
            shaft.moveTo(x, tail);
            shaft.lineTo(x, base);
            for (const auto& [colour, width] : {std::pair{ink, 5.6}, std::pair{face, 3.0}}) {
                p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(shaft);
            }
            QPainterPath head;
            head.moveTo(x, tip);
            head.lineTo(x - 7, base + (up ? 1 : -1));
            head.lineTo(x + 7, base + (up ? 1 : -1));
            head.closeSubpath();
            p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(face);
            p.drawPath(head);
        };
        arrow(10.5, true);
        arrow(24.5, false);
    } else {
        // A small gilt frame around a checkerboard: a frame with a transparent opening.
        const QRectF outer(1.5, 1.5, 39, 34), inner(9.5, 8.5, 23, 20);
        p.setPen(QPen(ink, 1.2));
        QLinearGradient gold(0, 0, 42, 37);
        gold.setColorAt(0, QColor(246, 214, 128));
        gold.setColorAt(0.5, QColor(190, 142, 52));
        gold.setColorAt(1, QColor(120, 82, 28));
        p.setBrush(gold);
        QPainterPath ring;
        ring.addRect(outer);
        ring.addRect(inner);
        p.drawPath(ring);
        p.setPen(Qt::NoPen);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                p.setBrush((x + y) % 2 ? QColor(255, 255, 255) : QColor(191, 191, 191));
                p.drawRect(QRectF(inner.left() + x * inner.width() / 5, inner.top() + y * inner.height() / 4,
                                  inner.width() / 5, inner.height() / 4));
            }
        p.setPen(QPen(QColor(255, 236, 170), 1.0));
        p.drawLine(QPointF(3, 3), QPointF(39, 3));
        p.drawLine(QPointF(3, 3), QPointF(3, 34));
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace assets::gen
