/*
 * Implements the panel's small widgets, each of which turns Qt mouse, key or paint events into
 * signals or drawing and leaves the reaction to whoever connects to it. ThumbnailPopup drives its
 * window opacity from a PopupFade and keeps a QTimer's interval in step with the fade's.
 * FitTextToWidth shrinks a control's font in 5 % steps from the font FullFont saved, and for push
 * buttons and menu bars can narrow their padding through the style sheet. It stores its texts and
 * the control's own sheet in dynamic properties, so a shared event filter can redo the fit after a
 * style change or a width change, while a file-wide flag keeps that filter from reacting to the
 * fit's own changes.
 */
#include "panel/widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionFrame>
#include <algorithm>

namespace panel {

// Only the left button emits clicked, but every press still goes on to QLabel's own handler.
void ClickLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

void ClickLabel::enterEvent(QEnterEvent* e) {
    emit entered();
    QLabel::enterEvent(e);
}

void ClickLabel::leaveEvent(QEvent* e) {
    emit left();
    QLabel::leaveEvent(e);
}

// Opaque painting lets Qt skip clearing the background, because paintEvent fills every pixel
// itself.
PictureView::PictureView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The picture is drawn unscaled at the top left, and any area past its right or bottom edge
    // stays white.
    p.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) p.drawImage(0, 0, picture_);
}

// Positions are rounded to whole pixels, and these three handlers do not pass the event on to
// QWidget.
void PictureView::mousePressEvent(QMouseEvent* e) { emit pressed(e->position().toPoint(), e->button()); }
void PictureView::mouseMoveEvent(QMouseEvent* e) { emit moved(e->position().toPoint()); }
void PictureView::mouseReleaseEvent(QMouseEvent* e) { emit released(e->position().toPoint(), e->button()); }
void PictureView::enterEvent(QEnterEvent* e) {
    emit entered();
    QWidget::enterEvent(e);
}

OwnerDrawnList::OwnerDrawnList(int rowHeight, QWidget* parent) : QWidget(parent), rowHeight_(rowHeight) {
    // Mouse tracking makes mouseMoveEvent fire with no button held, so hovered follows the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Returns -1 above the list, past its last row, with no rowCount set, or with a row height of 0 or
// less. With a height of 20 and 3 rows, y 45 gives row 2 and y 60 gives -1.
int OwnerDrawnList::rowAt(int y) const {
    const int n = rowCount ? rowCount() : 0;
    if (y < 0 || rowHeight_ <= 0) return -1;
    const int row = y / rowHeight_;
    return row < n ? row : -1;
}

void OwnerDrawnList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const int n = rowCount ? rowCount() : 0;
    for (int r = 0; r < n && drawRow; ++r) drawRow(p, r, rowRect(r));
}

void OwnerDrawnList::mouseMoveEvent(QMouseEvent* e) {
    const int row = rowAt(int(e->position().y()));
    if (row >= 0) emit hovered(row);
}

void OwnerDrawnList::mousePressEvent(QMouseEvent* e) {
    const int row = rowAt(int(e->position().y()));
    if (row >= 0 && e->button() == Qt::LeftButton) emit clicked(row);
}

void OwnerDrawnList::leaveEvent(QEvent*) { emit left(); }

void ClientArea::mouseMoveEvent(QMouseEvent* e) {
    emit backgroundMouseMove();
    QWidget::mouseMoveEvent(e);
}

void ReleaseButton::mouseReleaseEvent(QMouseEvent* e) {
    // The button is read before the base handler runs and the signal is sent after it, so the tool
    // button's own release handling comes first.
    const Qt::MouseButton b = e->button();
    QToolButton::mouseReleaseEvent(e);
    emit released(b);
}

void ReleaseButton::mouseMoveEvent(QMouseEvent* e) {
    emit hovered();
    QToolButton::mouseMoveEvent(e);
}

ThumbnailPopup::ThumbnailPopup(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(201, 201);
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
    applyFade();
}

// A blend of 0 to 255 becomes the opacity; 225 gives about 0.88. The timer is started only when it
// is stopped or its interval differs, so after a show it waits 750 ms, is restarted once at 30 ms,
// and then ticks undisturbed until the fade stops it.
void ThumbnailPopup::applyFade() {
    setWindowOpacity(fade_.blend / 255.0);
    if (!fade_.running)
        timer1_.stop();
    else if (!timer1_.isActive() || timer1_.interval() != fade_.interval)
        timer1_.start(fade_.interval);
}

