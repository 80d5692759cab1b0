// Building blocks of the picture generator: a seeded generator, elementary functions computed
// with plain arithmetic (so every machine draws the same pixels), periodic gradient noise, float
// planes and the few drawing operations the pictures are made of.
#pragma once

#include <QImage>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace assets::gen {

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next64() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next64() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : int(next64() % uint64_t(n)); }
    // Roughly normal (sum of four uniforms), mean 0, deviation 1.
    // The four draws in statements of their own: the operands of + have no fixed order.
    double gauss() {
        double sum = uniform();
        sum += uniform();
        sum += uniform();
        sum += uniform();
        return (sum - 2.0) * 1.7320508075688772;
    }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t state_;
};

inline constexpr double kPi = 3.14159265358979323846;

// Elementary functions from + - * / and sqrt only; the library versions may differ between
// machines in the last bit, which would change pictures built on another computer.
double Sin(double x);
double Cos(double x);
double Exp(double x);
double Log(double x);
double Pow(double a, double b);
double Atan2(double y, double x);

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline double Smooth(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline double Len(double x, double y) { return std::sqrt(x * x + y * y); }
inline int WrapInt(int v, int n) {
    const int m = v % n;
    return m < 0 ? m + n : m;
}
inline double WrapDelta(double d, double period) {
    while (d > period / 2) d -= period;
    while (d < -period / 2) d += period;
    return d;
}

// Gradient noise on an integer lattice, optionally periodic (period in lattice cells, 0 = none).
// Values lie in about -0.7 .. 0.7.
class Noise {
public:
    explicit Noise(uint32_t seed);
    double at(double x, double y, int periodX = 0, int periodY = 0) const;
    // Fractal sum of `octaves` layers, each of twice the frequency and `gain` times the weight,
    // normalised to about -1 .. 1. The periods double with the frequency.
    double fbm(double x, double y, int octaves, double gain = 0.5, int periodX = 0, int periodY = 0) const;

private:
    uint32_t seed_;
};

// One channel of floats (0 = black or no paint, 1 = white or full paint, as each picture says).
struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    Plane() = default;
    Plane(int width, int height, float fill = 0.f) : w(width), h(height), v(size_t(width) * height, fill) {}
    float& at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    double mean() const;
    // Mean over the rectangle [x0, x0 + cw) x [y0, y0 + ch).
    double mean(int x0, int y0, int cw, int ch) const;
};

// Adds a filled, anti-aliased disc of weight `a` (wrapping around the edges when `wrap`).
void AddDisc(Plane& p, double cx, double cy, double r, double a, bool wrap = false);
// Adds an anti-aliased line of the given radius and weight, by discs along it.
void AddLine(Plane& p, double x0, double y0, double x1, double y1, double r0, double r1, double a,
             bool wrap = false);
// Box blur of the given radius (wrapping when `wrap`), `passes` times (three passes ~ Gaussian).
void Blur(Plane& p, int radius, int passes = 3, bool wrap = false);
// cover = 1 - exp(-gain * sum): overlapping paint saturates instead of clipping.
void Saturate(Plane& p, double gain);

// Pictures out of planes. Values 0..1 become bytes 0..255 (rounded, clamped).
QImage ToGray(const Plane& grey);
QImage ToRgb(const Plane& r, const Plane& g, const Plane& b);
// Black in every pixel, alpha from the plane (0 = clear).
QImage ToBlackAlpha(const Plane& alpha);
QImage ToRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a);

// Finds the exponent g for which the mean of 255 * v^g over the rectangle equals `target`
// (v in 0..1, a grey picture with white = 1), and applies it there. Returns the mean reached.
double MatchMeanByGamma(Plane& p, int x0, int y0, int cw, int ch, double target);

}  // namespace assets::gen
