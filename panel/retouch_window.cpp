/*
 * Builds the retouch brush's data and its tool window: a 200 x 200 grey brush shape, a preview of
 * it at the chosen size paled by the strength, and an ARGB cursor whose side follows view zoom and
 * brush size. RetouchSettings is the state shared with the main window. TrackBar1Change copies
 * both sliders into it, then rebuilds cursor and preview while the host shows cursor 3, and
 * switches back to cursor 2 afterwards. syncing_ keeps showModel's slider updates from running
 * that handler, and two off-screen buttons take keyboard focus away from the sliders.
 */
#include "panel/retouch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "panel/widgets.h"
#include "toolkit/canvas.h"
#include "toolkit/resample.h"

namespace panel {

using toolkit::Bitmap;

namespace {

constexpr int kClientWidth = 257, kClientHeight = 279;

// The brush preview inside its one-pixel frame.
class BrushPreview : public QWidget {
public:
    // Holds a reference to the settings' Image1 and paints whatever DrawBrushPreview last drew
    // there, so the settings must outlive the widget.
    BrushPreview(QWidget* parent, const Bitmap& picture) : QWidget(parent), picture_(picture) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(0, 0, width() - 1, height() - 1);
        // Drawn at (1, 1) inside the frame, so the 202-pixel widget leaves exactly 200 pixels for
        // the preview.
        if (!picture_.isEmpty()) p.drawImage(1, 1, picture_.toImage());
    }

private:
    const Bitmap& picture_;
};

// The icons beside the two sliders, in the window style's text colour: a small and a large disc
// (size), a disc fading out (strength).
class SliderIcon : public QWidget {
public:
    SliderIcon(QWidget* parent, bool strength) : QWidget(parent), strength_(strength) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor ink = palette().color(QPalette::WindowText);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (strength_) {
            QRadialGradient g(QPointF(12, 12), 10);
            g.setColorAt(0.0, ink);
            g.setColorAt(1.0, QColor(ink.red(), ink.green(), ink.blue(), 0));
            p.setBrush(g);
            p.drawEllipse(QPointF(12, 12), 10, 10);
        } else {
            p.setBrush(ink);
            p.drawEllipse(QPointF(6, 16), 3, 3);
            p.drawEllipse(QPointF(15, 10), 7, 7);
        }
    }

private:
    bool strength_;
};

}  // namespace

RetouchSettings::RetouchSettings() : Image4(MakeBrushShape()) { Image1.fill(toolkit::kWhite); }

Bitmap MakeBrushShape() {
    constexpr double kInner = 38.0, kOuter = 100.0;
    Bitmap b(kBrushShapeSide, kBrushShapeSide);
    const double c = kBrushShapeSide / 2.0;
    for (int y = 0; y < kBrushShapeSide; ++y) {
        uint8_t* row = b.scanLine(y);
        const double dy = y + 0.5 - c;
        for (int x = 0; x < kBrushShapeSide; ++x) {
            const double dx = x + 0.5 - c;
            // Pixel (169, 100) lies at r ≈ 69.5, so v = lround(255 x 31.5 / 62) = 130, a mid grey;
            // the corners, at r ≈ 141, stay white.
            const double r = std::sqrt(dx * dx + dy * dy);
            int v = 255;
            if (r <= kInner)
                v = 0;
            else if (r < kOuter)
                v = int(std::lround(255.0 * (r - kInner) / (kOuter - kInner)));
            const uint8_t g = uint8_t(std::clamp(v, 0, 255));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
        }
    }
    return b;
}

int RetouchCursorSide(int zoom, int size, bool doubled) {
    // The product is taken in 64 bits before the division. At zoom 100 and size 99, d = 9900 / 120
    // = 82, so the side is 83, or 166 with X 2. A small product clamps up to 16.
    const int d = std::clamp(int(int64_t(zoom) * size / 120), 16, 250);
    return doubled ? 2 * (d + 1) : d + 1;
}

