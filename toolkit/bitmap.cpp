/*
 * Builds and fills the toolkit's pixel container on top of QImage, using Format_BGR888 for 24-bit
 * bitmaps and Format_ARGB32 for 32-bit ones. The constructor and setSize allocate a fresh image
 * and fill it with the brush colour. fill writes the rows on all threads through ParallelFor.
 * OwnPixels gives a bitmap its own copy of pixel data it shares, copying large pictures in
 * parallel. A zero size leaves a null QImage, which these methods treat as nothing to do.
 */
#include "toolkit/bitmap.h"

#include <QColorSpace>
#include <cstring>
#include <new>

#include "toolkit/large_pages.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

namespace toolkit {

namespace {
QImage::Format qtFormat(PixelFormat f) {
    return f == PixelFormat::pf24bit ? QImage::Format_BGR888 : QImage::Format_ARGB32;
}
}  // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format, Rgb fill) : format_(format) {
    setSize(width, height);
    // setSize has already filled with the brush colour, which is white for a new bitmap, so a
    // second pass runs only for another colour.
    if (!(fill == kWhite)) this->fill(fill);
}

Bitmap Bitmap::fromImage(const QImage& image, bool keepAlpha) {
    Bitmap b;
    if (keepAlpha && image.hasAlphaChannel()) {
        b.format_ = PixelFormat::pf32bit;
        b.image_ = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        b.format_ = PixelFormat::pf24bit;
        b.image_ = image.convertToFormat(QImage::Format_BGR888);
    }
    return b;
}

void Bitmap::setPixelFormat(PixelFormat format) {
    if (format == format_) return;
    format_ = format;
    // A null image has nothing to convert. Only the format tag changes, and the next setSize
    // allocates in it.
    if (!image_.isNull()) image_ = image_.convertToFormat(qtFormat(format));
}

void Bitmap::setSize(int width, int height) {
    // Negative sizes count as 0. Either side at 0 leaves a null image, whose width and height read
    // as 0.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width == 0 || height == 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, qtFormat(format_));
    // QImage reports a failed allocation as a null image, so it is raised here as std::bad_alloc.
    if (image_.isNull()) throw std::bad_alloc();
    // A large new picture's pages are all touched by the fill: large ones cost far fewer faults.
    PreferLargePagesWhenTouched(image_.bits(), size_t(image_.sizeInBytes()));
    fill(state_.brush.color);
}

void Bitmap::fill(Rgb c) {
    if (image_.isNull()) return;
    const int w = width(), h = height();
    // The rows are filled on all threads: a new picture's pages are first touched here, and the
    // system's work of handing them out is shared as well.
    const WritableRows rows(*this);
    const int grain = RowGrain(h, w);
    if (format_ == PixelFormat::pf24bit) {
        // A grey has equal blue, green and red bytes, so each row is one memset. For example,
        // (200, 200, 200) writes 200 into all 3w bytes.
        if (c.r == c.g && c.g == c.b) {
            ParallelFor(0, h, grain, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) std::memset(rows[y], c.r, size_t(w) * 3);
            });
            return;
        }
        // The first row is finished before ParallelFor starts, so every copy into rows 1 to h−1
        // reads a complete row.
        uint8_t* first = rows[0];
        for (int x = 0; x < w; ++x) setPixel24(first, x, c);
        ParallelFor(1, h, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(rows[y], first, size_t(w) * 3);
        });
    } else {
        // One 32-bit word per pixel holds alpha 255 in the top byte, then red, green and blue. For
        // example, (0, 0, 200) gives 0xFF0000C8.
        const uint32_t v = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
        ParallelFor(0, h, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(rows[y]);
                for (int x = 0; x < w; ++x) row[x] = v;
            }
        });
    }
}

// Makes b's image the sole holder of its pixels and does nothing for a null or already detached
// image. With keep set, images under 1 << 22 bytes (4 MiB) just detach. Otherwise a new image of
// the same format is allocated, its rows are copied in parallel only when keep is set, and its
// metadata is carried over.
void OwnPixels(Bitmap& b, bool keep) {
    QImage& image = b.image();
    if (image.isNull() || image.isDetached()) return;
    const int w = image.width(), h = image.height();
    if (keep && image.sizeInBytes() < (qsizetype(1) << 22)) {
        image.detach();  // small: the plain copy
        return;
    }
    QImage own(w, h, image.format());
    if (own.isNull()) throw std::bad_alloc();
    PreferLargePagesWhenTouched(own.bits(), size_t(own.sizeInBytes()));
    // A different row stride would misplace rows in the block copies below, so detach copies the
    // image instead.
    if (own.bytesPerLine() != image.bytesPerLine()) {  // rows laid out by someone else
        image.detach();
        return;
    }
    const qsizetype stride = image.bytesPerLine();
    const uchar* from = image.constBits();
    uchar* to = own.bits();
    if (keep)
        ParallelFor(0, h, RowGrain(h, w), [&](int y0, int y1) {
            // Both images share one stride, so rows y0 to y1 form one contiguous block of stride ×
            // (y1 − y0) bytes.
            std::memcpy(to + stride * y0, from + stride * y0, size_t(stride) * size_t(y1 - y0));
        });
    // Resolution, offset, pixel ratio, colour space, colour table and text keys are copied, so the
    // new image differs only in owning its data.
    own.setDotsPerMeterX(image.dotsPerMeterX());
    own.setDotsPerMeterY(image.dotsPerMeterY());
    own.setOffset(image.offset());
    own.setDevicePixelRatio(image.devicePixelRatio());
    if (image.colorSpace().isValid()) own.setColorSpace(image.colorSpace());
    if (image.colorCount() > 0) own.setColorTable(image.colorTable());
    for (const QString& key : image.textKeys()) own.setText(key, image.text(key));
    image = std::move(own);
}

}  // namespace toolkit
