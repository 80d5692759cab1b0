// Fuzz target: the picture-file reader. The first byte picks the format a file's name would give
// (or none: by its first bytes), the rest is the file. Every input goes through the checks of
// InspectPicture; those that pass are decoded when small enough, so that the fuzzer spends its time
// on many inputs rather than on a few large pictures, and then made the 24-bit picture the program
// works on.
#include <cstdint>
#include <cstdlib>

#include "pictures/picture_formats.h"
#include "pictures/picture_io.h"

namespace {
constexpr qint64 kDecodedPixels = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const QByteArray kFormats[] = {"", "bmp", "jpeg", "png", "gif"};
    const QByteArray& format = kFormats[data[0] % 5];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const pictures::PictureHeader header = pictures::InspectPicture(bytes, format);
        // What passes the checks keeps within the limits.
        if (header.width <= 0 || header.height <= 0 || header.width > pictures::kMaxPictureSide ||
            header.height > pictures::kMaxPictureSide ||
            qint64(header.width) * header.height > pictures::kMaxPicturePixels)
            std::abort();
        if (qint64(header.width) * header.height > kDecodedPixels) return 0;
        const QImage image = pictures::DecodePicture(bytes, format);
        if (image.width() != header.width || image.height() != header.height) std::abort();
        const toolkit::Bitmap picture = pictures::OnWhite(image);
        if (picture.width() != header.width || picture.height() != header.height) std::abort();
    } catch (const pictures::PictureError&) {
    }
    return 0;
}
