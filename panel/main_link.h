// What the parameter panel calls of the main window. The main window implements it; the panel
// library does not depend on the main window's.
#pragma once

class QRect;
class QWidget;

namespace panel {

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // Arms the main window's conversion timer (the dispatcher); 0 disarms it.
    virtual void armConversionTimer(int milliseconds) = 0;
    // The main window as a widget (for placing the panel beside it, focus and activation).
    virtual QWidget* mainWidget() = 0;

    // The rest have defaults, so a window that lacks a feature (and a test) need not provide it.
    // The batch window is shown (Draw! then only closes the panel).
    virtual bool batchWindowVisible() const { return false; }
    // The current window style (1..4) and applying another one.
    virtual int skinNumber() const { return 3; }
    virtual void applyWindowStyle(int /*skin*/) {}
    // The view divider goes back to the centre.
    virtual void centreViewDivider() {}
    // The frames window, shown modally in front.
    virtual void showFramesWindow() {}
    // The add-text window, modal or not.
    virtual void showTextWindow(bool /*modal*/) {}
    // The "Drawing parameters" command, then the script window shown topmost.
    virtual void showScriptWindow() {}
    virtual void closeScriptWindow() {}
    // The panel moved (as the active window) to this frame; the script window follows it.
    virtual void panelMoved(const QRect& /*frame*/) {}
    // The product's web site in the browser.
    virtual void openWebSite() {}
};

}  // namespace panel
