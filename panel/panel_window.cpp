// The panel as a window: showing, closing, collapsing and expanding, its keys, its small buttons and
// icons, and the Draw! hand-off.
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "panel/model_timer.h"
#include "panel/parameter_panel.h"
#include "panel/preview.h"
#include "panel/spinner.h"
#include "panel/widgets.h"
#include "styles/registry.h"
#include "toolkit/resample.h"

namespace panel {

using toolkit::Slider;

// --- Draw! ------------------------------------------------------------------------------------

void ParameterPanel::SpeedButton1Click() {
    highlight_->hide();
    handOff();
    // handOff hides or closes the panel. The main window gets activation and focus only when the
    // panel really ended up hidden, which is not so when closeEvent deferred a close because a
    // conversion was still running.
    if (QWidget* main = link_.mainWidget(); main && !isVisible()) {
        main->activateWindow();
        main->setFocus();
    }
}

// Releasing any mouse button on Draw! hands off as well (a right click starts the conversion too).
void ParameterPanel::SpeedButton1MouseUp() { handOff(); }

// EraseBackground takes the opposite of the panel's erase box, so a ticked box leaves it false.
void ParameterPanel::handOff() {
    ctx_.main.EraseBackground = !ctx_.panel.EraseBkCheckBox;
    // With the batch window visible the panel only closes, and no conversion timer is armed;
    // closeEvent may defer that close while Busy. Otherwise the preview is told to abort, the
    // conversion timer is armed for 400 ms and the panel hides.
    if (link_.batchWindowVisible()) {
        close();
        return;
    }
    ctx_.flags.AbortRequested = true;  // stops the preview
    link_.armConversionTimer(400);
    hide();
}

// --- Showing, closing ---------------------------------------------------------------------------

void ParameterPanel::showEvent(QShowEvent* e) {
    // Visible is set before the changingFlags_ check. setWindowFlags re-shows the window during
    // collapse and expand, and that show must count as visible without running FormShow's placing,
    // focus and preview steps again.
    QWidget::showEvent(e);
    ctx_.panel.Visible = true;
    if (changingFlags_) return;
    FormShow();
}

void ParameterPanel::FormShow() {
    // Keeps the foot of a 600-pixel area on screen. With a 1080-high screen and y = 700, 700 + 600
    // > 1080 moves the panel up to y = 480; on a screen shorter than 600 it goes to y = 0.
    if (QScreen* screen = this->screen()) {
        const int screenHeight = screen->geometry().height();
        if (y() + 600 > screenHeight) move(x(), std::max(0, screenHeight - 600));
    }
    if (QWidget* main = link_.mainWidget()) main->raise();
    ctx_.processMessages();

    // While the manual brush is active on any style but 13, the source is not shown again at the
    // crop and no preview is armed below.
    const bool retouching = ctx_.main.ManualBrushActive && ctx_.panel.StyleIndex != 13;
    if (!retouching) showSourceAtCrop();
    // Keyboard focus is parked on the Go button, which sits below the visible client area.
    goButton_->setFocus();
    ctx_.processMessages();

    // No selection falls back to row 1. Row 34 is not kept when mergeRowAvailable() is false: the
    // selection moves to 36, as the Down key does, and setEdit1Text makes that row current through
    // Edit1Change when its text differs.
    if (itemIndex_ < 0) itemIndex_ = 1;
    if (itemIndex_ == 34 && !mergeRowAvailable()) {
        itemIndex_ = 36;
        setEdit1Text(rowText(36));
    }
    if (!retouching) armPreview(500);

    // The first activation places the crop and loads the texture tables; a window manager that does
    // not activate tool windows must not leave the panel transparent and the tables empty.
    activateWindow();
    // activationQueued_ keeps repeated shows from queueing more than one call. The queued call
    // checks firstActivation_ again because a real activation may have run FormActivate in
    // between, and it skips a panel that was hidden meanwhile.
    if (firstActivation_ && !activationQueued_) {
        activationQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            activationQueued_ = false;
            if (firstActivation_ && isVisible()) FormActivate();
        });
    }
}

