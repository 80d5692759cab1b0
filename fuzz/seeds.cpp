// Writes the starting corpus of a fuzz target into a folder: small pictures of every form the readers
// know, made on the spot with Qt's writers and the test suite's own BMP and GIF builders, and the text
// files as the program writes them, whole and cut short.
//   fuzz_seeds TARGET FOLDER
#include <QFile>
#include <QImageWriter>
#include <cstdio>
#include <cstring>

#include "conversion/settings.h"
#include "panel/parameter_files.h"
#include "tests/support/picture_fixtures.h"
#include "tools/script/script_file.h"

namespace {

// A failed write is only reported on the error stream; the remaining seeds are still written and
// main still returns 0.
void save(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

// Encodes in memory with quality 80, as a baseline or progressive JPEG.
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

// Each named target writes its seeds and returns 0. A wrong argument count returns 2, any other
// target name except picture_reader returns 2, and picture_reader is the case left at the end.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET FOLDER\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]), folder = QString::fromLocal8Bit(argv[2]);
    // A 24 x 16 test pattern shared by the picture seeds of several targets.
    const QImage img = fixtures::pattern(24, 16);
    if (target == QLatin1String("settings_reader")) {
        // Placement and desktop (four 32-bit numbers), then the file.
        const int32_t head[4] = {10, 20, 1200, 700};
        // The 16 raw bytes, in the machine's byte order, go ahead of every settings seed.
        const QByteArray placement(reinterpret_cast<const char*>(head), sizeof head);
        conversion::Settings s;
        // Two text fields are given values so that some written lines are not empty.
        s.LanguageName = QStringLiteral("Deutsch");
        s.LastPictureDir = QStringLiteral("/home/u/Pictures");
        const QByteArray file = conversion::WriteSettings(s);
        // The whole file, its first half so that reading stops partway, and a copy with bare LF
        // line ends.
        save(folder, "whole", placement + file);
        save(folder, "cut", placement + file.left(file.size() / 2));
        save(folder, "lf", placement + QByteArray(file).replace("\r\n", "\n"));
        return 0;
    }
    if (target == QLatin1String("parameter_file")) {
        toolkit::ParamTable table{};
        for (int i = 0; i < panel::kParameterStyles; ++i)
            for (int c = 0; c < 5; ++c) table[size_t(i)][size_t(c)] = (7 * i + 3 * c) % 256;
        const QByteArray file =
            panel::WriteParameterFile(table, 12, {"/b/one.png", "/b/two.png"}, "/p/source.jpg", "/p/drawing.jpg");
        save(folder, "whole", file);
        // The same table with row -1 and no brushes or paths, then the first third of the full
        // file.
        save(folder, "no-brushes", panel::WriteParameterFile(table, -1, {}, QString(), QString()));
        save(folder, "cut", file.left(file.size() / 3));
        return 0;
    }
    if (target == QLatin1String("script_reader")) {
        tools::ScriptGrid grid;
        tools::LoadDefaultScript(grid);
        save(folder, "default", tools::ScriptFileBytes(grid));
        // Besides the default script, a small grid with one cell set, also written with bare LF
        // line ends.
        tools::ScriptGrid small(2, 3);
        small.setCell(1, 2, QStringLiteral("24"));
        save(folder, "small", tools::ScriptFileBytes(small));
        save(folder, "lf", tools::ScriptFileBytes(small).replace("\r\n", "\n"));
        return 0;
    }
    if (target == QLatin1String("small_file")) {
        // The first byte picks the reader: 0 the file itself (the second byte sets the limit), 1 and 2
        // set and sheet brushes, 3 to 5 the single brush as JPEG, PNG, BMP, 6 a frame.
        QImage brush(40, 20, QImage::Format_ARGB32);
        // Transparent except a 34 x 12 block (x 3..36, y 4..15) whose alpha rises from 70 at x = 3
        // to 235 at x = 36.
        brush.fill(Qt::transparent);
        for (int y = 4; y < 16; ++y)
            for (int x = 3; x < 37; ++x) brush.setPixel(x, y, qRgba(20 * (x % 8), 200, 40, 55 + 5 * x));
        const QByteArray png = fixtures::encode(brush, "png");
        // Reader byte 0 and limit byte 8, then a settings header and its value.
        save(folder, "text", QByteArray(1, 0) + QByteArray(1, 8) + QByteArray("[Skin number]\r\n3\r\n"));
        save(folder, "set-brush", QByteArray(1, 1) + png);
        save(folder, "sheet-brush", QByteArray(1, 2) + png);
        save(folder, "single-jpeg", QByteArray(1, 3) + jpeg(img, false));
        save(folder, "single-png", QByteArray(1, 4) + fixtures::encode(img, "png"));
        save(folder, "single-bmp", QByteArray(1, 5) + fixtures::encode(img, "bmp"));
        // The frame reader gets the same PNG as the two brush readers.
        save(folder, "frame", QByteArray(1, 6) + png);
        return 0;
    }
    if (target == QLatin1String("jpeg_density")) {
        // The two zero bytes make the density target ask for 72 + 0 mod 2329 = 72. The densities 1
        // and 71 lie below its 72..2400 range, 5000 above it, and the others within it.
        for (int d : {1, 71, 72, 96, 300, 5000}) save(folder, QStringLiteral("density-%1").arg(d), QByteArray(2, '\0') + fixtures::jpegWithDensity(d));
        // A PNG has no JFIF tag for the density reader to find.
        save(folder, "png", QByteArray(2, '\0') + fixtures::encode(img, "png"));
        return 0;
    }
    if (target != QLatin1String("picture_reader")) {
        std::fprintf(stderr, "fuzz_seeds: no target %s\n", argv[1]);
        return 2;
    }
    // The first byte picks the format: 0 by content, 1 BMP, 2 JPEG, 3 PNG, 4 GIF.
    auto seed = [&](const QString& name, char format, const QByteArray& bytes) { save(folder, name, QByteArray(1, format) + bytes); };
    seed("bmp24", 1, fixtures::encode(img, "bmp"));
    fixtures::BmpSpec rle;
    rle.width = 5;
    rle.height = 3;
    rle.bpp = 8;
    // Compression 1 is BMP's RLE8, a 5 x 3 picture with four palette entries.
    rle.compression = 1;
    rle.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    rle.pixels = QByteArray("\x03\x01\x00\x00\x00\x03\x02\x03\x01\x00\x00\x02\x01\x01\x01\x02\x00\x01", 18);
    seed("bmp-rle8", 1, fixtures::bmpFile(rle));
    // The RLE4 seed keeps the size and palette and changes only the depth, compression and pixel
    // data.
    fixtures::BmpSpec rle4 = rle;
    rle4.bpp = 4;
    rle4.compression = 2;
    rle4.pixels = QByteArray("\x05\x12\x00\x00\x00\x05\x12\x30\x10\x00\x00\x01", 12);
    seed("bmp-rle4", 1, fixtures::bmpFile(rle4));
    fixtures::BmpSpec fields;
    // A 108-byte (version 4) header with a negative height, so rows run top-down, and 32-bit bit
    // fields including an alpha mask; 24 bytes are 3 x 2 pixels of 4 bytes.
    fields.infoSize = 108;
    fields.width = 3;
    fields.height = -2;
    fields.bpp = 32;
    fields.compression = 3;
    fields.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    fields.pixels = QByteArray(24, '\x7f');
    seed("bmp-v4-alpha", 1, fixtures::bmpFile(fields));
    fixtures::BmpSpec old;
    // A 12-byte OS/2 header, 1 bit a pixel; each of the two rows is padded to 4 bytes, hence 8.
    old.infoSize = 12;
    old.width = 2;
    old.height = 2;
    old.bpp = 1;
    old.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    old.pixels = QByteArray("\x80\0\0\0\x40\0\0\0", 8);
    seed("bmp-os2-1bit", 1, fixtures::bmpFile(old));
    seed("jpeg", 2, jpeg(img, false));
    seed("jpeg-progressive", 2, jpeg(img, true));
    // Baseline, progressive and greyscale JPEGs.
    seed("jpeg-grey", 2, jpeg(img.convertToFormat(QImage::Format_Grayscale8), false));
    seed("png", 3, fixtures::encode(img, "png"));
    seed("png-palette", 3, fixtures::encode(img.convertToFormat(QImage::Format_Indexed8), "png"));
    seed("png-alpha", 3, fixtures::encode(img.convertToFormat(QImage::Format_ARGB32), "png"));
    seed("gif", 4, fixtures::gif(img));
    // Format byte 0 leaves the format to be found from the bytes themselves.
    seed("by-content", 0, fixtures::gif(fixtures::pattern(8, 8, 4)));
    return 0;
}
