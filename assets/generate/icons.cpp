// The pictures of the main window's command bars and of the window styles: the 32 x 32 icons of the
// icon bar with the greyed Undo and Redo twins, the 48 x 48 highlight, the reflections under the bar,
// the 16 x 16 menu pictures (a normal strip and a negative one for the dark Charcoal menus), and the
// parameter panel's style pictures (drop-down arrows, preview shadows, the Draw! outline).
//
// Every glyph is drawn as vector shapes in a 32-unit square, so one drawing serves both sizes.
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "assets/generate/core.h"
#include "assets/generate/pictures.h"
#include "assets/menu_pictures.h"

namespace assets::gen {

namespace {

// Names every picture this file can draw. drawGlyph gives each value its shapes, and several
// values share one branch: About and Help, the three zooms, and Update and Language. The two
// tables below list their glyphs by name, so the order of the values here plays no part.
enum class Glyph {
    Open, Save, Copy, Paste, Undo, Redo, Crop, Modify, Parameters, Text, Print, About, Help, Coffee,
    ZoomOut, ZoomFit, ZoomIn, Quit, Swap, Wallpaper, Resize, RotateRight, RotateLeft, Contrast, Invert,
    Batch, Script, Update, Language, WindowStyle, Credits, Interrupt
};

// The shared outline colour is near-black with alpha 230, so every outline lets a little of the
// bar behind it show through.
const QColor kInk(28, 30, 36, 230);

// Round caps and joins keep stroke ends from showing square corners. The width is in 32-unit glyph
// space, so the default 1.4 becomes 0.7 pixel in a 16-pixel menu picture.
QPen inkPen(double width = 1.4) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A thick stroke with a dark rim, readable on light and dark bars alike.
void rimmedStroke(QPainter& p, const QPainterPath& path, const QColor& colour, double width) {
    // The paths passed in are open, and any brush left from earlier drawing would fill them as
    // closed shapes.
    p.setBrush(Qt::NoBrush);
    // The rim pen is 2.2 units wider than the colour pen, so 1.1 units of ink show on each side.
    // The rim must be drawn first, because drawing it second would hide the colour.
    p.setPen(QPen(kInk, width + 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Draws a white page outlined in ink, with ruled lines when asked. For the Copy sheet at (4, 3,
// 15, 19), lines fall at y = 7, 10.5, 14 and 17.5, and stop because 21 is not below 22 - 2.
void sheet(QPainter& p, const QRectF& r, bool lines) {
    p.setPen(inkPen(1.2));
    p.setBrush(QColor(250, 250, 252));
    p.drawRect(r);
    // Callers that pass false want a plain page, for example one that peeks out of the folder or
    // sits in the printer.
    if (!lines) return;
    p.setPen(QPen(QColor(110, 130, 170), 1.2));
    for (double y = r.top() + 4; y < r.bottom() - 2; y += 3.5) p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// A curved arrow turning to the left (undo); mirrored it turns to the right.
void curvedArrow(QPainter& p, const QColor& colour) {
    // The shaft starts near the head at (9, 14), sweeps over the top and ends low at (17, 27).
    QPainterPath arc;
    arc.moveTo(9, 14);
    arc.cubicTo(14, 7, 27, 8, 27, 18);
    arc.cubicTo(27, 24, 22, 27, 17, 27);
    rimmedStroke(p, arc, colour, 4.0);
    QPainterPath head;
    head.moveTo(3, 13);
    head.lineTo(13, 5);
    head.lineTo(14, 19);
    head.closeSubpath();
    // The head is drawn after the shaft, so its outline covers the shaft's start.
    p.setPen(inkPen(1.3));
    p.setBrush(colour);
    p.drawPath(head);
}

// Draws a three-quarter circle of radius 10 around (16, 16). Qt measures angles counter-clockwise
// from three o'clock, so it starts at 120 degrees and sweeps 280 degrees clockwise to -160
// degrees.
void circularArrow(QPainter& p, const QColor& colour) {
    QPainterPath arc;
    arc.arcMoveTo(QRectF(6, 6, 20, 20), 120);
    arc.arcTo(QRectF(6, 6, 20, 20), 120, -280);
    rimmedStroke(p, arc, colour, 3.4);
    QPainterPath head;
    // The head sits on the arc's end point, about (6.6, 19.4). Its offsets are fixed and do not
    // turn with the arc, so changing the sweep also means moving the head by hand.
    const QPointF tip = arc.currentPosition();
    head.moveTo(tip + QPointF(-6, -2));
    head.lineTo(tip + QPointF(4, -4));
    head.lineTo(tip + QPointF(1, 6));
    head.closeSubpath();
    p.setPen(inkPen(1.2));
    p.setBrush(colour);
    p.drawPath(head);
}

// The handle is drawn before the lens, so the lens covers its inner end. Each part is drawn twice,
// wide and dark and then narrow and lighter, which gives it a dark rim.
void magnifier(QPainter& p) {
    p.setPen(QPen(QColor(60, 45, 35), 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 20.5), QPointF(28, 28));
    p.setPen(QPen(QColor(150, 110, 70), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 21), QPointF(27.5, 27.5));
    // The gradient's centre (10, 10) lies up and to the left of the lens centre (13, 13), so the
    // glass is brightest toward that corner.
    QRadialGradient glass(QPointF(10, 10), 12);
    glass.setColorAt(0, QColor(235, 245, 255, 235));
    glass.setColorAt(1, QColor(150, 195, 245, 215));
    p.setBrush(glass);
    p.setPen(QPen(kInk, 4.6));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    // The grey ring is 2 units narrower than the ink ring under it, which leaves 1 unit of ink on
    // each side.
    p.setPen(QPen(QColor(175, 180, 192), 2.6));
    p.drawEllipse(QPointF(13, 13), 9, 9);
}

// Builds a five-pointed star as 10 corners that alternate between the outer and inner radius.
void star(QPainter& p, QPointF c, double outer, double inner, const QColor& colour) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Corner 0 points straight up at -90 degrees, and each step turns 36 degrees. Odd corners
        // take the inner radius.
        const double a = -kPi / 2 + i * kPi / 5, r = i % 2 ? inner : outer;
        const QPointF pt(c.x() + r * Cos(a), c.y() + r * Sin(a));
        if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(inkPen(1.1));
    p.setBrush(colour);
    p.drawPath(path);
}

// Every coordinate here is a fraction of r, so one drawing fits the Modify, Wallpaper and Batch
// frames. For Modify's (5, 9, 19, 15) the sun sits at (19.25, 13.5) with radius 2.1.
void landscape(QPainter& p, const QRectF& r) {
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(90, 160, 235));
    sky.setColorAt(1, QColor(200, 225, 250));
    // The scene has no outline of its own, because each caller draws the frame around it.
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(r);
    p.setBrush(QColor(255, 215, 70));
    p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.3), r.height() * 0.14, r.height() * 0.14);
    QPainterPath hills;
    // The hill profile runs from the bottom-left corner across the ridge to the bottom-right
    // corner and closes, so the fill covers everything below the ridge.
    hills.moveTo(r.left(), r.bottom());
    hills.lineTo(r.left(), r.top() + r.height() * 0.7);
    hills.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.35);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.65);
    hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.5);
    hills.lineTo(r.right(), r.top() + r.height() * 0.75);
    hills.lineTo(r.right(), r.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(70, 150, 80));
    p.drawPath(hills);
}

