#include "toolkit/colour.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/vector_level.h"

namespace toolkit {

namespace {

// Rows of at most 32768 pixels everywhere; the procedures that keep row tables also check the rows.
void checkColumns(const Bitmap& b) { checkLimits(b.width(), b.height(), INT_MAX); }

// A destination smaller than its source would be written outside its rows.
void checkDestination(const Bitmap& src, const Bitmap& dst) {
    if (dst.width() < src.width() || dst.height() < src.height()) throw RangeError();
}

// c + ((c - pivot) x k) div 100 on every channel byte, clamped: the one form of the contrast and
// brightness changes. When every product fits in 16 bits the loop runs on 16-bit lanes, which the
// compiler vectorises; otherwise a table computed once maps the bytes.
void linearMap(Bitmap& b, int pivot, int k) {
    const int n = 3 * b.width(), h = b.height();
    // Every byte maps by itself: the rows run on the pool.
    const WritableRows rows(b);
    const int grain = RowGrain(h, b.width());
    const int64_t reach = std::max<int64_t>(std::abs(int64_t(pivot)), std::abs(255 - int64_t(pivot)));
    if (reach * std::abs(int64_t(k)) <= 32767 && std::abs(int64_t(pivot)) <= 32767) {
        const int16_t q = int16_t(pivot), kk = int16_t(k);
        ParallelFor(0, h, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = rows[y];
                for (int i = 0; i < n; ++i) {
                    const int16_t d = int16_t(int16_t(row[i]) - q);
                    const int16_t v = int16_t(row[i] + int16_t(int16_t(d * kk) / 100));
                    row[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        });
        return;
    }
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = clampByte64(v + ((int64_t(v) - pivot) * k) / 100);
    ParallelFor(0, h, grain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = rows[y];
            for (int i = 0; i < n; ++i) row[i] = t[row[i]];
        }
    });
}

}  // namespace

void RGBToHLS(int red, int green, int blue, int& hue, int& saturation, int& lightness) {
    const int mx = std::max({red, green, blue});
    const int mn = std::min({red, green, blue});
    lightness = ((mx + mn) * 240 + 255) / 510;
    if (mx == mn) {
        saturation = 0;
        hue = 160;
        return;
    }
    const int s = lightness <= 120 ? mx + mn : 510 - mx - mn;
    saturation = ((mx - mn) * 240 + s / 2) / s;
    const int d = mx - mn;
    const int dR = ((mx - red) * 40 + d / 2) / d;
    const int dG = ((mx - green) * 40 + d / 2) / d;
    const int dB = ((mx - blue) * 40 + d / 2) / d;
    int h;
    if (red == mx)
        h = dB - dG;
    else if (green == mx)
        h = 80 + dR - dB;
    else
        h = 160 + dG - dR;
    if (h < 0)
        h += 240;
    else if (h > 240)
        h -= 240;
    hue = h;
}

int HueToRGB(int m1, int m2, int hue) {
    int h = hue;
    if (h < 0)
        h += 240;
    else if (h > 240)
        h -= 240;
    int v;
    if (h < 40)
        v = m1 + ((m2 - m1) * h + 20) / 40;
    else if (h < 120)
        v = m2;
    else if (h < 160)
        v = m1 + ((m2 - m1) * (160 - h) + 20) / 40;
    else
        v = m1;
    return (v * 255 + 120) / 240;
}

void HLSToRGB(int hue, int saturation, int lightness, int& red, int& green, int& blue) {
    if (saturation == 0) {
        red = green = blue = (lightness * 255) / 240;
        return;
    }
    const int m2 = lightness <= 120 ? (lightness * (240 + saturation) + 120) / 240
                                    : lightness + saturation - (lightness * saturation + 120) / 240;
    const int m1 = 2 * lightness - m2;
    red = HueToRGB(m1, m2, hue + 80);
    green = HueToRGB(m1, m2, hue);
    blue = HueToRGB(m1, m2, hue - 80);
}

void ColorRGBToHLS(Rgb colour, uint16_t& hue, uint16_t& luminance, uint16_t& saturation) {
    const int r = colour.r, g = colour.g, b = colour.b;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int l = int(Trunc((double(mx + mn) * 240.0 + 255.0) / 510.0));
    luminance = uint16_t(l);
    if (mx == mn) {
        hue = 160;
        saturation = 0;
        return;
    }
    const double d = double(mx - mn);
    const double s = l <= 120 ? double(mx + mn) : double(510 - mx - mn);
    saturation = uint16_t(Trunc((d * 240.0 + s / 2.0) / s));
    const int dR = int(Trunc((double(mx - r) * 40.0 + d / 2.0) / d));
    const int dG = int(Trunc((double(mx - g) * 40.0 + d / 2.0) / d));
    const int dB = int(Trunc((double(mx - b) * 40.0 + d / 2.0) / d));
    int h;
    if (r == mx)
        h = dB - dG;
    else if (g == mx)
        h = 80 + dR - dB;
    else
        h = 160 + dG - dR;
    if (h < 0)
        h += 240;
    else if (h > 240)
        h -= 240;
    hue = uint16_t(h);
}

