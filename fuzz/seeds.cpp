// Writes the starting corpus of a fuzz target into a folder: small pictures of every form the readers
// know, made on the spot with Qt's writers and the test suite's own BMP and GIF builders.
//   fuzz_seeds picture_reader|jpeg_density FOLDER
#include <QFile>
#include <QImageWriter>
#include <cstdio>

#include "tests/support/picture_fixtures.h"

namespace {

void save(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

QByteArray jpeg(const QImage& img, bool progressive) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(80);
    w.setProgressiveScanWrite(progressive);
    w.write(img);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds picture_reader|jpeg_density FOLDER\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]), folder = QString::fromLocal8Bit(argv[2]);
    const QImage img = fixtures::pattern(24, 16);
    if (target == QLatin1String("jpeg_density")) {
        for (int d : {1, 71, 72, 96, 300, 5000}) save(folder, QStringLiteral("density-%1").arg(d), QByteArray(2, '\0') + fixtures::jpegWithDensity(d));
        save(folder, "png", QByteArray(2, '\0') + fixtures::encode(img, "png"));
        return 0;
    }
    // The first byte picks the format: 0 by content, 1 BMP, 2 JPEG, 3 PNG, 4 GIF.
    auto seed = [&](const QString& name, char format, const QByteArray& bytes) { save(folder, name, QByteArray(1, format) + bytes); };
    seed("bmp24", 1, fixtures::encode(img, "bmp"));
    fixtures::BmpSpec rle;
    rle.width = 5;
    rle.height = 3;
    rle.bpp = 8;
    rle.compression = 1;
    rle.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    rle.pixels = QByteArray("\x03\x01\x00\x00\x00\x03\x02\x03\x01\x00\x00\x02\x01\x01\x01\x02\x00\x01", 18);
    seed("bmp-rle8", 1, fixtures::bmpFile(rle));
    fixtures::BmpSpec rle4 = rle;
    rle4.bpp = 4;
    rle4.compression = 2;
    rle4.pixels = QByteArray("\x05\x12\x00\x00\x00\x05\x12\x30\x10\x00\x00\x01", 12);
    seed("bmp-rle4", 1, fixtures::bmpFile(rle4));
    fixtures::BmpSpec fields;
    fields.infoSize = 108;
    fields.width = 3;
    fields.height = -2;
    fields.bpp = 32;
    fields.compression = 3;
    fields.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    fields.pixels = QByteArray(24, '\x7f');
    seed("bmp-v4-alpha", 1, fixtures::bmpFile(fields));
    fixtures::BmpSpec old;
    old.infoSize = 12;
    old.width = 2;
    old.height = 2;
    old.bpp = 1;
    old.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    old.pixels = QByteArray("\x80\0\0\0\x40\0\0\0", 8);
    seed("bmp-os2-1bit", 1, fixtures::bmpFile(old));
    seed("jpeg", 2, jpeg(img, false));
    seed("jpeg-progressive", 2, jpeg(img, true));
    seed("jpeg-grey", 2, jpeg(img.convertToFormat(QImage::Format_Grayscale8), false));
    seed("png", 3, fixtures::encode(img, "png"));
    seed("png-palette", 3, fixtures::encode(img.convertToFormat(QImage::Format_Indexed8), "png"));
    seed("png-alpha", 3, fixtures::encode(img.convertToFormat(QImage::Format_ARGB32), "png"));
    seed("gif", 4, fixtures::gif(img));
    seed("by-content", 0, fixtures::gif(fixtures::pattern(8, 8, 4)));
    return 0;
}