// Expects a painter already scaled to a 32-unit square. Pen, brush and transform are changed and
// not restored, which holds up only because glyphImage ends its painter right after this call.
void drawGlyph(QPainter& p, Glyph g) {
    switch (g) {
        case Glyph::Open: {
            p.setPen(inkPen());
            p.setBrush(QColor(215, 150, 40));
            QPainterPath back;
            // The back of the folder has a tab from x 12 to 14. The sheet and then the front flap
            // are drawn over it, in that order.
            back.moveTo(3, 26);
            back.lineTo(3, 6);
            back.lineTo(12, 6);
            back.lineTo(14, 9);
            back.lineTo(26, 9);
            back.lineTo(26, 26);
            back.closeSubpath();
            p.drawPath(back);
            sheet(p, QRectF(7, 4, 15, 14), false);
            QPainterPath front;
            front.moveTo(7, 13);
            front.lineTo(31, 13);
            front.lineTo(26, 27);
            front.lineTo(2, 27);
            front.closeSubpath();
            // The gradient spans y 13 to 27, exactly the height of the front flap.
            QLinearGradient fill(0, 13, 0, 27);
            fill.setColorAt(0, QColor(255, 215, 100));
            fill.setColorAt(1, QColor(240, 175, 55));
            p.setPen(inkPen());
            p.setBrush(fill);
            p.drawPath(front);
            break;
        }
        case Glyph::Save: {
            p.setPen(inkPen());
            QLinearGradient body(0, 3, 0, 29);
            body.setColorAt(0, QColor(80, 135, 215));
            body.setColorAt(1, QColor(40, 85, 165));
            p.setBrush(body);
            // The disk outline cuts off its top-right corner between (24, 4) and (28, 8).
            QPainterPath disk;
            disk.moveTo(4, 4);
            disk.lineTo(24, 4);
            disk.lineTo(28, 8);
            disk.lineTo(28, 28);
            disk.lineTo(4, 28);
            disk.closeSubpath();
            p.drawPath(disk);
            p.setBrush(QColor(205, 210, 220));
            p.drawRect(QRectF(9, 4, 13, 8));
            p.setBrush(QColor(60, 90, 150));
            // The shutter's window has no pen, so it reads as a hole in the metal slide rather
            // than a separate part.
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(17, 5.5, 3, 5));
            p.setPen(inkPen(1.0));
            p.setBrush(QColor(248, 248, 250));
            p.drawRect(QRectF(8, 16, 16, 10));
            p.setPen(QPen(QColor(200, 80, 70), 1.2));
            p.drawLine(QPointF(10, 19), QPointF(22, 19));
            break;
        }
        case Glyph::Copy:
            sheet(p, QRectF(4, 3, 15, 19), true);
            // The second page is drawn last and covers the lower-right part of the first.
            sheet(p, QRectF(12, 10, 16, 19), true);
            break;
        case Glyph::Paste: {
            p.setPen(inkPen());
            p.setBrush(QColor(175, 120, 65));
            p.drawRoundedRect(QRectF(4, 5, 20, 24), 2.5, 2.5);
            p.setBrush(QColor(200, 205, 215));
            p.drawRoundedRect(QRectF(9.5, 2.5, 9, 5.5), 1.5, 1.5);
            sheet(p, QRectF(13, 11, 16, 19), true);
            break;
        }
        // The Undo arrow is green. Its greyed twin is made by DrawIcon, not here.
        case Glyph::Undo:
            curvedArrow(p, QColor(70, 185, 90));
            break;
        case Glyph::Redo:
            // Translating before scaling maps x to 32 - x, which keeps the mirrored drawing inside
            // the square. Scaling first would throw it to negative x.
            p.translate(32, 0);
            p.scale(-1, 1);
            curvedArrow(p, QColor(70, 185, 90));
            break;
        case Glyph::Crop: {
            QPainterPath a, b;
            a.moveTo(9, 2);
            a.lineTo(9, 23);
            a.lineTo(30, 23);
            b.moveTo(2, 9);
            b.lineTo(23, 9);
            b.lineTo(23, 30);
            rimmedStroke(p, a, QColor(240, 140, 40), 3.2);
            // The second L is drawn after the first, so it lies on top where the two cross.
            rimmedStroke(p, b, QColor(250, 190, 60), 3.2);
            break;
        }
        case Glyph::Modify: {
            p.setPen(inkPen());
            p.setBrush(QColor(245, 245, 245));
            p.drawRect(QRectF(2.5, 6.5, 24, 20));
            landscape(p, QRectF(5, 9, 19, 15));
            star(p, QPointF(25, 7), 6.5, 2.6, QColor(255, 230, 80));
            break;
        }
        case Glyph::Parameters: {
            QPainterPath palette;
            palette.addEllipse(QRectF(2, 5, 27, 22));
            QPainterPath hole;
            hole.addEllipse(QRectF(17, 17, 6, 5));
            p.setPen(inkPen());
            p.setBrush(QColor(220, 175, 115));
            // Subtracting the thumb hole lets the bar show through it instead of painting it a
            // colour.
            p.drawPath(palette.subtracted(hole));
            const QColor dots[] = {QColor(220, 50, 50), QColor(250, 200, 40), QColor(60, 170, 80), QColor(50, 110, 220)};
            const QPointF at[] = {QPointF(9, 12), QPointF(15, 9.5), QPointF(21.5, 11), QPointF(8, 19)};
            p.setPen(inkPen(0.8));
            for (int i = 0; i < 4; ++i) {
                p.setBrush(dots[i]);
                p.drawEllipse(at[i], 2.6, 2.6);
            }
            // The brush is a dark 4.2-unit line under a 2.4-unit brown one, which leaves a
            // 0.9-unit dark rim along it.
            p.setPen(QPen(kInk, 4.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15, 29), QPointF(29, 15));
            p.setPen(QPen(QColor(120, 80, 50), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15.5, 28.5), QPointF(28.5, 15.5));
            break;
        }
        case Glyph::Text: {
            // Traces the capital T as one closed outline, crossbar with slanted ends and stem with
            // a foot, so a single gradient fills it.
            QPainterPath t;
            t.moveTo(4, 4);
            t.lineTo(28, 4);
            t.lineTo(28, 11);
            t.lineTo(25, 11);
            t.lineTo(23.5, 8.5);
            t.lineTo(18.5, 8.5);
            t.lineTo(18.5, 25);
            t.lineTo(22, 26);
            t.lineTo(22, 29);
            t.lineTo(10, 29);
            t.lineTo(10, 26);
            t.lineTo(13.5, 25);
            t.lineTo(13.5, 8.5);
            t.lineTo(8.5, 8.5);
            t.lineTo(7, 11);
            t.lineTo(4, 11);
            t.closeSubpath();
            QLinearGradient fill(0, 4, 0, 29);
            fill.setColorAt(0, QColor(110, 165, 240));
            fill.setColorAt(1, QColor(45, 95, 190));
            p.setPen(inkPen(1.3));
            p.setBrush(fill);
            p.drawPath(t);
            break;
        }
        case Glyph::Print: {
            // The top sheet is drawn first, so the printer body hides its lower part. The printed
            // sheet is drawn last, so it lies over the body.
            sheet(p, QRectF(8, 2.5, 16, 11), false);
            p.setPen(inkPen());
            QLinearGradient body(0, 11, 0, 24);
            body.setColorAt(0, QColor(200, 204, 212));
            body.setColorAt(1, QColor(135, 140, 152));
            p.setBrush(body);
            p.drawRoundedRect(QRectF(2.5, 11, 27, 12), 2.5, 2.5);
            p.setBrush(QColor(90, 210, 90));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(25, 15), 1.4, 1.4);
            sheet(p, QRectF(8, 19, 16, 10.5), true);
            break;
        }
        case Glyph::About:
        case Glyph::Help: {
            QRadialGradient disc(QPointF(12, 10), 17);
            // About and Help share the disc and differ only in colour here and in the white mark
            // below.
            disc.setColorAt(0, g == Glyph::About ? QColor(100, 170, 250) : QColor(150, 120, 235));
            disc.setColorAt(1, g == Glyph::About ? QColor(30, 90, 200) : QColor(85, 55, 175));
            p.setPen(inkPen());
            p.setBrush(disc);
            p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            if (g == Glyph::About) {
                p.drawEllipse(QPointF(16, 9.5), 2.4, 2.4);
                p.drawRoundedRect(QRectF(13.8, 13.5, 4.4, 11), 1.5, 1.5);
            } else {
                // The question mark's hook is an open path. That is why the brush is cleared
                // before it is stroked.
                QPainterPath q;
                q.moveTo(11.5, 12.5);
                q.cubicTo(11.5, 6.5, 21, 6.5, 20.5, 12.5);
                q.cubicTo(20.2, 16, 16, 16, 16, 19.5);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(q);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(16, 24.5), 2.2, 2.2);
            }
            break;
        }
        case Glyph::Coffee: {
            // The steam is drawn first, so the cup drawn later covers its lower ends.
            p.setPen(QPen(QColor(200, 200, 210, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
            for (double x : {11.0, 16.0, 21.0}) {
                QPainterPath steam;
                steam.moveTo(x, 10);
                steam.cubicTo(x - 2.5, 7.5, x + 2.5, 5.5, x, 2.5);
                p.drawPath(steam);
            }
            p.setPen(inkPen());
            p.setBrush(QColor(235, 235, 240));
            p.drawEllipse(QRectF(2, 24.5, 28, 5.5));
            QPainterPath handle;
            handle.addEllipse(QRectF(21, 14, 8, 8));
            QPainterPath inner;
            inner.addEllipse(QRectF(23.2, 16.2, 3.6, 3.6));
            // Subtracting the inner circle makes the handle a ring, so the background shows
            // through its middle.
            p.drawPath(handle.subtracted(inner));
            QPainterPath cup;
            cup.moveTo(5, 12);
            cup.lineTo(25, 12);
            cup.cubicTo(25, 21, 22, 27, 15, 27);
            cup.cubicTo(8, 27, 5, 21, 5, 12);
            p.setBrush(QColor(250, 250, 252));
            p.drawPath(cup);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(120, 70, 35));
            p.drawEllipse(QRectF(6.5, 11, 17, 3.5));
            break;
        }
        case Glyph::ZoomOut:
        case Glyph::ZoomFit:
        case Glyph::ZoomIn:
            magnifier(p);
            // ZoomFit overrides this pen with a thinner one for its square. ZoomOut draws only the
            // bar, and ZoomIn adds the vertical stroke.
            p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            if (g == Glyph::ZoomFit) {
                p.setPen(QPen(kInk, 1.8));
                p.drawRect(QRectF(9.5, 9.5, 7, 7));
            } else {
                p.drawLine(QPointF(9, 13), QPointF(17, 13));
                if (g == Glyph::ZoomIn) p.drawLine(QPointF(13, 9), QPointF(13, 17));
            }
            break;
        case Glyph::Quit: {
            QPainterPath ring;
            // The ring runs from 120 to 420 degrees, leaving a 60-degree gap centred at the top.
            // The bar from y 3 to 15 passes through that gap.
            ring.arcMoveTo(QRectF(5, 6, 22, 22), 120);
            ring.arcTo(QRectF(5, 6, 22, 22), 120, 300);
            QPainterPath bar;
            bar.moveTo(16, 3);
            bar.lineTo(16, 15);
            rimmedStroke(p, ring, QColor(230, 70, 60), 3.4);
            rimmedStroke(p, bar, QColor(230, 70, 60), 3.4);
            break;
        }
        case Glyph::Swap: {
            // k = 0 draws the blue arrow pointing right at y 10, and k = 1 draws the orange arrow
            // pointing left at y 22.
            for (int k = 0; k < 2; ++k) {
                const double y = k == 0 ? 10 : 22;
                const QColor c = k == 0 ? QColor(70, 140, 230) : QColor(240, 150, 50);
                QPainterPath arrow;
                if (k == 0) {
                    arrow.moveTo(3, y - 2.5); arrow.lineTo(20, y - 2.5); arrow.lineTo(20, y - 7); arrow.lineTo(29, y);
                    arrow.lineTo(20, y + 7); arrow.lineTo(20, y + 2.5); arrow.lineTo(3, y + 2.5);
                } else {
                    arrow.moveTo(29, y - 2.5); arrow.lineTo(12, y - 2.5); arrow.lineTo(12, y - 7); arrow.lineTo(3, y);
                    arrow.lineTo(12, y + 7); arrow.lineTo(12, y + 2.5); arrow.lineTo(29, y + 2.5);
                }
                arrow.closeSubpath();
                p.setPen(inkPen(1.2));
                p.setBrush(c);
                p.drawPath(arrow);
            }
            break;
        }
        case Glyph::Wallpaper:
            p.setPen(inkPen());
            p.setBrush(QColor(60, 62, 70));
            p.drawRoundedRect(QRectF(2.5, 3.5, 27, 19), 2, 2);
            landscape(p, QRectF(5, 6, 22, 14));
            p.setPen(inkPen());
            p.setBrush(QColor(150, 155, 165));
            // The monitor's neck is drawn before its foot, so the foot's outline covers the neck's
            // lower edge.
            p.drawRect(QRectF(13, 22.5, 6, 4));
            p.drawRoundedRect(QRectF(8, 26.5, 16, 3), 1, 1);
            break;
        case Glyph::Resize: {
            // The dashed square marks the new size. The solid square drawn after it stands for the
            // old size in its lower-left corner.
            p.setPen(QPen(kInk, 1.4, Qt::DashLine));
            p.setBrush(QColor(255, 255, 255, 120));
            p.drawRect(QRectF(3, 3, 26, 26));
            p.setPen(inkPen());
            p.setBrush(QColor(250, 250, 252));
            p.drawRect(QRectF(3, 15, 14, 14));
            QPainterPath diag;
            diag.moveTo(12, 20);
            diag.lineTo(26, 6);
            rimmedStroke(p, diag, QColor(70, 140, 230), 2.6);
            QPainterPath head;
            head.moveTo(28, 4); head.lineTo(27, 13); head.lineTo(19, 5); head.closeSubpath();
            p.setPen(inkPen(1.0));
            p.setBrush(QColor(70, 140, 230));
            p.drawPath(head);
            break;
        }
        case Glyph::RotateRight:
            circularArrow(p, QColor(70, 140, 230));
            break;
        case Glyph::RotateLeft:
            p.translate(32, 0);
            p.scale(-1, 1);
            circularArrow(p, QColor(70, 140, 230));
            break;
        case Glyph::Contrast: {
            p.setPen(inkPen());
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(3, 3, 26, 26));
            p.setBrush(QColor(25, 25, 30));
            // drawPie takes angles in sixteenths of a degree. Starting at 90 and sweeping 180
            // counter-clockwise darkens the left half.
            p.drawPie(QRectF(3, 3, 26, 26), 90 * 16, 180 * 16);
            star(p, QPointF(25, 7), 5.5, 2.2, QColor(255, 230, 80));
            break;
        }
        case Glyph::Invert: {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3, 3, 26, 26));
            QPainterPath dark;
            dark.moveTo(29, 3); dark.lineTo(29, 29); dark.lineTo(3, 29); dark.closeSubpath();
            p.setBrush(QColor(25, 25, 30));
            p.drawPath(dark);
            // The outline is drawn last with no brush, so it frames both halves without covering
            // the dark triangle.
            p.setPen(inkPen());
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3, 3, 26, 26));
            break;
        }
        case Glyph::Batch:
            // The two blank pages are drawn back to front, and the picture page in front of them
            // holds a landscape.
            sheet(p, QRectF(12, 2.5, 16, 19), false);
            sheet(p, QRectF(8, 6.5, 16, 19), false);
            p.setPen(inkPen());
            p.setBrush(QColor(250, 250, 252));
            p.drawRect(QRectF(4, 10.5, 16, 19));
            landscape(p, QRectF(6, 13, 12, 14));
            break;
        case Glyph::Script: {
            sheet(p, QRectF(4, 2.5, 20, 27), true);
            QPainterPath play;
            // The play triangle reaches x 30, past the page's right edge at 24, so it stands out
            // from the page.
            play.moveTo(17, 16); play.lineTo(30, 23); play.lineTo(17, 30); play.closeSubpath();
            p.setPen(inkPen(1.2));
            p.setBrush(QColor(70, 185, 90));
            p.drawPath(play);
            break;
        }
        case Glyph::Update:
        case Glyph::Language: {
            QRadialGradient disc(QPointF(12, 10), 18);
            disc.setColorAt(0, g == Glyph::Update ? QColor(110, 210, 120) : QColor(110, 180, 250));
            disc.setColorAt(1, g == Glyph::Update ? QColor(35, 140, 60) : QColor(35, 95, 190));
            p.setPen(inkPen());
            p.setBrush(disc);
            p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
            // The globe is made of a meridian ellipse, the vertical and horizontal axes, and two
            // parallels at y 9.5 and 22.5, all without a brush.
            if (g == Glyph::Language) {
                p.setPen(QPen(QColor(235, 245, 255), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(10, 3.5, 12, 25));
                p.drawLine(QPointF(16, 3.5), QPointF(16, 28.5));
                p.drawLine(QPointF(3.5, 16), QPointF(28.5, 16));
                p.drawLine(QPointF(6, 9.5), QPointF(26, 9.5));
                p.drawLine(QPointF(6, 22.5), QPointF(26, 22.5));
            } else {
                QPainterPath arrow;
                arrow.moveTo(13, 7); arrow.lineTo(19, 7); arrow.lineTo(19, 15); arrow.lineTo(24, 15);
                arrow.lineTo(16, 25); arrow.lineTo(8, 15); arrow.lineTo(13, 15); arrow.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawPath(arrow);
            }
            break;
        }
        case Glyph::WindowStyle: {
            const QColor c[] = {QColor(52, 58, 66), QColor(0, 150, 110), QColor(30, 28, 36), QColor(240, 242, 245)};
            p.setPen(inkPen(1.2));
            for (int i = 0; i < 4; ++i) {
                p.setBrush(c[i]);
                // Places the four swatches in a 2 x 2 grid. i % 2 picks the column and i / 2 the
                // row, so the tiles start at 3 or 17 with a 2-unit gap.
                p.drawRoundedRect(QRectF(3 + (i % 2) * 14, 3 + (i / 2) * 14, 12, 12), 2, 2);
            }
            break;
        }
        case Glyph::Credits:
            star(p, QPointF(16, 17), 14, 6, QColor(250, 200, 50));
            break;
        case Glyph::Interrupt: {
            QPainterPath oct;
            for (int i = 0; i < 8; ++i) {
                // Starting at 22.5 degrees puts each corner between the axes, so flat edges face
                // up, down, left and right.
                const double a = kPi / 8 + i * kPi / 4;
                const QPointF pt(16 + 13.5 * Cos(a), 16 + 13.5 * Sin(a));
                if (i == 0) oct.moveTo(pt); else oct.lineTo(pt);
            }
            oct.closeSubpath();
            p.setPen(inkPen());
            p.setBrush(QColor(215, 45, 45));
            p.drawPath(oct);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 13.5, 16, 5));
            break;
        }
    }
}

