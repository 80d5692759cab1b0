/*
 * Geometry of a rectangle turned about its centre, used three ways: filled on a bitmap, written as
 * an SVG polygon line, or filled from integer sizes with separate outline and fill. The
 * double-valued drawing and the SVG line both take their corners from AngledRectCorners, so they
 * hold the same rounded points.
 */
#include "styles/painting/angled_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/numbers.h"

namespace styles {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Point;
using toolkit::Rgb;
using toolkit::Round;

namespace {

constexpr double kPi = 3.141592653589793;

int roundInt(double v) { return int(Round(v)); }

}  // namespace

// r is half the diagonal and t the diagonal's angle, so each corner sits at angle t plus or minus
// the turn. For W 4, H 2 at the origin with no turn, r is about 2.236 and t about 0.464, giving
// (-2, -1), (2, -1), (2, 1) and (-2, 1).
std::array<Point, 4> AngledRectCorners(double X, double Y, double W, double H, double Angle) {
    const double e = Angle * kPi / 180;
    const double r = std::sqrt((W / 2) * (W / 2) + (H / 2) * (H / 2));
    const double t = std::atan(H / W);
    return {Point{roundInt(X - r * std::cos(t + e)), roundInt(Y - r * std::sin(t + e))},
            Point{roundInt(X + r * std::cos(t - e)), roundInt(Y - r * std::sin(t - e))},
            Point{roundInt(X + r * std::cos(t + e)), roundInt(Y + r * std::sin(t + e))},
            Point{roundInt(X - r * std::cos(t - e)), roundInt(Y + r * std::sin(t - e))}};
}

void DrawAngledRect(double X, double Y, double W, double H, double Angle, Bitmap& Target, Rgb Colour, int& Left,
                    int& Top, int& Right, int& Bottom) {
    const std::array<Point, 4> c = AngledRectCorners(X, Y, W, H, Angle);
    Canvas canvas(Target);
    canvas.pen().color = Colour;
    canvas.brush().color = Colour;
    canvas.polygon(std::vector<Point>(c.begin(), c.end()));

    const double e = Angle * kPi / 180;
    const double ce = std::fabs(std::cos(e)), se = std::fabs(std::sin(e));
    // The box half sizes come from the turned extents, halved by a shift after rounding: W 4, H 2
    // turned 90 degrees give hw = round(2) >> 1 = 1 and hh = round(4) >> 1 = 2.
    const int hw = roundInt(W * ce + H * se) >> 1;
    const int hh = roundInt(H * ce + W * se) >> 1;
    Left = roundInt(X) - hw;
    Right = roundInt(X) + hw;
    Top = roundInt(Y) - hh;
    Bottom = roundInt(Y) + hh;
}

QString AngledRectSVGLine(double X, double Y, double W, double H, double Angle, Rgb Colour, int opacitySlider) {
    const std::array<Point, 4> c = AngledRectCorners(X, Y, W, H, Angle);
    // Opacity is rounded to two decimals: slider 0 gives 1, 255 gives 0, and 128 gives 127 / 255 *
    // 100 = 49.8, rounded to 50, so 0.5.
    const double opacity = double(Round((255 - opacitySlider) / 255.0 * 100)) / 100;
    QString points;
    for (size_t i = 0; i < c.size(); ++i) {
        // Points are written as one flat list, x,y,x,y, for the four corners in order.
        if (i) points += QLatin1Char(',');
        points += QString::number(c[i].x) + QLatin1Char(',') + QString::number(c[i].y);
    }
    // QString::number formats in the C locale, so the separator is a full stop everywhere.
    return QStringLiteral("<polygon points=\"") + points + QStringLiteral("\" style=\"fill:rgb(") +
           QString::number(Colour.r) + QLatin1Char(',') + QString::number(Colour.g) + QLatin1Char(',') +
           QString::number(Colour.b) + QStringLiteral(")\" fill-opacity=\"") + QString::number(opacity, 'g', 15) +
           QStringLiteral("\" />");
}

void AddAngledRectSVG(toolkit::StyleContext& ctx, double X, double Y, double W, double H, double Angle, Rgb Colour) {
    ctx.main.SVGMemo.append(AngledRectSVGLine(X, Y, W, H, Angle, Colour, ctx.panel.position(toolkit::TrackBar3)));
}

void DrawAngledRectInt(int X, int Y, int W, int H, double Angle, Bitmap& Target, Rgb OutlineColour, Rgb FillColour,
                       int& Left, int& Top, int& Right, int& Bottom) {
    const double e = Angle * kPi / 180;
    const double ce = std::cos(e), se = std::sin(e);
    // Integer halving drops an odd pixel: W 5 gives hw 2, so the corners lie 4 apart.
    const int hw = W / 2, hh = H / 2;
    const int rel[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    std::vector<Point> pts;
    for (const auto& d : rel)
        pts.push_back(Point{roundInt(X + d[0] * ce - d[1] * se), roundInt(Y + d[1] * ce + d[0] * se)});
    Canvas canvas(Target);
    canvas.pen().color = OutlineColour;
    canvas.brush().color = FillColour;
    canvas.polygon(pts);
    // The box is the min and max of the four rounded corners, seeded from the first.
    Left = Right = pts[0].x;
    Top = Bottom = pts[0].y;
    for (const Point& p : pts) {
        Left = std::min(Left, p.x);
        Right = std::max(Right, p.x);
        Top = std::min(Top, p.y);
        Bottom = std::max(Bottom, p.y);
    }
}

}  // namespace styles
