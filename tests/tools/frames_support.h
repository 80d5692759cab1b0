// Fixtures shared by the frames tests: a context over the real embedded pictures or over small
// synthetic ones, a host and views that record what they are asked, and frame pictures whose
// openings and holes are known.
#pragma once

#include <QStringList>
#include <ostream>

#include "assets/repository.h"
#include "toolkit/context.h"
#include "tools/frames/frames_host.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace framestest {

using toolkit::Bitmap;
using toolkit::PixelFormat;
using toolkit::Rgb;

struct RecordingViews : toolkit::Views {
    QStringList messages;
    int refreshes = 0;
    void showMessage(const QString& m) override { messages << m; }
    void refreshPreview() override { ++refreshes; }
};

struct RecordingHost : tools::FramesHost {
    int zoom = 0, centred = 0, skin = 3;
    Bitmap picture;  // what readFramePicture hands out; empty: it fails
    QStringList read;
    void setViewZoom(int z) override { zoom = z; }
    void centerImages() override { ++centred; }
    int skinNumber() const override { return skin; }
    Bitmap readFramePicture(const QString& path) override {
        read << path;
        if (picture.isEmpty()) throw std::runtime_error("Unrecognized file format!");
        return picture;
    }
};

// The real embedded pictures, decoded once for the whole program.
inline assets::Repository& Repo() {
    static assets::Repository r;
    return r;
}

struct Context {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::HeadlessAssets local;
    toolkit::ProgressSink sink;
    RecordingViews views;
    toolkit::StyleContext ctx;
    RecordingHost host;
    // With the real pictures, or with `local` ones the test adds.
    explicit Context(bool realPictures = true)
        : ctx(panel, main, flags, realPictures ? static_cast<toolkit::AssetSource&>(Repo()) : local, sink, views) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

inline Rgb At(const Bitmap& b, int x, int y) {
    const uint8_t* p = b.scanLine(y) + b.bytesPerPixel() * x;
    return Rgb{p[2], p[1], p[0]};
}
inline int Alpha(const Bitmap& b, int x, int y) { return b.scanLine(y)[4 * x + 3]; }

// Pixel (x, y) says where it came from: red = x mod 256, green = y mod 256, blue 7.
inline Bitmap Mapping(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) toolkit::setPixel24(b.scanLine(y), x, Rgb{uint8_t(x), uint8_t(y), 7});
    return b;
}

// A 24-bit frame picture: dark brown with a white opening from (left, top) to (right, bottom), exclusive.
inline Bitmap PictureFrame(int w, int h, int left, int top, int right, int bottom) {
    Bitmap b(w, h, PixelFormat::pf24bit, Rgb{90, 60, 30});
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) toolkit::setPixel24(b.scanLine(y), x, toolkit::kWhite);
    return b;
}

// A 32-bit frame: opaque dark red with a clear hole from (left, top) to (right, bottom), exclusive.
inline Bitmap HoleFrame(int w, int h, int left, int top, int right, int bottom) {
    Bitmap b(w, h, PixelFormat::pf32bit, Rgb{40, 0, 0});
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint8_t* p = b.scanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    return b;
}

}  // namespace framestest