// A QImage's pixels are not initialised, so the fill is needed for the corners the glyph leaves
// empty to be transparent.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Scaling by size / 32 fits the 32-unit drawing to any size, for example 0.5 for a 16-pixel
// picture. The result is converted from premultiplied to straight ARGB32 before the pixel loops
// below read it.
QImage glyphImage(Glyph g, int size) {
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    drawGlyph(p, g);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Greyed twin: grey, lighter and half transparent.
QImage greyed(const QImage& src) {
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            const int grey = (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100;
            const int light = 110 + grey * 90 / 255;
            row[x] = qRgba(light, light, light, qAlpha(c) * 45 / 100);
        }
    }
    return out;
}

// Negative for dark menus: the lightness of every pixel is turned over, its hue kept.
QImage negative(const QImage& src) {
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            // Fully transparent pixels are skipped, because inverting their lightness would only
            // change colour that is never seen.
            if (qAlpha(c) == 0) continue;
            QColor colour(c);
            int h = 0, s = 0, l = 0;
            colour.getHsl(&h, &s, &l);
            // Only HSL lightness is inverted, so white becomes black and kInk's lightness of 32
            // becomes 223, while hue and saturation stay.
            colour.setHsl(h, s, 255 - l);
            row[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(c));
        }
    }
    return out;
}

