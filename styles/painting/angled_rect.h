// Rotated rectangles: the flat strokes "Painting 4" judges, and the SVG polygon line of each stroke.
//
// All three operations share one geometry and one corner order (top-left before rotation, then
// top-right, bottom-right, bottom-left, clockwise on screen), so the exported file shows exactly the
// rectangles the painter measured. A positive angle turns clockwise on screen (y grows downward).
#pragma once

#include <QString>
#include <array>

#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// The four corners of a W x H rectangle centred on (X, Y) and turned by Angle degrees, each
// coordinate rounded half to even. W must not be 0.
std::array<toolkit::Point, 4> AngledRectCorners(double X, double Y, double W, double H, double Angle);

// Fills the rectangle on Target in Colour (pen and brush colour both become Colour) and returns a
// bounding box computed from the extents, which may differ by a pixel from the drawn polygon.
void DrawAngledRect(double X, double Y, double W, double H, double Angle, toolkit::Bitmap& Target,
                    toolkit::Rgb Colour, int& Left, int& Top, int& Right, int& Bottom);

// The SVG polygon line of one rectangle with the given fill and opacity slider position (0 opaque,
// 255 invisible). Numbers are written with a full stop whatever the user's locale.
QString AngledRectSVGLine(double X, double Y, double W, double H, double Angle, toolkit::Rgb Colour, int opacitySlider);

// Appends the SVG polygon line of the rectangle to the main window's SVGMemo; the opacity comes from
// the panel's TrackBar3 at the time of the call.
void AddAngledRectSVG(toolkit::StyleContext& ctx, double X, double Y, double W, double H, double Angle,
                      toolkit::Rgb Colour);

// Integer variant with separate outline and fill colours; returns the exact extent of the corners.
void DrawAngledRectInt(int X, int Y, int W, int H, double Angle, toolkit::Bitmap& Target, toolkit::Rgb OutlineColour,
                       toolkit::Rgb FillColour, int& Left, int& Top, int& Right, int& Bottom);

}  // namespace styles
