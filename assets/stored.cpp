/*
 * Turns embedded pictures into bitmaps: StoredToBitmap handles decoded PNG or JPEG images.
 * EncodeRawPicture and DecodeRawPicture write and read the raw form, sharing its 16-byte
 * little-endian header and 4-byte-padded rows.
 */
#include "assets/stored.h"

#include <cstdint>
#include <cstring>

namespace assets {

namespace {

constexpr int kHeaderBytes = 16;

// Reading byte by byte makes the result independent of the host's byte order and of how p is
// aligned.
uint32_t read32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void write32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

toolkit::Bitmap StoredToBitmap(const QImage& image, bool alpha) {
    return toolkit::Bitmap::fromImage(alpha ? image.convertToFormat(QImage::Format_ARGB32) : image, alpha);
}

QByteArray EncodeRawPicture(const toolkit::Bitmap& picture) {
    QByteArray out("ARAW");
    write32(out, uint32_t(picture.width()));
    write32(out, uint32_t(picture.height()));
    write32(out, uint32_t(picture.bytesPerPixel()));
    const qsizetype bpl = picture.bytesPerLine();
    for (int y = 0; y < picture.height(); ++y)
        out.append(reinterpret_cast<const char*>(picture.scanLine(y)), bpl);
    return out;
}

toolkit::Bitmap DecodeRawPicture(const uchar* data, qsizetype size) {
    if (!data || size < kHeaderBytes || std::memcmp(data, "ARAW", 4) != 0) return {};
    const uint32_t w = read32(data + 4), h = read32(data + 8), bpp = read32(data + 12);
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || (bpp != 3 && bpp != 4)) return {};
    // Each row is padded to a multiple of 4 bytes. A 17-pixel 24-bit row is 51 bytes, rounded up
    // to 52; a 1452-pixel one is exactly 4356.
    const qsizetype bpl = (qsizetype(w) * bpp + 3) / 4 * 4;
    // The data must hold exactly h padded rows after the header. Short or oversized input gives an
    // empty bitmap instead of being read.
    if (size - kHeaderBytes != bpl * qsizetype(h)) return {};
    const uchar* rows = data + kHeaderBytes;
    const QImage::Format format = bpp == 4 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    const QImage wrapped(rows, int(w), int(h), bpl, format);
    // Rows of 32-bit pixels are read as whole words: they need aligned storage.
    const bool aligned = reinterpret_cast<uintptr_t>(rows) % 4 == 0;
    toolkit::Bitmap b = toolkit::Bitmap::fromImage(aligned ? wrapped : wrapped.copy(), bpp == 4);
    return b;
}

}  // namespace assets
