// Reading and writing the pictures that come from and go to the user: size checks before any pixels
// exist, decoding with clear errors, the JPEG, PNG and BMP forms the save commands write, and the JFIF
// resolution fields.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

#include "pictures/picture_limits.h"
#include "toolkit/bitmap.h"

namespace pictures {

// A picture that cannot be read: the message is meant for the user.
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Decodes encoded picture bytes of the given format ("jpeg", "png", "bmp", "gif"; empty: by content).
// The bytes are checked from end to end first (InspectPicture): a picture cut short or one that
// cannot hold its claimed size is refused before any pixels exist. Raises PictureError.
QImage DecodePicture(const QByteArray& data, const QByteArray& format);
// Reads a file and decodes it as `format` (as above). Raises PictureError, whose message names the file.
QImage ReadPictureFile(const QString& path, const QByteArray& format);
// As DecodePicture and OnWhite together, a JPEG decoded into 24-bit rows directly. Raises PictureError.
toolkit::Bitmap DecodePictureBitmap(const QByteArray& data, const QByteArray& format);
// Reads a file and decodes it as DecodePictureBitmap does. Raises PictureError, whose message names the
// file.
toolkit::Bitmap ReadPictureBitmap(const QString& path, const QByteArray& format);
// Reads a whole regular file of at most `limit` bytes as platform::ReadSmallFile does (pipes, devices
// and folders refused at once, no more than limit + 1 bytes read). Raises PictureError.
QByteArray ReadFileBounded(const QString& path, qint64 limit);
// Checks the size of an already decoded image (a picture handed over within the process).
void CheckPictureSize(int width, int height);

// A 24-bit bitmap of the picture with its transparent parts on white.
toolkit::Bitmap OnWhite(const QImage& image);

// The type of a downloaded picture from its first bytes: "bmp", "gif", "png", "jpeg", or empty.
QByteArray PictureTypeFromBytes(const QByteArray& data);

// Baseline JPEG of a 24-bit picture, JFIF header included.
QByteArray EncodeJpeg(const toolkit::Bitmap& picture, int quality = 95);
// PNG with 8-bit red, green, blue and alpha, alpha 255 everywhere, deflate level 3.
QByteArray EncodePngRgba(const toolkit::Bitmap& picture);
// 24-bit BMP file (bottom-up rows, each padded to 4 bytes).
QByteArray EncodeBmp24(const toolkit::Bitmap& picture);
// Decodes a JPEG snapshot into a 24-bit bitmap. Raises PictureError.
toolkit::Bitmap DecodeJpegBitmap(const QByteArray& jpeg);

// The JFIF resolution of a file: 300 without a JFIF header in its first 50 bytes or with an X density
// below 72; otherwise the X density, at most 2400. Units are not looked at.
int ReadJpegDensity(const QString& path);
// The same from bytes already read.
int JpegDensityFromBytes(const QByteArray& head);
// Writes units 1 (dots per inch) and the X and Y density into the JFIF header found in the file's
// first 50 bytes; leaves the file unchanged without one. Returns whether it patched the file; a
// patch that cannot be written raises PictureError with the reason, as a failed write does.
bool WriteJpegDensity(const QString& path, int density);

}  // namespace pictures