QImage MakeRetouchCursor(int side) {
    // A zero or negative side gives a null image, the same value DestroyCursor leaves.
    if (side <= 0) return {};
    const int c = side / 2;
    auto draw = [&](Bitmap& b, toolkit::Rgb ground, toolkit::Rgb outer, toolkit::Rgb inside) {
        b.fill(ground);
        toolkit::Canvas canvas(b);
        canvas.brush().color = inside;
        canvas.brush().style = toolkit::BrushStyle::Solid;
        canvas.pen().width = 1;
        canvas.pen().color = outer;
        canvas.ellipse(toolkit::Rect{0, 0, side, side});
        canvas.pen().color = toolkit::kBlack;
        canvas.ellipse(toolkit::Rect{1, 1, side - 1, side - 1});
        canvas.moveTo(c, c - 3);
        canvas.lineTo(c, c + 4);
        canvas.moveTo(c - 3, c);
        canvas.lineTo(c + 4, c);
    };
    // The colour picture and the mask, as a cursor is made of them: where the mask is black the colour
    // shows; where it is white (and the colour black) the screen shows through.
    Bitmap colour(side, side), mask(side, side);
    draw(colour, toolkit::kBlack, toolkit::kWhite, toolkit::kBlack);
    // In the mask the ground and the disc inside the rings are white, so only the two rings and
    // the cross become opaque in the output.
    draw(mask, toolkit::kWhite, toolkit::kBlack, toolkit::kWhite);
    QImage out(side, side, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < side; ++y) {
        const uint8_t* m = mask.scanLine(y);
        const uint8_t* col = colour.scanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x)
            if (m[3 * x] == 0) dst[x] = qRgb(col[3 * x + 2], col[3 * x + 1], col[3 * x]);
    }
    return out;
}

int WheelBrushSize(int size, int delta) {
    // A turn away from the user shrinks the brush: size 7 with delta 120 gives max(5, 2) = 5.
    if (delta > 0) return std::max(kBrushSizeMin, size - 5);
    if (delta < 0) return std::min(kBrushSizeMax, size + 5);
    return size;
}

void CreateCursor(RetouchSettings& s, int zoom) {
    // Reads TrackBar1 and CheckBox1 from the settings, so both must be written there before this
    // runs.
    const int side = RetouchCursorSide(zoom, s.TrackBar1, s.CheckBox1);
    s.Cursor2 = MakeRetouchCursor(side);
    s.Cursor2HotSpot = QPoint(side / 2, side / 2);
}

void DestroyCursor(RetouchSettings& s) {
    s.Cursor2 = QImage();
    s.Cursor2HotSpot = QPoint();
}

void DrawBrushPreview(RetouchSettings& s) {
    // Clamping keeps the brush between 5 and 199 pixels, so it always fits the 200-pixel preview.
    const int P = std::clamp(s.TrackBar1, kBrushSizeMin, kBrushSizeMax);
    const int strength = std::clamp(s.TrackBar2, kStrengthMin, kStrengthMax);
    Bitmap shape;
    shape.assign(s.Image4);
    Bitmap brush(P, P);
    toolkit::BilinearResize(shape, brush);
    for (int y = 0; y < P; ++y) {
        uint8_t* row = brush.scanLine(y);
        // Every byte of the row is changed, all three channels. At strength 50 a black 0 becomes 0
        // + 50 x 255 / 100 = 127.
        for (int i = 0; i < 3 * P; ++i) row[i] = uint8_t(ApplyStrength(row[i], strength));
    }
    if (s.Image1.width() != kBrushShapeSide || s.Image1.height() != kBrushShapeSide)
        s.Image1 = Bitmap(kBrushShapeSide, kBrushShapeSide);
    s.Image1.fill(toolkit::kWhite);
    // Centred on (100, 100): a 99-pixel brush starts at 100 - 49 = 51.
    toolkit::Canvas(s.Image1).draw(100 - P / 2, 100 - P / 2, brush);
}

// ---------------------------------------------------------------------------------------------
// The window

RetouchForm::RetouchForm(QWidget* parent, toolkit::StyleContext& ctx, RetouchSettings& settings, RetouchHost& host)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ctx_(ctx),
      settings_(settings),
      host_(host) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Retouch brush"));
    // Closing hides the window rather than deleting it, so the same form can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kClientWidth, kClientHeight);

    image1_ = new BrushPreview(this, settings_.Image1);
    image1_->setGeometry(26, 7, 202, 202);  // Shape1 around Image1 at (27, 8)

    (new SliderIcon(this, false))->setGeometry(9, 220, 24, 24);  // Image2
    (new SliderIcon(this, true))->setGeometry(9, 246, 24, 24);   // Image3

    auto slider = [this](int y, int min, int max, int start) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setGeometry(39, y, 178, 20);
        s->setRange(min, max);
        s->setValue(start);
        s->setTickInterval(10);
        s->setTickPosition(QSlider::TicksBelow);
        s->setPageStep(10);
        s->setCursor(Qt::PointingHandCursor);
        s->installEventFilter(this);
        connect(s, &QSlider::valueChanged, this, [this] {
            // Both sliders run the same handler, which reads both values; syncing_ stops it while
            // showModel copies the settings in.
            if (!syncing_) TrackBar1Change();
        });
        return s;
    };
    trackBar1_ = slider(222, kBrushSizeMin, kBrushSizeMax, settings_.TrackBar1);
    trackBar2_ = slider(249, kStrengthMin, kStrengthMax, settings_.TrackBar2);

    checkBox1_ = new QCheckBox(QStringLiteral("X 2"), this);
    checkBox1_->setGeometry(216, 224, 41, 17);
    checkBox1_->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(128, 128, 128); }"));
    checkBox1_->setFocusPolicy(Qt::NoFocus);
    FitTextToWidth(checkBox1_);
    connect(checkBox1_, &QCheckBox::clicked, this, [this](bool on) {
        // The settings take the new state before the handler, since CreateCursor reads CheckBox1
        // from them.
        settings_.CheckBox1 = on;
        CheckBox1Click();
    });

    // Outside the client area: they hold the keyboard focus so that keys never move the sliders.
    button1_ = new QPushButton(QStringLiteral("Dummy"), this);
    button1_->setGeometry(0, kClientHeight + 40, 10, 10);
    button2_ = new QPushButton(this);
    button2_->setGeometry(20, kClientHeight + 40, 10, 10);

    // Runs only after every control exists, because showModel sets them.
    FormCreate();
}

