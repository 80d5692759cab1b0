// The four picture formats that come from outside (BMP, JPEG, PNG, GIF), looked at byte by byte before a
// decoder sees them: a file cut short, one that cannot hold the size its header claims or one beyond
// the size limits is refused before a single pixel is allocated. BMP and JPEG are decoded here as
// well, so that no row is ever left as it came from memory or made up where the data stopped.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pictures {

struct PictureHeader {
    QByteArray format;  // "bmp", "jpeg", "png" or "gif"
    int width = 0;
    int height = 0;
};

// Checks encoded picture bytes from end to end without decoding them. `format` is one of the four
// names above, or empty to go by the first bytes. Raises PictureError with the reason.
PictureHeader InspectPicture(const QByteArray& data, const QByteArray& format);

// Decodes a JPEG file that InspectPicture accepted. Data that ends before the last row, even inside a
// file that is whole, is refused rather than filled in with grey. The image is RGB32, or BGR888 (the
// bitmaps' 24-bit rows) when `bgr24` is set and the file is not CMYK. Raises PictureError.
QImage DecodeJpeg(const QByteArray& data, bool bgr24 = false);

// Baseline JPEG of a BGR888 image, byte for byte as QImageWriter writes it at this quality for an image
// without texts or colour space, straight from its rows. False (with the reason, if any) when the
// image is of another format or the encoder fails.
bool EncodeJpegBgr888(const QImage& image, int quality, QByteArray& out, QString& why);

// The same file from the coder that works on bands of rows on the pool, which EncodeJpegBgr888 takes
// for large pictures when there are threads; here whatever the size. False when it cannot code it.
// Without `vectors` it takes the plain code of processors without 256-bit vectors.
bool EncodeJpegBgr888Banded(const QImage& image, int quality, QByteArray& out, bool vectors = true);

// Decodes a BMP file (1, 4, 8, 16, 24 and 32 bits, run-length and bit-field forms) that InspectPicture
// accepted. Pixels that a run-length picture skips take its first colour. Raises PictureError.
QImage DecodeBmp(const QByteArray& data);

}  // namespace pictures