namespace {

int hueToRGBd(double m1, double m2, double h) {
    if (h < 0)
        h += 240;
    else if (h > 240)
        h -= 240;
    double v;
    if (h < 40)
        v = m1 + ((m2 - m1) * h + 20) / 40;
    else if (h < 120)
        v = m2;
    else if (h < 160)
        v = m1 + ((m2 - m1) * (160 - h) + 20) / 40;
    else
        v = m1;
    return int(Round(v));
}

uint8_t roundColour(double v) { return v > 255 ? 255 : clampByte64(Round(v)); }

}  // namespace

Rgb ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation) {
    const double h = hue, l = luminance, s = saturation;
    if (saturation == 0) {
        const uint8_t v = roundColour(l * 255.0 / 240.0);
        return Rgb{v, v, v};
    }
    const double m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    const double m1 = 2 * l - m2;
    auto channel = [&](double hh) { return roundColour((double(hueToRGBd(m1, m2, hh)) * 255 + 120) / 240); };
    return Rgb{channel(h + 80), channel(h), channel(h - 80)};
}

void InvertBitmap(Bitmap& bitmap) {
    checkColumns(bitmap);
    const int n = 3 * bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* row = bitmap.scanLine(y);
        for (int i = 0; i < n; ++i) row[i] = uint8_t(255 - row[i]);
    }
}

