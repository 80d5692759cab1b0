#include "toolkit/bitmap.h"

#include <cstring>

namespace toolkit {

namespace {
QImage::Format qtFormat(PixelFormat f) {
    return f == PixelFormat::pf24bit ? QImage::Format_BGR888 : QImage::Format_ARGB32;
}
}  // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format, Rgb fill) : format_(format) {
    setSize(width, height);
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
    if (!image_.isNull()) image_ = image_.convertToFormat(qtFormat(format));
}

void Bitmap::setSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width == 0 || height == 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, qtFormat(format_));
    if (image_.isNull()) throw std::bad_alloc();
    fill(state_.brush.color);
}

void Bitmap::fill(Rgb c) {
    if (image_.isNull()) return;
    const int w = width(), h = height();
    if (format_ == PixelFormat::pf24bit) {
        if (c.r == c.g && c.g == c.b) {
            for (int y = 0; y < h; ++y) std::memset(scanLine(y), c.r, size_t(w) * 3);
            return;
        }
        uint8_t* first = scanLine(0);
        for (int x = 0; x < w; ++x) setPixel24(first, x, c);
        for (int y = 1; y < h; ++y) std::memcpy(scanLine(y), first, size_t(w) * 3);
    } else {
        const uint32_t v = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(scanLine(y));
            for (int x = 0; x < w; ++x) row[x] = v;
        }
    }
}

}  // namespace toolkit
