// Small picture files for the opening and saving tests, written into a temporary folder.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fixtures {

inline QByteArray encode(const QImage& img, const char* format, int quality = -1) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, format);
    if (quality >= 0) w.setQuality(quality);
    w.write(img);
    return out;
}

inline QImage sample(int w, int h, QColor c = QColor(200, 60, 30)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A small photo-like picture: smooth gradients, hard edges, fine grain, a dark corner and a flat area,
// the same on every run.
inline QImage photoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t noise = 2024;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 24) & 15) - 8;
            int r = 60 + 150 * x / w + n, g = 40 + 170 * y / h + n, b = 200 - 120 * (x + y) / (w + h) + n;
            if ((x / 12 + y / 9) % 2) r = r * 3 / 5, g = g * 3 / 5;              // hard edges
            if (x > w * 2 / 3 && y < h / 3) r = g = b = 225;                      // flat light area
            if (x < w / 4 && y > h * 2 / 3) r /= 4, g /= 4, b /= 4;               // dark corner
            img.setPixel(x, y, qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)));
        }
    return img;
}

inline void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

inline QByteArray read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A JPEG whose JFIF header holds the given X density (units 0).
inline QByteArray jpegWithDensity(int density) {
    QByteArray j = encode(sample(16, 16), "jpeg", 90);
    const int at = int(j.indexOf(QByteArray("JFIF\0", 5)));
    j[at + 7] = 0;
    j[at + 8] = char(density >> 8);
    j[at + 9] = char(density & 0xFF);
    return j;
}

inline uint32_t crc32Of(const QByteArray& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A PNG made of its signature and a header chunk that claims the given size, and nothing else.
inline QByteArray pngHeaderOnly(uint32_t w, uint32_t h) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    for (uint32_t v : {w, h}) {
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    }
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    const uint32_t crc = crc32Of(ihdr);
    png.append(QByteArray("\0\0\0\x0d", 4)).append(ihdr);
    png.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return png;
}

}  // namespace fixtures
