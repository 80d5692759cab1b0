// Fuzz target: the reader of the user's files, on a real file, and the pictures read through it that
// the picture reader's own target does not see: the brushes and the custom frames. The first byte picks
// what reads the file (and the extension its name gets), the rest is the file:
//   0      the reader itself, with the limit the second byte sets: the bytes come back whole within
//          it, and past it a "too large" error
//   1, 2   a brush of the "Painting 4" set (premultiplied), or of the 3-D brush and the brush sheet (as
//          stored), then resampled as the set and the sheet take it
//   3..5   the brush of styles 15 and 20, named .jpg, .png or .bmp, on its white square
//   6      a custom frame, a PNG with its alpha, as the frames window reads it
// Pictures that claim more than 65536 pixels are passed over before they are decoded, so that the
// fuzzer spends its time on many inputs rather than on a few large pictures.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "panel/custom_brushes.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_io.h"
#include "platform/files.h"

namespace {

constexpr qint64 kDecodedPixels = 1 << 16;

QString scratchFile(const char* extension) {
    return QDir::temp().filePath(QStringLiteral("artemor-fuzz-small-file-%1.%2").arg(qint64(::getpid())).arg(QLatin1String(extension)));
}

bool claimsTooMuch(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    const QSize size = reader.size();
    return size.isValid() && qint64(size.width()) * size.height() > kDecodedPixels;
}

void checkBrush(const toolkit::Bitmap& brush) {
    if (brush.pixelFormat() != toolkit::PixelFormat::pf32bit) std::abort();
    if (brush.width() <= 0 || brush.height() <= 0 || brush.width() > pictures::kMaxPictureSide ||
        brush.height() > pictures::kMaxPictureSide)
        std::abort();
}

}  // namespace

// The image plug-ins' complaints about damaged files are expected by the thousand: kept quiet, the
// fuzzer's own lines stay readable and its time goes to the inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const kExtensions[] = {"ini", "png", "png", "jpg", "png", "bmp", "png"};
    const int what = data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = scratchFile(kExtensions[what]);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    }
    if (what == 0) {
        const qint64 limit = data[1] * 16;
        try {
            if (platform::ReadSmallFile(path, limit) != bytes) std::abort();
            if (bytes.size() > limit) std::abort();
        } catch (const platform::FileError& e) {
            if (e.fault != platform::FileFault::TooLarge || bytes.size() <= limit) std::abort();
        }
        return 0;
    }
    static const QByteArray kFormats[] = {"", "png", "png", "jpeg", "png", "bmp", "png"};
    if (what < 6 && claimsTooMuch(bytes, kFormats[what])) return 0;
    if (what == 6) {
        // The frame goes through the picture reader, whose own checks give the size it will decode.
        try {
            const pictures::PictureHeader header = pictures::InspectPicture(bytes, "png");
            if (qint64(header.width) * header.height > kDecodedPixels) return 0;
        } catch (const pictures::PictureError&) {
        }
    }
    try {
        if (what == 1 || what == 2) {
            const toolkit::Bitmap brush = panel::ReadBrushPng(path, what == 1);
            checkBrush(brush);
            const toolkit::Bitmap set = panel::SetBrush(brush);
            if (set.width() != panel::kBrushWidth || set.height() != panel::kBrushHeight) std::abort();
            const toolkit::Bitmap cell = panel::AtlasCell(brush);
            if (cell.width() != panel::kAtlasCell || cell.height() != panel::kAtlasCell) std::abort();
        } else if (what <= 5) {
            const toolkit::Bitmap picture = panel::ReadBrushPicture(path);
            if (picture.width() <= 0 || picture.height() <= 0) std::abort();
            const toolkit::Bitmap square = panel::WhiteSquareBrush(picture);
            const int side = std::max(picture.width(), picture.height()) * 142 / 100;
            if (square.width() != side || square.height() != side) std::abort();
        } else {
            toolkit::Bitmap frame = toolkit::Bitmap::fromImage(pictures::ReadPictureFile(path, "png"), true);
            frame.setPixelFormat(toolkit::PixelFormat::pf32bit);
            checkBrush(frame);
        }
    } catch (const panel::BrushFileError&) {
    } catch (const pictures::PictureError&) {
    }
    return 0;
}
