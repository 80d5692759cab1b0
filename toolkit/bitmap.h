// The pixel container every style and filter works on.
//
// Shared rules of the toolkit (stated once here, not repeated per function):
// - 24-bit rows are blue, green, red bytes (QImage::Format_BGR888); 32-bit rows are blue, green, red,
//   alpha (QImage::Format_ARGB32, little-endian byte order). Rows are reached by pointer (scanLine).
// - A bitmap given a new size is filled with its brush colour (white unless changed). Padded copies,
//   the unfilled corners of rotations and several styles rely on this.
// - Every channel value is clamped to 0..255 before it is stored.
// - Functions take the destination after the source, as the procedures they implement order them.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace toolkit {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

enum class PixelFormat { pf24bit, pf32bit };

enum class BrushStyle { Solid, Clear };
enum class PenStyle { Solid, Clear };
enum class FillMode { Alternate, Winding };

struct Pen {
    Rgb color = kBlack;
    int width = 1;
    PenStyle style = PenStyle::Solid;
};

struct Brush {
    Rgb color = kWhite;
    BrushStyle style = BrushStyle::Solid;
};

struct Font {
    QString family = QStringLiteral("DejaVu Sans");  // a Windows name stands for its Linux counterpart
    int size = 8;          // points at 96 dots per inch
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    Rgb color = kBlack;
    bool antialiased = true;  // false: every glyph pixel is either the font colour or untouched
    friend bool operator==(const Font&, const Font&) = default;
};

// What a drawing surface remembers between calls: pen, brush, font, pen position and fill rule.
struct CanvasState {
    Pen pen;
    Brush brush;
    Font font;
    int penX = 0, penY = 0;
    FillMode fillMode = FillMode::Alternate;
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, PixelFormat format = PixelFormat::pf24bit, Rgb fill = kWhite);
    // Takes a copy of an image, converted to 24 bits (or 32 bits when the image has alpha and
    // keepAlpha is set).
    static Bitmap fromImage(const QImage& image, bool keepAlpha = false);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    bool isEmpty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }
    PixelFormat pixelFormat() const { return format_; }
    int bytesPerPixel() const { return format_ == PixelFormat::pf24bit ? 3 : 4; }

    // Changes the pixel format, keeping the picture (alpha becomes 255 going to 32 bits).
    void setPixelFormat(PixelFormat format);
    // Gives the bitmap a new size, filled with the brush colour (alpha 255 in 32 bits).
    void setSize(int width, int height);
    void setWidth(int w) { setSize(w, height()); }
    void setHeight(int h) { setSize(width(), h); }

    Rgb brushColor() const { return state_.brush.color; }
    void setBrushColor(Rgb c) { state_.brush.color = c; }
    CanvasState& canvasState() { return state_; }
    const CanvasState& canvasState() const { return state_; }
    // Fills every pixel with one colour (alpha 255 in 32 bits).
    void fill(Rgb c);

    uint8_t* scanLine(int y) { return image_.scanLine(y); }
    const uint8_t* scanLine(int y) const { return image_.constScanLine(y); }
    qsizetype bytesPerLine() const { return image_.bytesPerLine(); }

    // Copies picture, size and format (not the canvas state), as assigning one bitmap to another does.
    void assign(const Bitmap& other) {
        image_ = other.image_;
        format_ = other.format_;
    }

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    // The picture as a QImage for display or saving (shares the data).
    QImage toImage() const { return image_; }

private:
    QImage image_;
    PixelFormat format_ = PixelFormat::pf24bit;
    CanvasState state_;
};

// The picture in 24 bits: `b` itself when it is 24-bit, otherwise a converted copy kept in `holder`.
inline const Bitmap& As24bit(const Bitmap& b, Bitmap& holder) {
    if (b.pixelFormat() == PixelFormat::pf24bit) return b;
    holder.assign(b);
    holder.setPixelFormat(PixelFormat::pf24bit);
    return holder;
}

// Pixel helpers for 24-bit rows.
inline Rgb pixel24(const uint8_t* row, int x) { return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}; }
inline void setPixel24(uint8_t* row, int x, Rgb c) {
    row[3 * x] = c.b;
    row[3 * x + 1] = c.g;
    row[3 * x + 2] = c.r;
}

}  // namespace toolkit
