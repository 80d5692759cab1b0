// Shared by the custom-brush, HD and SVG tests: a context on the program's real embedded pictures,
// brush files written into a temporary folder, and a style's default sliders.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "assets/repository.h"
#include "styles/registry.h"
#include "toolkit/context.h"

namespace brushtest {

// A style context whose assets are the repository the program uses, so pictures can be replaced
// and restored as the program does.
struct RepoContext {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    assets::Repository repo;
    toolkit::ProgressSink sink;
    toolkit::Views views;
    toolkit::StyleContext ctx{panel, main, flags, repo, sink, views};
};

// Sets the style and its default slider positions.
inline void SetStyle(toolkit::PanelState& panel, int style) {
    const styles::StyleRow* row = styles::FindStyle(style);
    panel.StyleIndex = style;
    if (!row) return;
    panel.sliders[toolkit::TrackBar2].min = row->panel.p2Min;
    panel.sliders[toolkit::TrackBar2].max = row->panel.p2Max;
    for (int k = 0; k < 5; ++k) panel.sliders[size_t(k)].position = row->defaults[size_t(k)];
}

// A w x h picture whose pixel (x, y) is paint(x, y), as ARGB.
inline QImage MakeImage(int w, int h, const std::function<QRgb(int, int)>& paint) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, paint(x, y));
    return img;
}

inline QImage Solid(int w, int h, QRgb colour) {
    return MakeImage(w, h, [colour](int, int) { return colour; });
}

// Writes the picture into the folder and returns its path.
inline QString WritePicture(const QTemporaryDir& dir, const QString& name, const QImage& img,
                            const char* format = "png") {
    const QString path = dir.filePath(name);
    img.save(path, format);
    return path;
}

// A file that starts as a PNG whose header claims w x h pixels and holds nothing else.
inline QString WritePngHeaderOnly(const QTemporaryDir& dir, const QString& name, quint32 w, quint32 h) {
    QByteArray d("\x89PNG\r\n\x1a\n", 8);
    d += QByteArray("\0\0\0\x0dIHDR", 8);
    for (quint32 v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) d += char((v >> shift) & 0xFF);
    d += QByteArray("\x08\x06\0\0\0", 5);
    d += QByteArray(4, '\0');
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(d);
    return path;
}

inline int AlphaAt(const toolkit::Bitmap& b, int x, int y) { return b.scanLine(y)[4 * x + 3]; }

}  // namespace brushtest
