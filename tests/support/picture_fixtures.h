// Picture files built byte by byte for the reading tests: BMP files of every stored form, a GIF
// writer (Qt writes none), headers that claim sizes their files cannot hold, and the places to cut a
// file so that it ends in its header, in its data or just before its end.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <map>
#include <vector>

#include "tests/support/fixtures.h"

namespace fixtures {

inline void put16(QByteArray& b, uint32_t v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
inline void put32(QByteArray& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A picture of `levels` x `levels` colour steps, so that no encoder can squeeze it to nothing.
inline QImage pattern(int w, int h, int levels = 16) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x * 7 + y * 3) % levels, b = (x * y + y) % levels;
            img.setPixel(x, y, qRgb(a * 255 / (levels - 1), b * 255 / (levels - 1), ((a + b) % levels) * 255 / (levels - 1)));
        }
    return img;
}

struct BmpSpec {
    uint32_t infoSize = 40;
    int32_t width = 0, height = 0;  // a negative height stores the rows top-down
    uint32_t bpp = 24, compression = 0;
    std::vector<uint32_t> masks;    // written after a 40-byte header, inside a longer one
    QList<QRgb> palette;
    QByteArray pixels;              // the stored rows or run-length stream, as they are in the file
};

// A BMP file with the given header fields, masks, colour table and pixel bytes.
inline QByteArray bmpFile(const BmpSpec& s) {
    QByteArray info;
    put32(info, s.infoSize);
    if (s.infoSize == 12) {
        put16(info, uint32_t(s.width));
        put16(info, uint32_t(s.height));
        put16(info, 1);
        put16(info, s.bpp);
    } else {
        put32(info, uint32_t(s.width));
        put32(info, uint32_t(s.height));
        put16(info, 1);
        put16(info, s.bpp);
        put32(info, s.compression);
        put32(info, uint32_t(s.pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, uint32_t(s.palette.size()));
        put32(info, 0);
        if (s.infoSize == 40)
            for (uint32_t m : s.masks) put32(info, m);
        else
            for (size_t k = 0; k < 4; ++k) put32(info, k < s.masks.size() ? s.masks[k] : 0);
    }
    while (info.size() < qsizetype(s.infoSize)) info.append('\0');
    QByteArray colours;
    for (QRgb c : s.palette) {
        colours.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (s.infoSize != 12) colours.append('\0');
    }
    QByteArray file("BM");
    const uint32_t offset = uint32_t(14 + info.size() + colours.size());
    put32(file, uint32_t(offset + s.pixels.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + colours + s.pixels;
}

// A 24-bit BMP header that claims w x h pixels, filled up to `bytes` with grey.
inline QByteArray bmpClaiming(int w, int h, int bytes) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    QByteArray file = bmpFile(s);
    file.append(QByteArray(bytes - int(file.size()), char(0x80)));
    return file;
}

// A one-frame GIF of a picture of at most 256 colours. The LZW table grows to 12 bits and starts
// again with a clear code once it is full, as common writers do.
inline QByteArray gif(const QImage& img, qsizetype keepDataBytes = -1) {
    std::vector<QRgb> colours;
    std::vector<uint8_t> index;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) | 0xFF000000u;
            size_t i = 0;
            while (i < colours.size() && colours[i] != c) ++i;
            if (i == colours.size()) colours.push_back(c);
            index.push_back(uint8_t(i));
        }
    uint32_t minCode = 2;
    while ((1u << minCode) < colours.size()) ++minCode;
    QByteArray out("GIF89a");
    put16(out, uint32_t(img.width()));
    put16(out, uint32_t(img.height()));
    out.append(char(0x80 | (minCode - 1))).append('\0').append('\0');
    for (uint32_t i = 0; i < (1u << minCode); ++i) {
        const QRgb c = i < colours.size() ? colours[i] : 0;
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(img.width()));
    put16(out, uint32_t(img.height()));
    out.append('\0').append(char(minCode));

    QByteArray data;
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    const uint32_t clear = 1u << minCode, stop = clear + 1;
    uint32_t codeSize = minCode + 1, next = clear + 2;
    auto putCode = [&](uint32_t code) {
        bits |= uint64_t(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> table;
    putCode(clear);
    uint32_t prefix = index[0];
    for (size_t i = 1; i < index.size(); ++i) {
        const auto it = table.find({prefix, index[i]});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        putCode(prefix);
        if (next < 4096) {
            table[{prefix, index[i]}] = next++;
            if (next > (1u << codeSize) && codeSize < 12) ++codeSize;
        } else {
            putCode(clear);
            table.clear();
            next = clear + 2;
            codeSize = minCode + 1;
        }
        prefix = index[i];
    }
    putCode(prefix);
    putCode(stop);
    if (bitCount) data.append(char(bits & 0xFF));
    if (keepDataBytes >= 0) data.truncate(keepDataBytes);  // a stream that stops short, closed properly
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0').append(char(0x3B));
    return out;
}

// A copy of a JPEG whose frame header claims w x h pixels; its coded data stays that of the original.
inline QByteArray jpegClaiming(QByteArray jpeg, int w, int h) {
    const int at = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    jpeg[at + 5] = char(h >> 8);
    jpeg[at + 6] = char(h & 0xFF);
    jpeg[at + 7] = char(w >> 8);
    jpeg[at + 8] = char(w & 0xFF);
    return jpeg;
}

// A copy of a PNG whose header chunk claims w x h pixels, its check sum made right again.
inline QByteArray pngClaiming(QByteArray png, uint32_t w, uint32_t h) {
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = char(w >> (24 - 8 * k));
        png[20 + k] = char(h >> (24 - 8 * k));
    }
    const uint32_t crc = crc32Of(png.mid(12, 17));
    for (int k = 0; k < 4; ++k) png[29 + k] = char(crc >> (24 - 8 * k));
    return png;
}

// A copy of a PNG whose single IDAT chunk keeps only the first third of its data, with its length
// and check sum made right: a whole file around a stream that stops short.
inline QByteArray pngDataCut(const QByteArray& png) {
    const qsizetype at = png.indexOf("IDAT") - 4;
    const uint32_t length = (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                            (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    const uint32_t kept = length / 3;
    QByteArray chunk = png.mid(at + 4, 4 + kept);
    const uint32_t crc = crc32Of(chunk);
    QByteArray out = png.left(at);
    for (int k = 0; k < 4; ++k) out.append(char(kept >> (24 - 8 * k)));
    out.append(chunk);
    for (int k = 0; k < 4; ++k) out.append(char(crc >> (24 - 8 * k)));
    return out + png.mid(at + 12 + length);
}

// Where the header of a picture file ends and its pixel data begins.
inline qsizetype headerLength(const QByteArray& file, const QByteArray& format) {
    if (format == "bmp") return 54;
    if (format == "png") return 33;
    if (format == "jpeg") {  // past the scan header
        const qsizetype sos = file.indexOf(QByteArray("\xFF\xDA", 2));
        return sos + 2 + ((uint8_t(file[sos + 2]) << 8) | uint8_t(file[sos + 3]));
    }
    // GIF: signature, screen, colour table, frame header and the LZW code size.
    const int table = (uint8_t(file[10]) & 0x80) ? 3 << ((uint8_t(file[10]) & 7) + 1) : 0;
    return 13 + table + 10 + 1;
}

}  // namespace fixtures
