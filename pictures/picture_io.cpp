/*
 * Loads outside pictures through a size-bounded file read, checks them with InspectPicture and
 * decodes them, and writes pictures out as JPEG, PNG or 24-bit BMP. Decoding runs in a fixed
 * order: read the bytes, inspect the header, then decode with the format and size the header gave,
 * so a decoder never sees unchecked bytes. PNG and GIF go through QImageReader, while BMP and JPEG
 * use the decoders of picture_formats.h. Every failure reaches callers as PictureError, prefixed
 * with the path when a file was read. The JFIF density of a JPEG can be read from bytes or a file,
 * and rewritten in place.
 */
#include "pictures/picture_io.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <unistd.h>
#include <vector>

#include "pictures/picture_formats.h"
#include "platform/files.h"
#include "platform/translated.h"

namespace pictures {

namespace {

QString tooLarge(qint64 w, qint64 h) {
    return QStringLiteral("The picture is too large to open (%1 x %2 pixels).").arg(w).arg(h);
}

// The offset of "JFIF\0" within the first 50 bytes, or -1.
int findJfif(const QByteArray& head) {
    // Only the first 50 bytes are searched, and a tag that would run past the end is not matched;
    // a 20-byte head is tried at offsets 0 to 15.
    const int n = int(std::min<qsizetype>(head.size(), 50));
    static const char kTag[5] = {'J', 'F', 'I', 'F', '\0'};
    for (int i = 0; i + 5 <= n; ++i)
        if (std::memcmp(head.constData() + i, kTag, 5) == 0) return i;
    return -1;
}

// libpng's write callback: each chunk libpng produces is appended to the QByteArray passed to
// png_set_write_fn, so the file grows in memory.
void appendToArray(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Output goes to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

}  // namespace

// A zero or negative side counts as an unknown format, not as too large. The product is taken in
// 64 bits so it cannot overflow int before the compare.
void CheckPictureSize(int width, int height) {
    if (width <= 0 || height <= 0) throw PictureError(QString::fromLatin1(kUnrecognizedFormat));
    if (width > kMaxPictureSide || height > kMaxPictureSide || qint64(width) * height > kMaxPicturePixels)
        throw PictureError(tooLarge(width, height));
}

namespace {

// Expects the header from InspectPicture for the same bytes. Decoding then stops if the reader's
// size or the decoded image's size differs from the header.
QImage decodeInspected(const QByteArray& data, const PictureHeader& header) {
    if (header.format == "bmp") return DecodeBmp(data);
    if (header.format == "jpeg") return DecodeJpeg(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    reader.setAutoTransform(false);  // pictures open as stored, without turning them by their tags
    // Keeps the reader on the format InspectPicture checked instead of letting it guess again from
    // the bytes.
    reader.setDecideFormatFromContent(false);
    const QSize size(header.width, header.height);
    if (!reader.canRead() || reader.size() != size) throw PictureError(QString::fromLatin1(kUnrecognizedFormat));
    // Our own limit above is the one that counts; Qt's default would refuse large photos.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 64);
    QImage image;
    // Catches a decoder that stops early or returns a picture of another size than the one already
    // checked.
    if (!reader.read(&image) || image.size() != size)
        throw PictureError(platform::Translated("The picture is damaged or incomplete: %1.")
                               .arg(platform::Translated("its data cannot be decoded")));
    return image;
}

}  // namespace

QImage DecodePicture(const QByteArray& data, const QByteArray& format) {
    // Everything the bytes claim is checked before a decoder allocates a single pixel.
    return decodeInspected(data, InspectPicture(data, format));
}

toolkit::Bitmap DecodePictureBitmap(const QByteArray& data, const QByteArray& format) {
    // Inspects once and reuses the header for whichever decoder follows.
    const PictureHeader header = InspectPicture(data, format);
    // A JPEG decodes straight into the bitmap's 24-bit rows: no 32-bit picture and no conversion.
    if (header.format == "jpeg") return toolkit::Bitmap::fromImage(DecodeJpeg(data, true));
    // Non-JPEG pictures are flattened on white so that any alpha never reaches the bitmap.
    return OnWhite(decodeInspected(data, header));
}

// Turns the file layer's error into PictureError so callers catch a single type.
QByteArray ReadFileBounded(const QString& path, qint64 limit) {
    try {
        return platform::ReadSmallFile(path, limit);
    } catch (const platform::FileError& e) {
        throw PictureError(QString::fromUtf8(e.what()));
    }
}

namespace {

// A picture read from a file says which file it could not read.
PictureError naming(const QString& path, const PictureError& e) {
    // For the path /a/b.png and the message X this gives "/a/b.png" in quotes, then ": X".
    return PictureError(QLatin1Char('"') + path + QStringLiteral("\": ") + QString::fromUtf8(e.what()));
}

}  // namespace

QImage ReadPictureFile(const QString& path, const QByteArray& format) {
    // Read errors are raised here, outside the try, so they keep the file layer's own message.
    const QByteArray data = ReadFileBounded(path, kMaxPictureFileBytes);
    try {
        return DecodePicture(data, format);
    } catch (const PictureError& e) {
        throw naming(path, e);
    }
}

toolkit::Bitmap ReadPictureBitmap(const QString& path, const QByteArray& format) {
    const QByteArray data = ReadFileBounded(path, kMaxPictureFileBytes);
    try {
        return DecodePictureBitmap(data, format);
    } catch (const PictureError& e) {
        throw naming(path, e);
    }
}

// Pictures without alpha pass unchanged. Otherwise the picture is drawn over white RGB32, so
// transparent pixels turn white and partly transparent ones blend toward white.
toolkit::Bitmap OnWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return toolkit::Bitmap::fromImage(image);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, image);
    p.end();
    return toolkit::Bitmap::fromImage(flat);
}

// Bytes past the end read as '\0', so short data never matches. PNG is recognised by "PNG" in
// bytes 1 to 3, with byte 0 unchecked. Returns empty when nothing matches.
QByteArray PictureTypeFromBytes(const QByteArray& d) {
    auto at = [&](int i) -> char { return i < d.size() ? d[i] : '\0'; };
    if (at(0) == 'B' && at(1) == 'M') return "bmp";
    if (at(0) == 'G' && at(1) == 'I' && at(2) == 'F') return "gif";
    if (at(1) == 'P' && at(2) == 'N' && at(3) == 'G') return "png";
    if (uint8_t(at(0)) == 0xFF && uint8_t(at(1)) == 0xD8) return "jpeg";
    return QByteArray();
}

QByteArray EncodeJpeg(const toolkit::Bitmap& picture, int quality) {
    QByteArray out;
    // The common case, a 24-bit picture with nothing else to write, goes to the encoder without the
    // whole-picture conversion to 32 bits and the writer's copy of every row.
    const QImage& rows = picture.image();
    // The fast path applies only when the rows are all there is to write, since EncodeJpegBgr888
    // writes no texts or colour space. A failure there is thrown, not retried through
    // QImageWriter.
    if (rows.format() == QImage::Format_BGR888 && !rows.colorSpace().isValid() && rows.textKeys().isEmpty()) {
        QString why;
        if (EncodeJpegBgr888(rows, quality, out, why)) return out;
        throw PictureError(QStringLiteral("Cannot encode the picture: ") + why);
    }
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Every other pixel format is brought to RGB32 before QImageWriter sees it.
    const QImage img = picture.toImage().convertToFormat(QImage::Format_RGB32);
    if (!writer.write(img)) throw PictureError(QStringLiteral("Cannot encode the picture: ") + writer.errorString());
    return out;
}

namespace {

// libpng reports errors by a long jump, so this frame holds nothing with a destructor.
bool writePng(QByteArray* out, const uint8_t* rgba, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any libpng error lands here with both structures freed. `out` may already hold part of a
    // file, which EncodePngRgba then drops by throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendToArray, flushNothing);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * size_t(w) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

QByteArray EncodePngRgba(const toolkit::Bitmap& picture) {
    // The RGBA buffer is w*h*4 bytes, so 100 x 50 gives 20000. Rows are copied one at a time
    // because RGB888 scan lines are padded to four bytes: a 5-pixel row of 15 bytes takes 16.
    const int w = picture.width(), h = picture.height();
    // Rows of red, green, blue, alpha; alpha 255 everywhere.
    const QImage rgb = picture.toImage().convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgb.constScanLine(y);
        uint8_t* dst = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            dst[4 * x] = src[3 * x];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x + 2];
            dst[4 * x + 3] = 255;
        }
    }
    QByteArray out;
    if (!writePng(&out, rgba.data(), w, h)) throw PictureError(QStringLiteral("Cannot encode the picture."));
    return out;
}

