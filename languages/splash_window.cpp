#include "languages/splash_window.h"

#include <QPainter>

namespace languages {

namespace {

constexpr int kFrames = 24;

// A quiet placeholder picture until the splash pictures come with the assets.
QImage makeSplashPicture() {
    QImage img(327, 315, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 315);
    g.setColorAt(0, QColor(58, 58, 62));
    g.setColorAt(1, QColor(30, 30, 32));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(210, 210, 210));
    QFont f(QStringLiteral("DejaVu Serif"), 30, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(0, 120, 327, 60), Qt::AlignCenter, QStringLiteral("Artemor"));
    return img;
}

QImage makeOverlay() {
    QImage img(124, 124, QImage::Format_RGB32);
    img.fill(QColor(35, 35, 35));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 170, 110), 3));
    p.drawEllipse(QRect(20, 20, 84, 84));
    return img;
}

}  // namespace

SplashForm::SplashForm(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      Label1(new QLabel(QStringLiteral("Version 3.95 "), this)),
      Label2(new QLabel(QStringLiteral("0 %") + QString(22, QLatin1Char(' ')), this)),
      Image2(makeSplashPicture()),
      Image3(makeOverlay()) {
    setFixedSize(328, 324);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(35, 35, 35));
    setPalette(pal);
    setWindowOpacity(1.0 / 255.0);

    QFont f1(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
    Label1->setFont(f1);
    Label1->move(120, 236);
    Label1->adjustSize();
    Label1->hide();
    setLabel1Grey(42);

    QFont f2(QStringLiteral("DejaVu Sans"), 9);
    f2.setItalic(true);
    Label2->setFont(f2);
    Label2->setGeometry(80, 236, 56, 23);
    Label2->setStyleSheet(QStringLiteral("color: rgb(180,180,180); background: transparent;"));

    animation_.setInterval(140);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update(80, 290, 176, 22);
    });
}

void SplashForm::setLabel1Grey(int grey) {
    Label1->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1); background: transparent;").arg(grey));
}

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

void SplashForm::stopAnimation() {
    animating_ = false;
    animation_.stop();
    update();
}

void SplashForm::showEvent(QShowEvent*) { startAnimation(); }

void SplashForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(3, 8, Image2);
    if (animating_) {
        // A short row of dots running along the strip.
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 8; ++i) {
            const int k = (frame_ + kFrames - i * 3) % kFrames;
            p.setBrush(QColor(120 + 15 * (8 - i), 120 + 15 * (8 - i), 120 + 15 * (8 - i)));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(84 + k * 7.0, 301), 3.0, 3.0);
        }
    }
}

}  // namespace languages
