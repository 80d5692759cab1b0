// Small fixtures shared by the tests of the graphic styles.
#pragma once

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"
#include "toolkit/state.h"

namespace graphic_test {

using toolkit::Bitmap;
using toolkit::Rgb;

// A sink that can raise the stop request at a chosen pump, as a user's cancel would.
struct ScriptedSink : toolkit::ProgressSink {
    toolkit::RunFlags* flags = nullptr;
    int pumps = 0;
    int abortAtPump = -1;
    void processMessages() override {
        if (++pumps == abortAtPump) flags->AbortRequested = true;
    }
};

// Views that remember what a style asked them to show.
struct RecordingViews : toolkit::Views {
    int panelShown = 0;
    QStringList messages;
    void showPanel() override { ++panelShown; }
    void showMessage(const QString& m) override { messages << m; }
};

struct Context {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::HeadlessAssets assets;
    ScriptedSink sink;
    RecordingViews views;
    toolkit::StyleContext ctx{panel, main, flags, assets, sink, views};
    Context() { sink.flags = &flags; }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // P1..P5 in slider order, with their value captions.
    void sliders(std::array<int, 5> p) {
        for (int k = 0; k < 5; ++k) {
            panel.sliders[size_t(k)].position = p[size_t(k)];
            panel.sliders[size_t(k)].caption = QString::number(p[size_t(k)]);
        }
    }
};

inline Bitmap flat(int w, int h, Rgb c) { return Bitmap(w, h, toolkit::PixelFormat::pf24bit, c); }

// A picture with detail everywhere: every pixel says where it is.
inline Bitmap pattern(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            toolkit::setPixel24(b.scanLine(y), x,
                                Rgb{uint8_t(x * 7 + y * 3), uint8_t(x * 11 ^ y * 5), uint8_t((x * y) % 251)});
    return b;
}

// A picture with what photos have: smooth gradients, hard edges, fine noise and dark areas, laid out
// so that every side of the picture runs through light and dark parts.
inline Bitmap photoLikeWithDarkSides(int w, int h) {
    Bitmap b(w, h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 24) & 15) - 8;
            const double fx = double(x) / w, fy = double(y) / h;
            int r = int(130 + 90 * std::sin(6.0 * fx + 2.0 * fy)) + n;
            int g = int(120 + 80 * std::cos(5.0 * fy - 3.0 * fx)) + n;
            int bl = int(110 + 70 * std::sin(9.0 * fx * fy + 1.0)) + n;
            if ((4 * x / w + 3 * y / h) % 2 == 1) r = r / 5, g = g / 5, bl = bl / 4;  // dark blocks
            if (x > w / 3 && x < w / 2 && y > h / 4 && y < 3 * h / 4) r = 230, g = 40, bl = 30;  // a red bar
            toolkit::setPixel24(b.scanLine(y), x, Rgb{uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                                                    uint8_t(std::clamp(bl, 0, 255))});
        }
    return b;
}

// A horizontal grey band on white, as the two pencil-stroke pictures of style 23 are.
inline Bitmap strokePicture(int x0, int x1, int y0, int y1, uint8_t grey) {
    Bitmap b(100, 100);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) toolkit::setPixel24(b.scanLine(y), x, Rgb{grey, grey, grey});
    return b;
}

inline Rgb at(const Bitmap& b, int x, int y) { return toolkit::pixel24(b.scanLine(y), x); }

inline std::set<std::tuple<int, int, int>> colours(const Bitmap& b) {
    std::set<std::tuple<int, int, int>> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Rgb c = at(b, x, y);
            out.insert({c.r, c.g, c.b});
        }
    return out;
}

inline bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < 3 * a.width(); ++i)
            if (a.scanLine(y)[i] != b.scanLine(y)[i]) return false;
    return true;
}

// A photo-like picture made of integers only, so its bytes are the same on every machine: a sky
// gradient in the top two fifths, a flat wall and a grey ramp in the middle, fine vertical stripes on
// the right, a noisy textured ground in the bottom quarter, a roof with a diagonal edge and a shaded
// dark disc with a hard rim across the regions.
inline Bitmap photoLike(int w, int h) {
    Bitmap b(w, h);
    uint32_t noise = 2024;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;  // -8..7
            int r, g, bl;
            if (5 * y < 2 * h) {
                r = 90 + 100 * y / h, g = 140 + 60 * x / w, bl = 230 - 60 * y / h;
            } else if (4 * y >= 3 * h) {
                r = 70 + 5 * n + (x * 7) % 13, g = 110 + 6 * n, bl = 40 + 3 * n;
            } else if (3 * x < w) {
                r = 182, g = 170, bl = 150;
            } else if (4 * x >= 3 * w) {
                r = g = bl = (x / 2) % 2 ? 40 : 215;
            } else {
                r = g = bl = 30 + 200 * x / w;
            }
            // the roof: a triangle whose left side is a diagonal edge
            if (y >= h / 5 && y < 2 * h / 5 && x >= w / 10 + (2 * h / 5 - y) && x < w / 2)
                r = 150, g = 60, bl = 45;
            // the disc, darker towards its bottom
            const int dx = x - 3 * w / 5, dy = y - h / 2, rad = h / 5 + 1;
            if (dx * dx + dy * dy < rad * rad) r = 40 + 2 * (rad - dy), g = 35, bl = 90 + (rad - dy);
            setPixel24(row, x, Rgb{uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                                   uint8_t(std::clamp(bl, 0, 255))});
        }
    }
    return b;
}

// A 64-bit FNV-1a digest of a picture: its width, height and pixel format, then the pixel bytes of every
// row (without the row padding).
inline uint64_t digest(const Bitmap& b) {
    uint64_t h = 14695981039346656037ull;
    auto eat = [&h](uint8_t v) { h = (h ^ v) * 1099511628211ull; };
    auto eat32 = [&eat](uint32_t v) {
        for (int k = 0; k < 4; ++k) eat(uint8_t(v >> (8 * k)));
    };
    eat32(uint32_t(b.width()));
    eat32(uint32_t(b.height()));
    eat32(uint32_t(b.bytesPerPixel()));
    for (int y = 0; y < b.height(); ++y) {
        const uint8_t* row = b.scanLine(y);
        for (int i = 0; i < b.bytesPerPixel() * b.width(); ++i) eat(row[i]);
    }
    return h;
}

// The generator's state after `draws` steps from `seed`.
inline uint32_t advanced(uint32_t seed, int64_t draws) {
    for (int64_t i = 0; i < draws; ++i) seed = seed * 134775813u + 1u;
    return seed;
}

}  // namespace graphic_test