// Unlike showEvent, Visible is left as it is when the hide comes from a flag change, so collapsing
// keeps the panel counted as visible and its dropdown lists untouched.
void ParameterPanel::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (changingFlags_) return;
    ctx_.panel.Visible = false;
    hideList();
    textureList_->hide();
}

void ParameterPanel::closeEvent(QCloseEvent* e) {
    // A close while Busy is ignored. The conversion is asked to abort, closePending_ is set and
    // timer2 is armed for 500 ms; Timer2Timer then closes with forceClose_ set.
    if (ctx_.main.Busy && !forceClose_) {
        // The close waits for the running conversion to stop.
        e->ignore();
        ctx_.flags.AbortRequested = true;
        closePending_ = true;
        timer2_->arm(500);
        return;
    }
    FormClose();
    e->accept();
}

void ParameterPanel::FormClose() {
    // The script window closes with the panel. A running preview is asked to abort only when
    // PreviewStyle is 22.
    highlight_->hide();
    link_.closeScriptWindow();
    if (ctx_.panel.PreviewStyle == 22) ctx_.flags.AbortRequested = true;
}

void ParameterPanel::Timer2Timer() {
    timer2_->arm(0);
    closePending_ = false;
    // forceClose_ is raised only around this one close(), so closeEvent skips its Busy check. It
    // drops again afterwards, so a later close waits for the conversion once more.
    forceClose_ = true;
    close();
    forceClose_ = false;
}

void ParameterPanel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Activation by the user and the deferred first activation from FormShow both reach
    // FormActivate. Activation changes caused by the flag switch in collapse or expand are
    // ignored.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !changingFlags_) FormActivate();
}

void ParameterPanel::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Moves are reported to the main window only while the panel is the active window; moves made
    // while another window is active are not passed on.
    if (isActiveWindow()) link_.panelMoved(frameGeometry());
}

void ParameterPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Nothing is laid out until buildWidgets has made the client area. While collapsed, the client
    // keeps its last geometry and the corner controls are still placed from it: a 527×533 client
    // puts image6_ at (499, 505), image11_ at (14, 505) and label3_ at (50, 511).
    if (!client_) return;
    if (!shrunk()) {
        const int top = menuBar_->isHidden() ? 0 : menuBar_->height();
        client_->setGeometry(0, top, width(), std::max(0, height() - top));
    }
    image6_->move(client_->width() - 28, client_->height() - 28);
    image11_->move(14, client_->height() - 28);
    label3_->move(50, client_->height() - 22);
    // The collapsed picture always fills the whole window.
    if (image8_->isVisible()) image8_->setGeometry(rect());
}

// --- Keys -----------------------------------------------------------------------------------------

void ParameterPanel::keyPressEvent(QKeyEvent* e) {
    if (FormKeyDown(e->key()))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

// The filter is installed on every child at the end of buildWidgets. Keys typed in any control
// therefore go through FormKeyDown first and are swallowed when it handles them.
bool ParameterPanel::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
            if (FormKeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
            break;
        case QEvent::MouseButtonPress:
            // Presses on the two read-only boxes open their lists and are consumed. Presses on
            // sliders only record which slider was touched and then still reach the slider.
            if (watched == edit1_) {
                Edit1Click();
                return true;
            }
            if (watched == textureEdit_) {
                TextureEditClick();
                return true;
            }
            if (watched == trackBar6_) TrackBar6Enter();
            for (int c = 0; c < toolkit::kSliderCount; ++c)
                if (watched == sliders_[size_t(c)]) TrackBarEnter(Slider(c));
            break;
        case QEvent::MouseButtonRelease:
            // CheckBox8MouseUp is queued rather than called, so it runs after the box has
            // processed this release and toggled CheckBox8.
            if (watched == checkBox8_) QTimer::singleShot(0, this, [this] { CheckBox8MouseUp(); });
            for (QSlider* s : sliders_)
                if (watched == s) TBMouseUp();
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, e);
}

