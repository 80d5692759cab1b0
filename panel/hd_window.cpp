/*
 * The dialog that re-renders the picture's strokes at a larger scale. The slider picks a
 * percentage from 100 to 1000, capped so neither side passes kHdMaxSide, and the labels show the
 * resulting width and height. OK runs RenderStrokesHD through a RenderTarget that puts progress in
 * the caption and closes the window. While the window is shown, the panel window is nearly
 * transparent, and done() restores it through FormClose once per showing. Every host callback is
 * checked for emptiness before it is called.
 */
#include "panel/hd_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <cmath>

#include "panel/english.h"
#include "platform/questions.h"
#include "styles/painting/painting4.h"
#include "toolkit/numbers.h"

namespace panel {

// Clamps first, then lowers the percent so the width stays within kHdMaxSide, then does the same
// for the height with the already lowered value, so the tighter side wins. The int64_t product
// avoids overflow. A side already above kHdMaxSide still gives 100, since the lowered value is
// clamped back into 100 .. 1000. A percent of 50 gives 100.
int CapHdPercent(int percent, int width, int height) {
    int p = std::clamp(percent, 100, 1000);
    if (width > 0 && int64_t(p) * width / 100 > kHdMaxSide)
        p = std::clamp(int(std::floor(double(kHdMaxSide) / width * 100)), 100, 1000);
    if (height > 0 && int64_t(p) * height / 100 > kHdMaxSide)
        p = std::clamp(int(std::floor(double(kHdMaxSide) / height * 100)), 100, 1000);
    return p;
}

namespace {

// The window's icon: a picture whose width and height the two labels beside it give.
QPixmap sizeIcon() {
    // Draws a 48 x 48 rounded blue rectangle with "HD" on a transparent ground.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.setBrush(QColor(40, 110, 190));
    p.drawRoundedRect(QRectF(4, 8, 40, 32), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRect(4, 8, 40, 32), Qt::AlignCenter, QStringLiteral("HD"));
    return pm;
}

// The window as the re-render drives it: progress in the caption, closed when the render ends.
class RenderTarget : public styles::HDRenderWindow {
public:
    // Holds a reference only, so it must not outlive the window; Button1Click keeps it on the
    // stack for the length of the render.
    explicit RenderTarget(HdWindow& w) : w_(w) {}
    void setCaption(const QString& text) override { w_.setWindowTitle(text); }
    // A close request from the render becomes an accept, and only while the window is shown.
    void close() override {
        if (w_.isVisible()) w_.done(QDialog::Accepted);
    }

private:
    HdWindow& w_;
};

}  // namespace

// A tool window with a title and no other frame buttons. The "20000" label texts are replaced on
// every show by TrackBar1Change.
HdWindow::HdWindow(QWidget* owner, toolkit::StyleContext& ctx, HdHost host)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx), host_(std::move(host)) {
    setObjectName(QStringLiteral("Form17"));
    setFixedSize(236, 127);
    setModal(true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QDialog#Form17 { background: rgb(35, 35, 35); }"
                                 "QDialog#Form17 QLabel { color: white; background: transparent; }"));

    image1_ = new QLabel(this);
    image1_->setGeometry(16, 14, 48, 48);
    image1_->setPixmap(sizeIcon());
    label3_ = new QLabel(QStringLiteral("20000"), this);
    label3_->setGeometry(70, 32, 50, 17);
    label2_ = new QLabel(QStringLiteral("20000"), this);
    label2_->setGeometry(26, 62, 60, 17);
    trackBar1_ = new QSlider(Qt::Horizontal, this);
    trackBar1_->setGeometry(0, 90, 177, 30);
    trackBar1_->setRange(100, 1000);
    trackBar1_->setSingleStep(10);
    trackBar1_->setPageStep(50);
    trackBar1_->setTickInterval(50);
    trackBar1_->setTickPosition(QSlider::TicksBelow);
    trackBar1_->setValue(200);
    trackBar1_->setCursor(Qt::PointingHandCursor);
    label1_ = new QLabel(QStringLiteral("200 %"), this);
    label1_->setGeometry(185, 94, 50, 17);
    button2_ = new QPushButton(QStringLiteral("Cancel"), this);
    button2_->setGeometry(123, 8, 102, 25);
    button2_->setAutoDefault(false);
    button1_ = new QPushButton(QStringLiteral("OK"), this);
    button1_->setGeometry(123, 39, 102, 42);
    button1_->setAutoDefault(false);

    connect(trackBar1_, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Key preview: the window sees every key before its controls.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

int HdWindow::position() const { return trackBar1_->value(); }
void HdWindow::setPosition(int percent) { trackBar1_->setValue(percent); }
QString HdWindow::label1() const { return label1_->text(); }
QString HdWindow::label2() const { return label2_->text(); }
QString HdWindow::label3() const { return label3_->text(); }

void HdWindow::setPanelBlend(int value) {
    // Opacity is value / 255, so 2 leaves the panel barely visible and 255 makes it opaque again.
    if (QWidget* panel = host_.panelWindow ? host_.panelWindow() : nullptr) panel->setWindowOpacity(value / 255.0);
}

void HdWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void HdWindow::FormShow() {
    // Re-arms done() so FormClose runs again for this showing.
    closed_ = false;
    setWindowTitle(QString());
    label1_->show();
    button1_->setText(host_.okCaption ? host_.okCaption() : QStringLiteral("OK"));
    button2_->setText(host_.cancelCaption ? host_.cancelCaption() : EnglishLine(137));
    trackBar1_->setEnabled(true);
    button1_->setEnabled(true);
    // Recomputes the cap and the labels for the current Image1 size, which may have changed since
    // the last showing.
    TrackBar1Change();
    setPanelBlend(2);  // the panel almost vanishes while this window is open
    trackBar1_->show();
}

void HdWindow::TrackBar1Change() {
    const int W = ctx_.main.Image1.width(), H = ctx_.main.Image1.height();
    const int capped = CapHdPercent(trackBar1_->value(), W, H);
    if (capped != trackBar1_->value()) {
        // Signals are blocked so that setting the capped value does not re-enter this method
        // through valueChanged; the earlier blocking state is put back afterwards.
        const bool blocked = trackBar1_->blockSignals(true);
        trackBar1_->setValue(capped);
        trackBar1_->blockSignals(blocked);
    }
    const int P = trackBar1_->value();
    label1_->setText(QString::number(P) + QLatin1Char('%'));
    // Example: at 250 % a 1200-pixel-wide image shows 3000.
    label2_->setText(QString::number(int64_t(P) * W / 100));
    label3_->setText(QString::number(int64_t(P) * H / 100));
}

// Called from eventFilter when the slider gains focus, so the slider never keeps it.
void HdWindow::TrackBar1Enter() { button1_->setFocus(); }

bool HdWindow::FormKeyDown(int key) {
    switch (key) {
        // Steps by 1 rather than the slider's single step of 10; the slider clamps the value to
        // its range, and valueChanged applies the size cap.
        case Qt::Key_Right: setPosition(position() + 1); return true;
        case Qt::Key_Left: setPosition(position() - 1); return true;
        case Qt::Key_Escape: Button2Click(); return true;
        default: return false;
    }
}

void HdWindow::keyPressEvent(QKeyEvent* e) {
    if (FormKeyDown(e->key()))
        e->accept();
    else
        QDialog::keyPressEvent(e);
}

bool HdWindow::eventFilter(QObject* watched, QEvent* e) {
    // A key FormKeyDown handles is consumed, so the focused control does not also act on it.
    if (e->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
    if (e->type() == QEvent::FocusIn && watched == trackBar1_) TrackBar1Enter();
    return QDialog::eventFilter(watched, e);
}

void HdWindow::Button1Click() {
    // Ignores a second click while a render is running.
    if (rendering_) return;
    if (host_.zoomTo100) host_.zoomTo100();
    trackBar1_->setEnabled(false);
    button1_->setEnabled(false);
    toolkit::MainState& m = ctx_.main;
    m.Busy = true;
    // The slider percent becomes a scale factor, e.g. 250 gives 2.5.
    const double zoom = position() / 100.0;
    RenderTarget target(*this);
    rendering_ = true;
    try {
        styles::RenderStrokesHD(ctx_, zoom, target);
    } catch (const std::exception& e) {
        // Nothing was replaced: the render refuses a size it cannot make before it starts, and
        // gives the result back when memory runs out.
        rendering_ = false;
        toolkit::ReportProgress(ctx_, 101, 100, 1, 1);
        m.Busy = false;
        // A RangeError gets a message with the size that was refused, rounded from the image size
        // times zoom; any other error shows its own text.
        const bool tooLarge = dynamic_cast<const toolkit::RangeError*>(&e) != nullptr;
        const QString text =
            tooLarge ? QStringLiteral("The re-rendered picture would be too large (%1 x %2 pixels).")
                           .arg(toolkit::Round(m.Image1.width() * zoom))
                           .arg(toolkit::Round(m.Image1.height() * zoom))
                     : QString::fromUtf8(e.what());
        // Closes before showing the message, so the panel's opacity is restored first.
        if (isVisible()) done(QDialog::Rejected);
        platform::ShowMessage(parentWidget(), text);
        return;
    }
    rendering_ = false;
    const QString name = host_.pictureName ? host_.pictureName() : QString();
    if (host_.setStatus)
        host_.setStatus(name + QStringLiteral("_HD - ") + QString::number(m.ResultWidth) + QLatin1Char('x') +
                        QString::number(m.ResultHeight));
    if (host_.saveResultToHistory) host_.saveResultToHistory();
    // The render's RenderTarget::close may already have closed the window; isVisible keeps done
    // from running twice.
    if (isVisible()) done(QDialog::Accepted);
}

void HdWindow::Button2Click() {
    // The abort flag is set even when no render is running.
    ctx_.flags.AbortRequested = true;
    if (isVisible()) done(QDialog::Rejected);
}

void HdWindow::closeEvent(QCloseEvent* e) {
    // Closing the window while it renders stops the render, as Cancel does.
    if (rendering_) ctx_.flags.AbortRequested = true;
    QDialog::closeEvent(e);
}

void HdWindow::done(int result) {
    // done can be reached from RenderTarget::close, the buttons and closeEvent; closed_ limits
    // FormClose to one call per showing.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void HdWindow::FormClose() {
    trackBar1_->show();
    setPanelBlend(255);
}

}  // namespace panel