void ThumbnailPopup::Timer1Timer() {
    fade_.Timer1Timer();
    applyFade();
}

void ThumbnailPopup::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    fade_.FormShow();
    applyFade();
}

void ThumbnailPopup::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    fade_.FormHide();
    applyFade();
    // Activation goes back to the owner window, but only if that window is visible.
    focusOwner();
}

void ThumbnailPopup::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    focusOwner();
}

void ThumbnailPopup::focusOwner() {
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) owner->activateWindow();
}

void ThumbnailPopup::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && parentWidget()) {
        // A fresh event with the same key and modifiers goes to the parent. Other keys, and all
        // keys when there is no parent, get QWidget's default handling.
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers());
        QCoreApplication::sendEvent(parentWidget(), &copy);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ThumbnailPopup::setThumbnail(const QImage& image) {
    image_ = image;
    update();
}

void ThumbnailPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The image is scaled to 195 x 195 at (3, 3). The 3-pixel pen, centred on 1.5 to 199.5, covers
    // the outer 3 pixels on every side.
    p.fillRect(rect(), Qt::black);
    if (!image_.isNull()) p.drawImage(QRect(3, 3, 195, 195), image_);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 198, 198));
}

// Skin 1 has its own dark pair for both states. A selected row in a skin outside 2..4 gets the
// unselected colours.
RowColours ListRowColours(int skin, bool selected) {
    if (skin == 1)
        return selected ? RowColours{QColor(95, 95, 95), Qt::white} : RowColours{QColor(35, 35, 35), QColor(192, 192, 192)};
    if (!selected) return {QColor(255, 250, 255), Qt::black};
    switch (skin) {
        case 2: return {QColor(159, 246, 123), Qt::black};
        case 3: return {QColor(255, 233, 150), Qt::black};
        case 4: return {QColor(170, 204, 255), Qt::black};
        default: return {QColor(255, 250, 255), Qt::black};
    }
}

namespace {

// The width the control needs for a text in its current font.
int neededWidth(QWidget* control, const QString& text) {
    const QFontMetrics fm(control->font());
    // For a line edit, the widget's width minus its text area (after the style's contents rect and
    // the text margins) is the overhead, which is added to the text's advance plus 2 pixels per
    // side.
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        // The box's frame, its style's blanks, its text margins and its own margin of 2 each side.
        QStyleOptionFrame o;
        o.initFrom(e);
        o.rect = e->rect();
        o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
        o.midLineWidth = 0;
        o.state |= QStyle::State_Sunken;
        const QRect room =
            e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e).marginsRemoved(e->textMargins());
        return fm.horizontalAdvance(text) + e->width() - room.width() + 2 * 2;
    }
    // A label's or button's size hint follows its text: measure with this text in place.
    auto withText = [&](auto* c) {
        // The text is swapped with signals blocked and the shown text is put back, so measuring
        // leaves the control as it was.
        const QString shown = c->text();
        if (shown == text) return c->sizeHint().width();
        const bool blocked = c->blockSignals(true);
        c->setText(text);
        const int w = c->sizeHint().width();
        c->setText(shown);
        c->blockSignals(blocked);
        return w;
    };
    if (auto* label = qobject_cast<QLabel*>(control)) return withText(label);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return withText(button);
    // Other widgets are measured by their text alone, with no margins.
    return fm.horizontalAdvance(text);
}

QString textOf(QWidget* control) {
    if (auto* e = qobject_cast<QLineEdit*>(control)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
    return {};
}

}  // namespace

QFont FullFont(QWidget* control) {
    const char* const kFull = "artemorFullFont";
    // The first call stores the font in a property and later calls return that stored font, so
    // shrinking never lowers the size that later fits start from.
    if (!control->property(kFull).isValid()) control->setProperty(kFull, control->font());
    return control->property(kFull).value<QFont>();
}

namespace {

const char* const kFitTexts = "artemorFitTexts";
const char* const kOwnSheet = "artemorOwnSheet";
bool gFitting = false;  // our own font and sheet changes are not a new style to fit to

// A style or style sheet applied to the application repolishes every control and gives it back
// the font it had when the sheet first polished it: a fitted font is lost then. The fit is made
// again, with the same texts, whenever a control's style changes, and when a layout gives it
// another size.
class Refitter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Events caused by a fit in progress are ignored, or each setFont or setStyleSheet inside
        // a fit would start another fit.
        if (gFitting) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control) return false;
        bool again = e->type() == QEvent::StyleChange;
        if (e->type() == QEvent::Resize) {
            const auto* r = static_cast<QResizeEvent*>(e);
            // A change in height alone triggers a refit only for a menu bar, whose fit also checks
            // height.
            again = r->oldSize().width() != r->size().width() ||
                    (qobject_cast<QMenuBar*>(control) && r->oldSize().height() != r->size().height());
        }
        if (again) FitTextToWidth(control, control->property(kFitTexts).toStringList());
        return false;
    }
};

