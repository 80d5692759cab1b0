// Resizing the source and the result to a new size in pixels or in percent, keeping the aspect
// ratio or taking the desktop's size. The window keeps no size of its own: every computation uses the
// main window's SourceWidth and SourceHeight, the size before resizing.
//
// ResizeModel holds the window's state and handlers (Form10); the window shows it, and ResizeHost is
// what the window needs of the main window.
#pragma once

#include "tools/typed_numbers.h"

#include <QSize>
#include <QString>
#include <functional>

#include "toolkit/context.h"

namespace tools {

// The text as an integer, or `fallback` when it is not one (or too large for one).
int IntOr(const QString& text, int fallback);

class ResizeHost {
public:
    virtual ~ResizeHost() = default;
    virtual void processMessages() {}
    virtual void closeModifyWindow() {}
    virtual void hidePanel() {}
    virtual void closePanel() {}
    virtual void showPanel() {}
    // The whole virtual screen.
    virtual QSize desktopSize() const { return {1920, 1080}; }
    // The view zoom goes to 100 and both views follow their picture's size.
    virtual void prepareNaturalSize() {}
    virtual void wait(int /*milliseconds*/) {}
    // Resamples the source and the result (the main window's resizesource).
    virtual void resizesource(int width, int height) = 0;
    // The panel's preview zoom slider.
    virtual void setPanelZoomSlider(int) {}
    // Both views back to scaled display at zoom 100, laid out for the pictures' new size.
    virtual void showResizedPictures() {}
    // The main window's source status label shows the picture's name, size and resolution.
    virtual void showSourceStatus() {}
    virtual void saveSourceSnapshot() {}
    virtual void saveResultSnapshot() {}
};

class ResizeModel {
public:
    // The control that has the keyboard focus, as far as the handlers care.
    enum class Focus { Other, Edit1, Edit2, Edit3, Edit4, ScrollBar1, ScrollBar2 };

    ResizeModel(toolkit::StyleContext& ctx, ResizeHost& host);

    QString Edit1 = QStringLiteral("0");  // width in pixels
    QString Edit2 = QStringLiteral("0");  // height in pixels
    QString Edit3 = QStringLiteral("100");  // width in percent
    QString Edit4 = QStringLiteral("100");  // height in percent
    int ScrollBar1 = 1, ScrollBar1Max = 100;  // minimum 1
    int ScrollBar2 = 1, ScrollBar2Max = 100;
    bool CheckBox1 = true;   // keep image ratio
    bool CheckBox2 = false;  // desktop size
    Focus Focused = Focus::Other;

    std::function<void()> onChanged;
    std::function<void()> requestClose;

    void FormShow();
    void FormActivate();
    void FormClose();
    void Synchronize(int direction);  // 1 = the height was changed, 2 = the width was changed
    void Edit1KeyUp();
    void Edit2KeyUp();
    void Edit3KeyUp();
    void Edit4KeyUp();
    void ScrollBar1Change();
    void ScrollBar2Change();
    // The boxes as the user ticks or unticks them (the handler runs on every change, as a click's).
    void setCheckBox1(bool on);
    void setCheckBox2(bool on);
    void Button1Click();  // OK
    void Button2Click();  // Cancel
    // A scroll bar takes a position, held within 1 and its maximum; a change it makes while the scroll
    // bar has the focus runs its change handler, as a user's move would.
    void setScrollBar1(int position);
    void setScrollBar2(int position);

private:
    void changed();
    int sourceWidth() const;
    int sourceHeight() const;
    void CheckBox1Click();
    void CheckBox2Click();
    void typedPixels(QString& edit, QString& percent, int size, int direction, bool width);
    void typedPercent(QString& edit, QString& percent, int size, int direction, bool width);

    toolkit::StyleContext& ctx_;
    ResizeHost& host_;
};

}  // namespace tools