// Entry n - 1 is the icon that DrawIcon(n) draws, in the bar's order. Entries 1 to 14 are the left
// group and 15 to 17 the zooms of the right group.
const Glyph kIconGlyphs[17] = {Glyph::Open, Glyph::Save,  Glyph::Copy,   Glyph::Paste, Glyph::Undo,    Glyph::Redo,
                               Glyph::Crop, Glyph::Modify, Glyph::Parameters, Glyph::Text, Glyph::Print, Glyph::About,
                               Glyph::Help, Glyph::Coffee, Glyph::ZoomOut, Glyph::ZoomFit, Glyph::ZoomIn};

// Entry i is drawn at x = i * kMenuPictureSize in the menu strip. The brace list holds 28 glyphs.
const Glyph kMenuGlyphs[kMenuPictureCount] = {
    Glyph::Open,        Glyph::Save,      Glyph::Print,    Glyph::Quit,       Glyph::Undo,    Glyph::Redo,
    Glyph::Copy,        Glyph::Paste,     Glyph::Swap,     Glyph::Wallpaper,  Glyph::Modify,  Glyph::Resize,
    Glyph::RotateRight, Glyph::RotateLeft, Glyph::Contrast, Glyph::Invert,    Glyph::Parameters, Glyph::Text,
    Glyph::Batch,       Glyph::Script,    Glyph::Help,     Glyph::Update,     Glyph::Language, Glyph::WindowStyle,
    Glyph::Credits,     Glyph::About,     Glyph::Coffee,   Glyph::Interrupt};