// Returns true when the key was handled. Left and Right move the slider last touched or named by
// one step. Insert cycles the window style 1 → 3 → 2 → 1, turns any other skin into 1, and does
// nothing while Busy. Return, Enter and Escape are consumed even when they do nothing.
bool ParameterPanel::FormKeyDown(int key) {
    switch (key) {
        case Qt::Key_Right:
        case Qt::Key_Left: {
            const int step = key == Qt::Key_Right ? 1 : -1;
            toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, lastTrackBar_,
                                       ctx_.panel.position(lastTrackBar_) + step);
            return true;
        }
        case Qt::Key_Space: link_.centreViewDivider(); return true;
        case Qt::Key_Insert: {
            if (ctx_.main.Busy) return true;
            const int skin = link_.skinNumber();
            link_.applyWindowStyle(skin == 1 ? 3 : skin == 3 ? 2 : 1);
            list_->update();
            textureList_->update();
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!ctx_.main.Busy && onLoadCustomBrush) onLoadCustomBrush();
            return true;
        case Qt::Key_Escape:
            if (listVisible()) hideList();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (!listVisible()) showList(false);
            // Up and Down open the list if it is closed and move between rows 1 and kListRows - 1,
            // so row 0 is never reached. Without the merge row, Up from 35 lands on 33, and Down
            // from 33 lands on 36: row 34 is replaced and row 35 is stepped over with it.
            int row = itemIndex_ < 0 ? 1 : itemIndex_;
            if (key == Qt::Key_Up) {
                if (row > 1) --row;
                if (row == 34 && !mergeRowAvailable()) row = 33;
            } else {
                if (row < styles::kListRows - 1) ++row;
                if (row == 34 && !mergeRowAvailable()) row = 36;
            }
            itemIndex_ = row;
            setEdit1Text(rowText(row));
            list_->update();
            placePopup();
            return true;
        }
        default: return false;
    }
}

void ParameterPanel::GoButtonClick() {
    if (onLoadCustomBrush) onLoadCustomBrush();
}

void ParameterPanel::Button4Click() {
    if (onManualBrush) onManualBrush();
    button4_->update();
}

// --- Collapse and expand --------------------------------------------------------------------------

bool ParameterPanel::shrunk() const { return image8_ && image8_->isVisible(); }

void ParameterPanel::Image7Click() {
    QWidget* main = link_.mainWidget();
    // Collapse: the expanded geometry and a grab of the whole panel are kept for Image8MouseEnter.
    // The thumbnail is an 80×80 bilinear shrink of that grab; it is left as constructed when the
    // grab is smaller than 2×2.
    savedLeft_ = geometry().x();
    savedTop_ = geometry().y();
    savedWidth_ = width();
    savedHeight_ = height();
    const QImage picture = grab().toImage();
    panelSnapshot_ = toolkit::Bitmap::fromImage(picture);
    ctx_.panel.PanelCollapsed = true;

    toolkit::Bitmap snapshot = panelSnapshot_;
    toolkit::Bitmap thumb(80, 80);
    if (snapshot.width() >= 2 && snapshot.height() >= 2) toolkit::BilinearResize(snapshot, thumb);
    // During the animation image8_ shows the full grab scaled to the window; the thumbnail
    // replaces it after the loop.
    image8_->setPicture(picture.scaled(size()));

    // changingFlags_ covers the hide and show that setWindowFlags causes, so showEvent, hideEvent
    // and changeEvent skip their usual work. expandedFlags_ is taken only when the panel is not
    // already collapsed; image8_ is not yet shown at that point, so these are the expanded
    // window's flags.
    changingFlags_ = true;
    // Only a frameless tool window: a title or close hint left set gives the thumbnail a caption and
    // buttons under some window managers.
    if (!shrunk()) expandedFlags_ = windowFlags();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | (expandedFlags_ & Qt::WindowStaysOnTopHint));
    menuBar_->hide();
    client_->hide();
    image8_->setGeometry(rect());
    image8_->show();
    image8_->raise();
    show();
    changingFlags_ = false;

    // The thumbnail goes 11, 112 from the main window's corner, or from the screen origin when
    // there is no main window.
    const QPoint target = main ? main->pos() + QPoint(11, 112) : QPoint(11, 112);
    const double dx = double(savedLeft_ - target.x()) / 89.0;
    const double dy = double(savedTop_ - target.y()) / 89.0;
    // 90 frames shrink the square from 5 × 105 = 525 to 5 × 16 = 80 pixels while the corner slides
    // from the saved place (n = 105 gives an offset of 89 × dx) to the target (n = 16 gives 0).
    // Opacity uses integer halving: n = 105 gives 210/255 and n = 16 gives (−29)/2 = −14, so
    // 166/255, before it settles at 180/255.
    for (int n = 105; n >= 16; --n) {
        setGeometry(target.x() + int(std::floor((n - 16) * dx)), target.y() + int(std::floor((n - 16) * dy)),
                    5 * n, 5 * n);
        setWindowOpacity(double((n - 45) / 2 + 180) / 255.0);
        image8_->setGeometry(rect());
        image8_->repaint();
    }
    setWindowOpacity(180.0 / 255.0);
    image8_->setPicture(thumb.toImage());
    setGeometry(QRect(target, QSize(80, 80)));
}

