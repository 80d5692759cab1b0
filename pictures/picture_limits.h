// The limits of every picture from outside, and the size check it passes before its pixels exist: the
// size its header claims is looked at first, so a damaged or hostile file never makes the decoder
// allocate a huge picture.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <cstdint>

#include "platform/files.h"

namespace pictures {

inline constexpr const char* kUnrecognizedFormat = "Unrecognized file format!";
// Pictures beyond these are refused before they are decoded: columns are addressed below 32768, and a
// picture of more pixels would not leave room for its result, its copies and the history.
inline constexpr int kMaxPictureSide = 32767;
inline constexpr qint64 kMaxPicturePixels = 120'000'000;
inline constexpr qint64 kMaxPictureFileBytes = 1024LL * 1024 * 1024;

// Empty when a picture of this size may be decoded; otherwise the message for the user.
inline QString PictureSizeProblem(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0) return QString::fromLatin1(kUnrecognizedFormat);
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        return QStringLiteral("The picture is too large to open (%1 x %2 pixels).").arg(width).arg(height);
    return QString();
}

// The size a PNG's header chunk claims, read before the decoder sees the data (the decoder would
// read on to the picture data first). Invalid when the bytes are not a PNG with its header chunk.
inline QSize PngHeaderSize(const QByteArray& d) {
    if (d.size() < 24 || !d.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)) || d.mid(12, 4) != "IHDR") return QSize();
    auto be32 = [&](int at) {
        return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
               (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
    };
    const uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return QSize(0, 0);
    return QSize(int(w), int(h));
}

// Decodes encoded picture bytes of the given format ("png", "jpeg", "bmp"; empty: by content) after
// checking the size in the header. A null image with *error set when it cannot or may not be read.
inline QImage DecodeCheckedPicture(const QByteArray& data, const QByteArray& format, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QImage();
    };
    if (data.isEmpty()) return fail(QString::fromLatin1(kUnrecognizedFormat));
    if (const QSize claimed = PngHeaderSize(data); claimed.isValid())
        if (QString p = PictureSizeProblem(claimed.width(), claimed.height()); !p.isEmpty()) return fail(p);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(format.isEmpty());
    if (!reader.canRead()) return fail(QString::fromLatin1(kUnrecognizedFormat));
    const QSize size = reader.size();
    if (!size.isValid()) return fail(QString::fromLatin1(kUnrecognizedFormat));
    if (QString p = PictureSizeProblem(size.width(), size.height()); !p.isEmpty()) return fail(p);
    // Our own limit above is the one that counts; Qt's default would refuse large photos.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 64);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return fail(QString::fromLatin1(kUnrecognizedFormat));
    if (image.size() != size)
        if (QString p = PictureSizeProblem(image.width(), image.height()); !p.isEmpty()) return fail(p);
    return image;
}

// Reads a picture file as DecodeCheckedPicture does, through the bounded reader of the user's files:
// missing files, pipes, devices, folders and oversized files are refused with a message naming them.
inline QImage ReadCheckedPicture(const QString& path, const QByteArray& format, QString* error) {
    QByteArray data;
    try {
        data = platform::ReadSmallFile(path, kMaxPictureFileBytes);
    } catch (const platform::FileError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return QImage();
    }
    return DecodeCheckedPicture(data, format, error);
}

}  // namespace pictures