void RetouchForm::FormCreate() {
    settings_.FirstRun = false;
    showModel();
}

void RetouchForm::showModel() {
    syncing_ = true;
    trackBar1_->setValue(settings_.TrackBar1);
    trackBar2_->setValue(settings_.TrackBar2);
    checkBox1_->setChecked(settings_.CheckBox1);
    syncing_ = false;
    image1_->update();
}

void RetouchForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
}

void RetouchForm::FormShow() {
    // The HD and SVG icons of the panel go whenever the window opens.
    ctx_.panel.setIconsVisible(false);
    // Every show after the first only hides the icons; placement, cursor and preview are done once
    // per form.
    if (settings_.FirstRun) return;
    const QRect main = host_.mainWindowFrame();
    move(main.left() + 25, main.top() + 140);
    TrackBar1Change();
    settings_.FirstRun = true;
    button1_->setFocus();
    raise();
}

void RetouchForm::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

void RetouchForm::FormClose() {
    ctx_.main.ManualBrushActive = false;
    ctx_.flags.AbortRequested = true;
    DestroyCursor(settings_);
    host_.setResultCursor(3);
    host_.showPanel();
}

void RetouchForm::wheelEvent(QWheelEvent* e) {
    FormMouseWheel(e->angleDelta().y());
    e->accept();
}

void RetouchForm::FormMouseWheel(int delta) {
    const int size = WheelBrushSize(trackBar1_->value(), delta);
    // setValue fires valueChanged, which runs TrackBar1Change; at either limit the size stays the
    // same and nothing runs.
    if (size != trackBar1_->value()) trackBar1_->setValue(size);  // its change handler runs
}

void RetouchForm::setBrushSize(int size) {
    trackBar1_->setValue(std::clamp(size, kBrushSizeMin, kBrushSizeMax));
}

void RetouchForm::TrackBar1Change() {
    settings_.TrackBar1 = trackBar1_->value();
    settings_.TrackBar2 = trackBar2_->value();
    DestroyCursor(settings_);
    // The result view shows cursor 3 while cursor 2 is destroyed and rebuilt, then cursor 2 again
    // with the new side.
    host_.setResultCursor(3);
    CreateCursor(settings_, host_.viewZoom());
    DrawBrushPreview(settings_);
    image1_->update();
    host_.setResultCursor(2);
}

void RetouchForm::CheckBox1Click() {
    // Focus passes through the slider straight on to button2_, away from the check box; the
    // preview is not redrawn, since doubling changes only the cursor.
    trackBar1_->setFocus();
    TrackBar1Enter();
    DestroyCursor(settings_);
    host_.setResultCursor(3);
    CreateCursor(settings_, host_.viewZoom());
    host_.setResultCursor(2);
}

void RetouchForm::TrackBar1Enter() { button2_->setFocus(); }
void RetouchForm::TrackBar2Enter() { button2_->setFocus(); }
void RetouchForm::TBMouseUp() { button1_->setFocus(); }

bool RetouchForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == trackBar1_ || watched == trackBar2_) {
        // A slider gaining focus hands it to button2_, and a mouse release on either slider hands
        // it to button1_.
        if (e->type() == QEvent::FocusIn) watched == trackBar1_ ? TrackBar1Enter() : TrackBar2Enter();
        if (e->type() == QEvent::MouseButtonRelease) TBMouseUp();
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace panel
