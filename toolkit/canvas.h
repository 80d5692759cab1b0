// A small, deterministic, aliased drawing layer over Bitmap for what the styles draw with a canvas.
//
// Rules every function follows:
// - Rectangles are (left, top, right, bottom) with the right column and bottom row excluded.
// - Everything is clipped to the destination (and, for copies, to the source); nothing is read or
//   written outside either bitmap.
// - A line excludes its end point. Polygons are filled by the pixel-centre rule (a pixel is inside when
//   its centre is), with the alternate or winding rule of the canvas state, then outlined by the pen.
// - Drawing a 32-bit bitmap with alpha blends it by its alpha.
// - Only text goes through QPainter (for its fonts); it is placed by its top-left corner.
#pragma once

#include <QFont>
#include <vector>

#include "toolkit/bitmap.h"

namespace toolkit {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class FloodFillStyle { Surface, Border };

// The pixels of the pen's line from (x0, y0) to (x1, y1), the end point left out (it belongs to the
// line that starts there), in drawing order: visit(x, y) for each.
template <class Visit>
void WalkLine(int x0, int y0, int x1, int y1, Visit&& visit) {
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (!(x0 == x1 && y0 == y1)) {
        visit(x0, y0);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

class Canvas {
public:
    explicit Canvas(Bitmap& target) : bmp_(target), st_(target.canvasState()) {}

    Pen& pen() { return st_.pen; }
    Brush& brush() { return st_.brush; }
    Font& font() { return st_.font; }
    void setFillMode(FillMode m) { st_.fillMode = m; }

    Rgb pixel(int x, int y) const;        // white outside the bitmap
    void setPixel(int x, int y, Rgb c);   // ignored outside the bitmap

    void fillRect(Rect r);                // brush colour; nothing with a clear brush
    void rectangle(Rect r);               // brush inside, pen outline on the rectangle's own pixels
    void moveTo(int x, int y);
    void lineTo(int x, int y);            // pen; end point excluded; the pen position moves there
    void polygon(const std::vector<Point>& points);
    void ellipse(Rect r);                 // inside the bounding rectangle; brush inside, pen outline
    // Surface: fills the 4-connected area of `color` around (x, y) with the brush colour.
    // Border: fills the 4-connected area around (x, y) bounded by `color`.
    // Both end on any picture, also when the brush colour equals the colour being replaced.
    void floodFill(int x, int y, Rgb color, FloodFillStyle style);

    void draw(int x, int y, const Bitmap& src);
    void stretchDraw(Rect dst, const Bitmap& src);              // nearest neighbour
    void copyRect(Rect dst, const Bitmap& src, Rect srcRect);   // nearest neighbour when sizes differ

    // The text in the canvas font with its top-left corner at (x, y) (Qt itself draws from the
    // baseline); a solid brush first fills the text's box.
    void textOut(int x, int y, const QString& text);
    int textWidth(const QString& text) const;
    int textHeight(const QString& text) const;

private:
    void plot(int x, int y, Rgb c);
    void penDot(int x, int y);
    void hspan(int y, int x0, int x1, Rgb c);  // x1 excluded
    void fillPolygonSpans(const std::vector<Point>& pts, Rgb c);

    Bitmap& bmp_;
    CanvasState& st_;
};

// The family used for a font name: the name itself when that family is installed, else the installed
// Linux family that stands for a Windows font of that name (Tahoma, Arial, Times New Roman, ...), else
// kDefaultFontFamily. Never an empty name.
inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";
QString ResolveFontFamily(const QString& family);
// The Qt font a canvas font draws with (its family resolved, its size in pixels at 96 dots per inch).
QFont QtFont(const Font& font);
// Text measures in a font, as a canvas in that font gives them.
int TextWidth(const Font& font, const QString& text);
int TextHeight(const Font& font);

// Draws text with 2 x 2 supersampling, in the bitmap's canvas font, with its top-left corner at (x, y):
// the area of the text's width + 10 by its height is enlarged twice, the text drawn on it aliased at
// twice the size from (-2, 0), and each 2 x 2 block averaged back. Nothing outside that area changes.
void WriteAntiAlias(Bitmap& canvas, int x, int y, const QString& text);

}  // namespace toolkit