QByteArray EncodeBmp24(const toolkit::Bitmap& picture) {
    // Works on a copy so the caller's picture keeps its pixel format.
    toolkit::Bitmap b;
    b.assign(picture);
    if (b.pixelFormat() != toolkit::PixelFormat::pf24bit) b.setPixelFormat(toolkit::PixelFormat::pf24bit);
    const int w = b.width(), h = b.height();
    // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, rounded to 16.
    const qint64 stride = (qint64(w) * 3 + 3) / 4 * 4;
    const qint64 imageBytes = stride * h;
    const qint64 fileBytes = 54 + imageBytes;
    // The file-size field at offset 2 holds only 32 bits.
    if (fileBytes > 0xFFFFFFFFLL) throw PictureError(platform::Translated("The picture is too large for a BMP file."));
    QByteArray out(qsizetype(fileBytes), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    auto put16 = [&](int off, uint32_t v) {
        p[off] = uint8_t(v);
        p[off + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](int off, uint32_t v) {
        put16(off, v & 0xFFFF);
        put16(off + 2, v >> 16);
    };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, uint32_t(fileBytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // A positive height marks rows stored bottom-up, which is why row y is written at h-1-y.
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(30, 0);  // no compression
    put32(34, uint32_t(imageBytes));
    put32(38, 2835);  // 72 dots per inch
    put32(42, 2835);
    // Bytes 46 to 53 and all row padding stay zero from the constructor's fill.
    for (int y = 0; y < h; ++y)
        std::memcpy(p + 54 + stride * (h - 1 - y), b.scanLine(y), size_t(w) * 3);
    return out;
}

toolkit::Bitmap DecodeJpegBitmap(const QByteArray& jpeg) { return DecodePictureBitmap(jpeg, "jpeg"); }

namespace {

// Reads up to `count` bytes from the start of a file.
QByteArray readHead(int fd, qint64 count) {
    // Reads at explicit offsets, so the file position is not used. It retries interrupted reads,
    // stops at end of file or on error, and shrinks the buffer to what was read: a 30-byte file
    // gives 30 bytes.
    QByteArray head(qsizetype(count), '\0');
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, head.data() + done, size_t(count - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    head.resize(qsizetype(done));
    return head;
}

}  // namespace

int JpegDensityFromBytes(const QByteArray& data) {
    // Missing bytes count as zero, also those past the 50 that are looked at.
    QByteArray head = data.left(50);
    const int j = findJfif(head);
    if (j < 0) return 300;
    // Padding to 64 keeps p[j + 9] in range, since j is at most 45. The X density sits big-endian
    // at j+8, after the tag, the two version bytes and the units byte.
    head.resize(64, '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    const int x = (p[j + 8] << 8) | p[j + 9];
    // With bytes 0x01 0x2C, x is 300. Anything below 72, and a file without the tag, gives 300,
    // and values above 2400 are capped.
    if (x < 72) return 300;
    return x > 2400 ? 2400 : x;
}

int ReadJpegDensity(const QString& path) {
    platform::RegularFile file;
    // A file that cannot be opened gives the default of 300, not an error.
    if (!file.open(path, false).isEmpty()) return 300;
    return JpegDensityFromBytes(readHead(file.fd(), 50));
}

bool WriteJpegDensity(const QString& path, int density) {
    // Returns false when there is no JFIF tag or the fields would pass the end of the file. It
    // throws when opening, writing or closing fails.
    auto fail = [&](const QString& why) {
        return PictureError(QStringLiteral("Cannot write the resolution into \"%1\". %2").arg(path, why));
    };
    platform::RegularFile file;
    const QString why = file.open(path, true);
    if (!why.isEmpty()) throw fail(why);
    const QByteArray head = readHead(file.fd(), 50);
    const int j = findJfif(head);
    // Units and both densities must lie inside the file.
    if (j < 0 || file.size() < j + 12) return false;
    // Out-of-range densities are clamped, so 70000 becomes 65535. Units byte 1 and the value for
    // both X and Y are then written big-endian.
    const uint16_t d = uint16_t(std::clamp(density, 0, 65535));
    const char fields[5] = {1, char(d >> 8), char(d & 0xFF), char(d >> 8), char(d & 0xFF)};
    ssize_t n;
    // Retries interrupted writes; a short write counts as failure.
    do n = ::pwrite(file.fd(), fields, 5, off_t(j + 7));
    while (n < 0 && errno == EINTR);
    if (n != 5) throw fail(n < 0 ? platform::SystemReason(errno) : QStringLiteral("The file was not changed."));
    // A failed close is thrown too, so true is returned only once the file closed without error.
    if (const QString closing = file.close(); !closing.isEmpty()) throw fail(closing);
    return true;
}

}  // namespace pictures