Refitter* refitter() {
    // One filter serves every fitted control. It is created on first use and owned by the
    // application object, which must exist by then.
    static Refitter* r = new Refitter(QCoreApplication::instance());
    return r;
}

// Shrinks the font in steps of 5 % of `full` until the texts fit, down to `lowest` of it.
void shrink(QWidget* control, QFont f, qreal lowest, const std::function<bool()>& fits) {
    // A font sized in pixels has a pointSizeF of -1, so the size is scaled in whichever unit the
    // font uses.
    const bool points = f.pointSizeF() > 0;
    const qreal full = points ? f.pointSizeF() : f.pixelSize();
    control->setFont(f);
    // The full font is tried first, and each step takes off 5 % of the full size: lowest 0.7
    // allows steps 1..6 and lowest 0.6 allows steps 1..8. The 1e-9 keeps step 6 when 1 - 0.05 * 6
    // rounds just below 0.7. For example, 12 pt goes 11.4, 10.8 and on down to 8.4. The loop can
    // end on a font that still does not fit.
    for (int step = 1; !fits() && 1.0 - 0.05 * step >= lowest - 1e-9; ++step) {
        const qreal size = full * (1.0 - 0.05 * step);
        // Pixel sizes are truncated and kept at 1 or more.
        if (points)
            f.setPointSizeF(size);
        else
            f.setPixelSize(std::max(1, int(size)));
        control->setFont(f);
    }
}

// The blanks a control keeps beside its texts, narrowed for a text that a smaller font alone
// does not fit.
QString narrowBlanks(QWidget* control) {
    if (qobject_cast<QPushButton*>(control)) return QStringLiteral("QPushButton { padding-left: 2px; padding-right: 2px; }");
    if (qobject_cast<QMenuBar*>(control)) return QStringLiteral("QMenuBar::item { padding-left: 4px; padding-right: 4px; }");
    return {};
}

}  // namespace

void FitTextToWidth(QWidget* control, const QStringList& texts) {
    if (!control) return;
    // outer is true only for the call that raised the flag, so a nested call does not lower it
    // early.
    const bool outer = !gFitting;
    gFitting = true;
    control->setProperty(kFitTexts, texts);
    // The property marks a control that has been fitted before, so its own sheet is recorded and
    // the filter installed only once.
    if (!control->property(kOwnSheet).isValid()) {
        control->setProperty(kOwnSheet, control->styleSheet());
        control->installEventFilter(refitter());
    }
    const QString ownSheet = control->property(kOwnSheet).toString();
    // Each fit starts from the recorded sheet, so padding narrowed by an earlier fit is removed
    // before measuring.
    if (control->styleSheet() != ownSheet) control->setStyleSheet(ownSheet);
    const QFont f = FullFont(control);
    const QStringList all = texts.isEmpty() ? QStringList{textOf(control)} : texts;
    std::function<bool()> fits;
    if (auto* bar = qobject_cast<QMenuBar*>(control)) {
        // Every item in the bar, none in its overflow.
        fits = [bar] {
            const QSize need = bar->sizeHint();
            return need.width() <= bar->width() && need.height() <= bar->height();
        };
    } else {
        // A control other than a menu bar fits when the widest of its texts needs no more than the
        // control's width.
        fits = [&] {
            int w = 0;
            for (const QString& t : all) w = std::max(w, neededWidth(control, t));
            return w <= control->width();
        };
    }
    shrink(control, f, 0.7, fits);
    // Each shrink restarts from the full font. The narrowed padding is appended to the own sheet
    // and stays in place for the 60 % attempt.
    if (!fits() && !narrowBlanks(control).isEmpty()) {
        control->setStyleSheet(ownSheet + QLatin1Char('\n') + narrowBlanks(control));
        shrink(control, f, 0.7, fits);
    }
    if (!fits()) shrink(control, f, 0.6, fits);
    if (outer) gFitting = false;
}

}  // namespace panel