void ParameterPanel::Image8MouseEnter() {
    // Expand reverses Image7Click. The window grows from 80 to 525 pixels and moves from the
    // target back to the saved corner, and opacity rises from 210/255 (i = 16) to 255/255 (i =
    // 105). Each frame rescales the full grab to the new size.
    if (!shrunk()) return;  // only the thumbnail expands
    QWidget* main = link_.mainWidget();
    const QPoint target = main ? main->pos() + QPoint(11, 112) : QPoint(11, 112);
    image8_->setPicture(panelSnapshot_.toImage());
    const double dx = double(savedLeft_ - target.x()) / 89.0;
    const double dy = double(savedTop_ - target.y()) / 89.0;
    for (int i = 16; i <= 105; ++i) {
        setGeometry(target.x() + int(std::floor(dx * (i - 16))), target.y() + int(std::floor(dy * (i - 16))),
                    5 * i, 5 * i);
        setWindowOpacity(double((i + 45) / 2 + 180) / 255.0);
        image8_->setPicture(panelSnapshot_.toImage().scaled(size()));
        image8_->setGeometry(rect());
        image8_->repaint();
    }
    // Updates stay off while flags, widgets and geometry switch back, so the intermediate states
    // are not painted.
    setUpdatesEnabled(false);
    changingFlags_ = true;
    // The expanded flags come back, but the stays-on-top hint is taken from the collapsed window.
    setWindowFlags((expandedFlags_ & ~Qt::WindowStaysOnTopHint) | (windowFlags() & Qt::WindowStaysOnTopHint));
    menuBar_->show();
    image8_->hide();
    client_->show();
    show();
    changingFlags_ = false;
    // A saved size under 100 pixels is replaced, width by 525 and height by 562.
    setGeometry(savedLeft_, savedTop_, savedWidth_ < 100 ? 525 : savedWidth_, savedHeight_ < 100 ? 562 : savedHeight_);
    setUpdatesEnabled(true);
    setWindowOpacity(1.0);
}

// --- Buttons and icons ----------------------------------------------------------------------------

void ParameterPanel::Button2Click() {
    // CheckBox1 is ticked in the model and on screen. The panel is hidden while the frames window
    // is shown and shown again when that call returns.
    ctx_.panel.CheckBox1 = true;
    refreshOptions();
    hide();
    link_.showFramesWindow();
    show();
}

void ParameterPanel::Button3Click() {
    // CheckBox4 is ticked. With the batch window visible the panel hides around
    // showTextWindow(true); otherwise it stays up for showTextWindow(false).
    ctx_.panel.CheckBox4 = true;
    refreshOptions();
    if (link_.batchWindowVisible()) {
        hide();
        link_.showTextWindow(true);
        show();
    } else {
        link_.showTextWindow(false);
    }
}

// The S icon, image11_, opens the script window through this handler.
void ParameterPanel::Image10Click() { link_.showScriptWindow(); }

void ParameterPanel::Image12Click() {
    if (onHdIcon) onHdIcon();
}

void ParameterPanel::Image13Click() {
    if (onSvgIcon) onSvgIcon();
}

void ParameterPanel::Label3Click() {
    // The close goes through closeEvent, so while Busy it waits for the conversion like any other
    // close.
    link_.openWebSite();
    close();
}

}  // namespace panel
