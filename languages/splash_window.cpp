/*
 * Builds the frameless, always-on-top splash window and paints it: the grey background, the splash
 * picture at (3, 8) and one frame of a strip animation below it, with a bold version label and an
 * italic percentage label that glows. Pictures come from the asset source by name, and any missing
 * one is replaced by a plain picture of the expected size. A 140 ms timer, started on each show,
 * advances the frame and repaints only the strip; stopAnimation halts it on the current frame.
 * blendImage3 paints into Image2 itself, so successive calls build on each other.
 */
#include "languages/splash_window.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QScreen>

#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace languages {

namespace {

// The strip's frames lie side by side, so a usable strip is at least 24 × 176 = 4224 pixels wide.
constexpr int kFrames = 24;
constexpr int kFrameWidth = 176, kFrameHeight = 22;

// A null image when there is no source or no asset of that name; otherwise a 32-bit copy that
// keeps alpha only where the asset has it.
QImage pictureOf(const toolkit::AssetSource* assets, const char* name) {
    if (!assets) return {};
    const toolkit::Bitmap* b = assets->find(name);
    return b ? b->image().convertToFormat(b->image().hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
             : QImage();
}

// Transparent when alpha is asked for, else the window's grey (35, 35, 35), so a missing picture
// blends into the background.
QImage plain(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(alpha ? QColor(0, 0, 0, 0) : QColor(35, 35, 35));
    return img;
}

}  // namespace

int GetWindowsVersionCode(const std::optional<platform::OsVersionInfo>& version) {
    if (!version) return 0;
    const platform::OsVersionInfo& v = *version;
    // For platformId 1 only major 4 is recognised; 4.10 with servicePack " A" gives 3, while an
    // empty or one-character servicePack gives 2, the size test guarding index 1.
    if (v.platformId == 1) {
        if (v.major == 4 && v.minor == 0) return 1;
        if (v.major == 4 && v.minor == 10) return v.servicePack.size() > 1 && v.servicePack[1] == QLatin1Char('A') ? 3 : 2;
        if (v.major == 4 && v.minor == 90) return 5;
        return 0;
    }
    // For platformId 2, a major 5 with minor 2 or above passes none of the tests and reaches the
    // final return 0.
    if (v.platformId == 2) {
        if (v.major <= 4) return 4;
        if (v.major == 5 && v.minor == 0) return 6;
        if (v.major == 5 && v.minor == 1) return 7;
        if (v.major >= 6) return 8;
    }
    return 0;
}

bool SplashCastsShadow(int versionCode) { return versionCode == 7 || versionCode == 8; }

SplashForm::SplashForm(const toolkit::AssetSource* assets, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      Label1(new QLabel(QStringLiteral("Version 3.95 "), this)),
      Label2(new QLabel(QStringLiteral("0 %") + QString(22, QLatin1Char(' ')), this)),
      Image2(pictureOf(assets, "SplashForm.Image2")),
      Image3(pictureOf(assets, "SplashForm.Image3")),
      Image4(pictureOf(assets, "SplashForm.Image4")),
      busy_(pictureOf(assets, "SplashForm.Image1")) {
    if (Image2.isNull()) Image2 = plain(327, 315, false);
    if (Image3.isNull()) Image3 = plain(124, 124, false);
    if (Image4.isNull()) Image4 = plain(380, 105, true);
    // The window manager draws the shadow where the system version calls for one.
    if (!SplashCastsShadow(GetWindowsVersionCode(platform::OsVersion())))
        setWindowFlag(Qt::NoDropShadowWindowHint, true);
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(328, 324);
    setAttribute(Qt::WA_StyledBackground, true);
    // The plain look, whatever window style is active.
    setStyleSheet(QStringLiteral("QWidget#SplashForm { background: rgb(35, 35, 35); }"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(35, 35, 35));
    setPalette(pal);
    // Starts at the lowest non-zero step of a 0..255 opacity scale; centring uses rect(), so it
    // needs the fixed size set above.
    setWindowOpacity(1.0 / 255.0);
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());

    QFont f1(toolkit::ResolveFontFamily(QStringLiteral("Segoe UI")), 9, QFont::Bold);
    Label1->setFont(f1);
    Label1->move(120, 236);
    Label1->adjustSize();
    Label1->hide();
    setLabel1Grey(42);

    QFont f2(toolkit::ResolveFontFamily(QStringLiteral("Segoe UI")), 9);
    f2.setItalic(true);
    Label2->setFont(f2);
    Label2->setGeometry(80, 236, 56, 23);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setStyleSheet(QStringLiteral("color: rgb(180,180,180); background: transparent;"));
    // A soft glow of 10 pixels around the percentage.
    auto* glow = new QGraphicsDropShadowEffect(Label2);
    glow->setOffset(0, 0);
    glow->setBlurRadius(10);
    glow->setColor(QColor(180, 180, 180, 90));
    Label2->setGraphicsEffect(glow);

    animation_.setInterval(140);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        // Frame 23 wraps to 0; the update rectangle is exactly where paintEvent draws the strip.
        frame_ = (frame_ + 1) % kFrames;
        update(80, 290, kFrameWidth, kFrameHeight);
    });
}

void SplashForm::setLabel1Grey(int grey) {
    Label1->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1); background: transparent;").arg(grey));
}

// Opacity 128 becomes 128 / 255 ≈ 0.50; Image2 keeps the result, and the whole window is
// repainted.
void SplashForm::blendImage3(int x, int y, int opacity) {
    QPainter p(&Image2);
    p.setOpacity(opacity / 255.0);
    p.drawImage(x, y, Image3);
    p.end();
    update();
}

void SplashForm::startAnimation() {
    animating_ = true;
    animation_.start();
}

// frame_ is left as it is, so the repaint shows the frame the timer stopped on.
void SplashForm::stopAnimation() {
    animating_ = false;
    animation_.stop();
    update();
}

// Each show restarts the timer, even after stopAnimation.
void SplashForm::showEvent(QShowEvent*) { startAnimation(); }

void SplashForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(35, 35, 35));
    // A strip narrower than 4224 pixels is never drawn; otherwise frame 5, for example, is read
    // from x = 5 × 176 = 880.
    p.drawImage(3, 8, Image2);
    // The animation stays on its last frame once stopped, as an animated picture does.
    if (busy_.width() >= kFrameWidth * kFrames)
        p.drawImage(80, 290, busy_, frame_ * kFrameWidth, 0, kFrameWidth, kFrameHeight);
}

}  // namespace languages