void SaturateRow(uint8_t* __restrict p, int16_t* __restrict g, int w, int percent) {
    // The pixel's grey beside each of its channels, then one vectorisable pass over the bytes.
    const int n = 3 * w;
    for (int i = 0; i < n; i += 3) g[i] = g[i + 1] = g[i + 2] = int16_t((p[i] + p[i + 1] + p[i + 2]) / 3);
    if (std::abs(int64_t(percent)) <= 128) {  // (c - grey) x percent fits in 16 bits
        const int16_t pp = int16_t(percent);
        for (int i = 0; i < n; ++i) {
            const int16_t v = int16_t(p[i] + int16_t(int16_t((p[i] - g[i]) * pp) / 100));
            p[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    } else {
        for (int i = 0; i < n; ++i) p[i] = clampByte64(p[i] + (int64_t(p[i] - g[i]) * percent) / 100);
    }
}

void AdjustSaturation(StyleContext& ctx, Bitmap& bitmap, int percent) {
    checkColumns(bitmap);
    // Each pixel depends on itself only, so working in place gives what a work copy would, also when
    // the run stops: the rows done so far are changed, the others are not. Rows go in batches: first
    // the batch's pumps (and a stop they may raise) in row order, then its rows up to the one after
    // which the stop was seen, on the pool.
    const int w = bitmap.width(), h = bitmap.height();
    const WritableRows rows(bitmap);
    auto work = [&](int y0, int y1) {
        std::vector<int16_t> grey(static_cast<size_t>(3 * w));
        for (int y = y0; y < y1; ++y) SaturateRow(rows[y], grey.data(), w, percent);
    };
    const int batch = 16 * RowGrain(h, w);
    for (int y0 = 0; y0 < h; y0 += batch) {
        int y1 = std::min(h, y0 + batch);
        bool stop = false;
        for (int y = y0; y < y1 && !stop; ++y) {
            if (!ctx.panel.Visible) ctx.processMessages();
            if (ctx.flags.AbortRequested) y1 = y + 1, stop = true;
        }
        ParallelFor(y0, y1, RowGrain(h, w), work);
        if (stop) return;
    }
}

void AdjustContrast(Bitmap& bitmap, int pivot, int percent) {
    checkColumns(bitmap);
    linearMap(bitmap, pivot, percent);
}

void AdjustBrightness(Bitmap& bitmap, int percent) {
    bitmap.setPixelFormat(PixelFormat::pf24bit);
    checkColumns(bitmap);
    // Toward black: c + (percent x c) div 100; toward white: c + (percent x (255 - c)) div 100, which is
    // the same product as -percent x (c - 255).
    if (percent <= 0)
        linearMap(bitmap, 0, percent);
    else
        linearMap(bitmap, 255, -percent);
}

namespace {

// The sums of the first, second and third bytes of a row's w three-byte pixels. The bytes are added up
// in 48 lanes (a multiple of three, so each lane holds one channel), which vectorise.
[[gnu::always_inline]] inline void channelSums(const uint8_t* __restrict p, int w, uint32_t* sums) {
    uint32_t lanes[48] = {};
    const int n = 3 * w;
    int k = 0;
    for (; k + 48 <= n; k += 48)
        for (int j = 0; j < 48; ++j) lanes[j] += p[k + j];
    sums[0] = sums[1] = sums[2] = 0;
    for (int j = 0; j < 48; ++j) sums[j % 3] += lanes[j];
    for (; k < n; ++k) sums[k % 3] += p[k];
}

[[gnu::target("avx2")]] void channelSumsAvx2(const uint8_t* p, int w, uint32_t* sums) { channelSums(p, w, sums); }

void channelSumsPlain(const uint8_t* p, int w, uint32_t* sums) { channelSums(p, w, sums); }

bool haveAvx2() {
    static const bool avx2 = CanUseVectors(VectorLevel::Avx2);
    return avx2;
}

}  // namespace

void ComputeMeanColour(StyleContext& ctx, const Bitmap& bitmap) {
    checkColumns(bitmap);
    const int64_t count = int64_t(bitmap.width()) * bitmap.height();
    if (count > INT32_MAX) throw RangeError();
    // An empty picture has no mean; the previous one stays.
    if (count == 0) return;
    const int w = bitmap.width(), h = bitmap.height();
    // Whole-number sums: the bands add up to the same totals in any order.
    const int grain = RowGrain(h, w);
    std::vector<std::array<int64_t, 3>> bands(size_t((h + grain - 1) / grain));
    const ReadRows rows(bitmap);
    const bool avx2 = haveAvx2();
    ParallelFor(0, h, grain, [&](int y0, int y1) {
        int64_t sr = 0, sg = 0, sb = 0;
        for (int y = y0; y < y1; ++y) {
            uint32_t sums[3];  // one row of 32768 pixels fits
            if (avx2)
                channelSumsAvx2(rows[y], w, sums);
            else
                channelSumsPlain(rows[y], w, sums);
            sb += sums[0];
            sg += sums[1];
            sr += sums[2];
        }
        bands[size_t(y0 / grain)] = {sr, sg, sb};
    });
    int64_t sr = 0, sg = 0, sb = 0;
    for (const auto& band : bands) {
        sr += band[0];
        sg += band[1];
        sb += band[2];
    }
    ctx.main.MeanRed = sr / count;
    ctx.main.MeanGreen = sg / count;
    ctx.main.MeanBlue = sb / count;
}

void BoostColoursHLS(const Bitmap& source, Bitmap& destination) {
    checkLimits(source.width(), source.height());
    checkDestination(source, destination);
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        // The destination row first: source and destination may be one bitmap.
        uint8_t* d = destination.scanLine(y);
        const uint8_t* s = source.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uint16_t h, l, sat;
            ColorRGBToHLS(Rgb{s[3 * x + 2], s[3 * x + 1], s[3 * x]}, h, l, sat);
            if (sat > 10) sat = uint16_t(std::min(sat * ((255 - sat) / 7 + 100) / 100, 240));
            if (l > 10) l = uint16_t(std::min(l * ((255 - l) / 28 + 100) / 100, 240));
            const Rgb c = ColorHLSToRGB(h, l, sat);
            d[3 * x] = c.b;
            d[3 * x + 1] = c.g;
            d[3 * x + 2] = c.r;
        }
    }
}

void VibrancePixel(const uint8_t* in, uint8_t* out, int amount, int damped) {
    int h, sat, l;
    RGBToHLS(in[2], in[1], in[0], h, sat, l);
    if (sat > 5) {
        const int a = (h >= 81 && h <= 139) ? damped : amount;
        const double factor = (double(120 - std::abs(sat - 120)) / 120.0) * (double(a) / 100.0) + 1.0;
        sat = int(std::min<int64_t>(Round(double(sat) * factor), 240));
        if (sat < 0) sat = 0;
    }
    if (l > 10) l = std::min(l * ((255 - l) / 50 + 100) / 100, 240);
    int r, g, b;
    HLSToRGB(h, sat, l, r, g, b);
    out[0] = clampByte(b);
    out[1] = clampByte(g);
    out[2] = clampByte(r);
}

void ApplyVibrance(const Bitmap& source, Bitmap& destination, int amount) {
    checkLimits(source.width(), source.height());
    checkDestination(source, destination);
    const int w = source.width();
    const int damped = amount * 3 / 5;
    for (int y = 0; y < source.height(); ++y) {
        uint8_t* d = destination.scanLine(y);
        const uint8_t* s = source.scanLine(y);
        for (int x = 0; x < w; ++x) VibrancePixel(s + 3 * x, d + 3 * x, amount, damped);
    }
}

}  // namespace toolkit
