// The four picture formats that come from outside (BMP, JPEG, PNG, GIF), looked at byte by byte before a
// decoder sees them: a file cut short, one that cannot hold the size its header claims or one beyond
// the size limits is refused before a single pixel is allocated. BMP and JPEG are decoded here as
// well, so that no row is ever left as it came from memory or made up where the data stopped.
#pragma once

#include <QByteArray>
#include <QImage>

namespace mainwindow {

struct PictureHeader {
    QByteArray format;  // "bmp", "jpeg", "png" or "gif"
    int width = 0;
    int height = 0;
};

// Checks encoded picture bytes from end to end without decoding them. `format` is one of the four
// names above, or empty to go by the first bytes. Raises PictureError with the reason.
PictureHeader InspectPicture(const QByteArray& data, const QByteArray& format);

// Decodes a JPEG file that InspectPicture accepted. Data that ends before the last row, even inside a
// file that is whole, is refused rather than filled in with grey. Raises PictureError.
QImage DecodeJpeg(const QByteArray& data);

// Decodes a BMP file (1, 4, 8, 16, 24 and 32 bits, run-length and bit-field forms) that InspectPicture
// accepted. Pixels that a run-length picture skips take its first colour. Raises PictureError.
QImage DecodeBmp(const QByteArray& data);

}  // namespace mainwindow