// Icons 1 to 14 stand at these lefts in the bar; 15 to 17 are 38 apart from the right group's start.
const int kIconLefts[14] = {5, 43, 81, 119, 155, 193, 231, 269, 307, 345, 383, 421, 459, 497};

}  // namespace

// Indices outside 1..17 give a null image. Each call draws the icon anew, and DrawReflection calls
// it once for every icon it mirrors.
QImage DrawIcon(int index, bool greyedTwin) {
    if (index < 1 || index > 17) return {};
    const QImage icon = glyphImage(kIconGlyphs[index - 1], kIconSize);
    return greyedTwin ? greyed(icon) : icon;
}

QImage DrawIconHighlight() {
    QImage img = canvas(kHighlightSize, kHighlightSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kHighlightSize);
    fill.setColorAt(0, QColor(130, 180, 255, 95));
    fill.setColorAt(1, QColor(60, 110, 220, 70));
    p.setBrush(fill);
    p.setPen(QPen(QColor(140, 190, 255, 215), 1.5));
    // With a 1.5-pixel pen, the 1.5 inset keeps the whole border inside the image, from 0.75 to
    // the size minus 0.75.
    p.drawRoundedRect(QRectF(1.5, 1.5, kHighlightSize - 3, kHighlightSize - 3), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 45));
    // A faint white rounded band over about the upper half gives the highlight a sheen.
    p.drawRoundedRect(QRectF(4, 3.5, kHighlightSize - 8, kHighlightSize / 2 - 4), 5, 5);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage DrawReflection(int number) {
    // Odd numbers are the left group, even the right; the style (1..4) sets strength and tint.
    const int style = (number + 1) / 2;
    // Number 1 gives style 1 left, 2 gives style 1 right, 3 gives style 2 left, and so on up to 8,
    // which gives style 4 right.
    const bool left = number % 2 == 1;
    const int width = left ? kLeftReflectionWidth : kRightReflectionWidth;
    QImage img = canvas(width, kReflectionHeight);
    QPainter p(&img);
    // Where the right group's picture stands relative to icon15 differs by style; the icons inside
    // it are shifted back so that every style mirrors them at the same place.
    const int rightShift[5] = {0, 2, 0, -1, 0};
    // The left group mirrors icons 1 to 14 at kIconLefts. The right group mirrors icons 15 to 17,
    // 38 apart, at 2, 40 and 78 for style 1 and at 0, 38 and 76 for style 2.
    for (int k = 0; k < (left ? 14 : 3); ++k) {
        const int x = left ? kIconLefts[k] : rightShift[style] + 38 * k;
        // Flipped vertically, the icon's bottom rows come first, and the source rectangle keeps
        // only kReflectionHeight of them.
        const QImage mirrored = DrawIcon(left ? k + 1 : k + 15, false).mirrored(false, true);
        p.drawImage(QPoint(x, 0), mirrored, QRect(0, 0, kIconSize, kReflectionHeight));
    }
    p.end();
    // Index 0 of these tables is never read, because style starts at 1.
    const double strength[5] = {0, 0.30, 0.42, 0.22, 0.26};
    const int whiten[5] = {0, 0, 40, 0, 10};
    // The loop below scales alpha on its own and blends colour toward white, which is only correct
    // on straight, not premultiplied, channels.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        // Fade falls linearly from the style's strength at the top row toward zero at the bottom.
        // For style 2 at half height it is 0.21, so alpha 255 becomes 54.
        const double fade = strength[style] * (1.0 - double(y) / kReflectionHeight);
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            // Moves each channel whiten percent of the way to 255. With style 2's 40, a value of
            // 100 becomes 162.
            auto mix = [&](int v) { return v + (255 - v) * whiten[style] / 100; };
            int r = mix(qRed(c)), g = mix(qGreen(c)), b = mix(qBlue(c));
            if (style == 3) b = std::min(255, b + 30);  // the Obsidian glass is cool
            row[x] = qRgba(r, g, b, int(qAlpha(c) * fade + 0.5));
        }
    }
    return out;
}

QImage DrawMenuImageList(bool negativeSet) {
    QImage strip = canvas(kMenuPictureSize * kMenuPictureCount, kMenuPictureSize);
    QPainter p(&strip);
    // Each picture is drawn at its own size and converted before it is placed, so the negative set
    // changes only the pictures, never the strip's empty area.
    for (int i = 0; i < kMenuPictureCount; ++i) {
        QImage pic = glyphImage(kMenuGlyphs[i], kMenuPictureSize);
        if (negativeSet) pic = negative(pic);
        p.drawImage(i * kMenuPictureSize, 0, pic);
    }
    p.end();
    return strip.convertToFormat(QImage::Format_ARGB32);
}

QImage DrawPanelArrow(int kind) {
    // 3: light styles, 5: Charcoal, 9: Obsidian.
    QImage img = canvas(17, 19);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face = kind == 5 ? QColor(70, 78, 88) : kind == 9 ? QColor(38, 36, 46) : QColor(232, 234, 238);
    const QColor edge = kind == 3 ? QColor(150, 155, 165) : QColor(20, 20, 24);
    const QColor mark = kind == 5 ? QColor(215, 225, 235) : kind == 9 ? QColor(185, 160, 245) : QColor(40, 44, 52);
    p.setPen(QPen(edge, 1));
    p.setBrush(face);
    // The half-pixel offset puts the 1-pixel border on pixel centres, so it stays sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, 16, 18), 2.5, 2.5);
    QPainterPath tri;
    tri.moveTo(4.5, 7.5);
    tri.lineTo(12.5, 7.5);
    tri.lineTo(8.5, 12.5);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawPath(tri);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage DrawInnerShadow(int kind) {
    // 0 dark, 1 lighter, 2 lightest (black shades), 3 white glow: how strong and how wide.
    const double peak[4] = {0.60, 0.38, 0.22, 0.65};
    const double reach[4] = {14, 11, 8, 10};
    const int shade = kind == 3 ? 255 : 0;
    // Every pixel is written below, so this image needs no fill and no painter.
    QImage img(220, 220, QImage::Format_ARGB32);
    for (int y = 0; y < 220; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < 220; ++x) {
            // d is the distance from the pixel's centre to the nearest edge, from 0.5 at the
            // border up to 110 in the middle.
            const double d = std::min(std::min(x, 219 - x), std::min(y, 219 - y)) + 0.5;
            const double t = Clamp01(1.0 - d / reach[kind]);
            // Alpha falls off as t squared. For kind 0 a border pixel has t = 1 - 0.5 / 14, about
            // 0.964, which gives alpha 142. From d = 14 inward the alpha is 0.
            row[x] = qRgba(shade, shade, shade, int(255 * peak[kind] * t * t + 0.5));
        }
    }
    return img;
}

QImage DrawButtonOutline() {
    QImage img = canvas(122, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // A wide pale stroke is drawn under a crisp thin one on the same rectangle, which gives a soft
    // glow around the line. The 1.5 inset lets the 3-pixel pen end exactly at 0 and 122.
    p.setPen(QPen(QColor(0, 103, 192, 90), 3));
    p.drawRoundedRect(QRectF(1.5, 1.5, 119, 61), 6, 6);
    p.setPen(QPen(QColor(0, 103, 192), 1.2));
    p.drawRoundedRect(QRectF(1.5, 1.5, 119, 61), 6, 6);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace assets::gen
