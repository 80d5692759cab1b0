// Scripts of effects: the script window's state and handlers (Form14), its runner and the picture
// operations the steps perform.
//
// ScriptModel holds the grid, the current cell, the stored picture and the timers' intervals, and runs
// the script; the window (ScriptWindow) shows it. The runner drives the parameter panel as a user does
// (list row, sliders, Draw!) and waits in the pause window while the main window's conversion timer
// runs the style; ScriptHost is what the script needs of the panel, the main window and the pause window.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "toolkit/context.h"
#include "tools/script/script_file.h"

namespace languages {
class TextTable;
}

namespace tools {

// The list row of the parameter panel that selects a style (0..30); -1 for any other number.
int getitemnumber(int style);

// Milliseconds of the monotonic clock, 64 bits wide, so a deadline never wraps.
uint64_t TickCount64();
// Returns once `milliseconds` of the clock have passed; until then processes every pending event and
// sleeps 1 ms. A wait of 0 returns at once. The clock is the monotonic one unless a test gives another.
void Delay(unsigned milliseconds, const std::function<uint64_t()>& clock = {});

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual void processMessages() {}
    // The system input box: the typed text, or nothing when cancelled.
    virtual std::optional<QString> inputBox(const QString& /*caption*/, const QString& /*prompt*/,
                                            const QString& /*value*/) {
        return std::nullopt;
    }

    // The script window hidden around a file dialog, and shown again on top.
    virtual void hideScriptWindow() {}
    virtual void showScriptWindow() {}

    // The parameter panel.
    virtual void hidePanel() {}
    virtual void showPanel() {}
    virtual int listRow() const { return -1; }
    virtual void setListRow(int /*row*/) {}
    virtual void listClick() {}  // ListBox1Click: the selected row becomes the current style
    virtual void draw() {}       // "Draw!" (SpeedButton1Click)
    virtual bool sliderVisible(toolkit::Slider) const { return true; }
    // The option boxes of the model changed; the panel shows them.
    virtual void panelOptionsChanged() {}
    virtual void setPanelOpacity(int /*of255*/) {}
    virtual void setScriptOpacity(int /*of255*/) {}
    // The panel loses its stay-on-top style (so an input box is not hidden behind it).
    virtual void dropPanelTopmost() {}
    virtual void expandPanelIfCollapsed() {}
    // The panel beside the script window: its top at the window's top, its left at the window's right.
    virtual void placePanelBesideScript() {}
    // The script window top-most again, without moving, sizing or activating it.
    virtual void scriptWindowOnTop() {}

    // The main window.
    virtual void setSaveInProgressEnabled(bool) {}
    // The stop-at-percentage label (and what the stop test reads).
    virtual void setStopPercentText(const QString&) {}
    // The stop marker at the label's percentage: Panel2 width x percentage div 100 - 10, at most
    // Panel2 width - 15.
    virtual void placeStopMarker() {}
    // The busy animation and veil over the result view.
    virtual void busyDisplay(bool /*shown*/) {}
    // The full-screen overlay prepared as a veil over the main window (never shown), and undone.
    virtual void prepareOverlay() {}
    virtual void releaseOverlay() {}
    virtual void restoreApplication() {}
    virtual void focusMainWindow() {}
    virtual void rotateLeft() {}
    virtual void rotateRight() {}
    virtual void negativeImages() {}
    virtual void swapimages() {}
    virtual void saveToHistory(int /*kind*/) {}
    // Before a picture is replaced: zoom 100, both views at natural size. After: scaled display, laid out.
    virtual void beforePictureChange() {}
    virtual void afterPictureChange() {}
    // The view of the source (or the result) shows its picture again.
    virtual void pictureChanged(bool /*source*/) {}
    // The source status label from a name, the source size and the resolution.
    virtual void setSourceLabel(const QString& /*name*/) {}
    virtual QString pictureName() const { return {}; }
    virtual QString openDialogFileName() const { return {}; }
    virtual void setHourGlass(bool) {}

    // The pause window shown modally; it closes itself after `milliseconds` (its result is 127) and
    // its loop keeps the main window's timers and idle handling going.
    virtual int pause(int /*milliseconds*/) { return 127; }
    virtual void closePause() {}
};

class ScriptModel {
public:
    ScriptModel(toolkit::StyleContext& ctx, ScriptHost& host);

    // --- The grid -------------------------------------------------------------------------------
    ScriptGrid StringGrid1;
    int Row = 1;  // the current cell; the header row is never current
    int Col = 0;
    int Timer1Interval = 1000;  // the click guard: mouse releases are ignored while it is not 0
    int Timer2Interval = 0;     // the start timer of a run
    int AlphaBlendValue = 255;  // the window's translucency
    QString NewScriptMsg;
    QString OpenDialogInitialDir;  // where the load and save dialogs start

    // The captions of the menus and buttons by control name, in the current language.
    std::map<QString, QString> Captions;
    QString caption(const QString& control) const;
    void applyTexts(const languages::TextTable& table);

    // The grid or the current cell changed.
    std::function<void()> onChanged;
    // The pop-up menu opens at the mouse cursor.
    std::function<void()> requestPopup;

    void LoadDefaultScriptButtonClick();
    void selectCell(int column, int row);  // a left press on a step cell
    void StringGrid1MouseUp(Qt::MouseButton button);
    void Timer1Timer();
    // The window's key preview; true when the key was taken (Enter starts the run).
    bool FormKeyDown(int key);

    // Window menu.
    void Newscript1Click();
    void Loadscript1Click();
    void Savescript1Click();
    void Clearscript1Click();  // also the picture button ClearButton

    // Pop-up menu: the row fillers and the line commands, on the current row.
    void Addcurrenteffect1Click();
    void Storeleftpanelimage1Click();
    void Storerightpanelimage1Click();
    void Retrievestoredimagetoleftpanel1Click();
    void Retrievestoredimagetorightpanel1Click();
    void Swapleftandrightimages1Click();
    void Restoresourceimage1Click();
    void Resizesourceimage1Click();
    void Resizerightpanelimage1Click();
    void Automaticcontrast1Click();
    void Invertcolors1Click();
    void NoBlankDestClick();
    void EndnexteffectafterX1Click();
    void Insertline1Click();
    void Deleteline1Click();

    // --- The runner -----------------------------------------------------------------------------
    void SpeedButton1Click();  // Run script (also Enter)
    void Timer2Timer();
    bool running() const { return running_; }
    // Called before each step with its row and code; a test makes a step fail here.
    std::function<void(int row, int code)> beforeStep;

    // --- Picture operations ---------------------------------------------------------------------
    void RestoreSourceBitmap(const toolkit::Bitmap& bitmap);
    void swapimages();
    void Storeimage(const toolkit::Bitmap& bitmap);
    void Retrieveimage(const QString& side);
    void resizeleftimage(int width, int height);
    void resizerightimage(int width, int height);
    void Delay(unsigned milliseconds);
    // The single storage slot of the store and retrieve steps.
    const std::optional<toolkit::Bitmap>& StoredBitmap() const { return stored_; }
    // The clock Delay reads (a test moves it near the 32-bit wrap).
    std::function<uint64_t()> tickCount;

private:
    void changed();
    // Writes a special item into the current row: its caption, empty parameters, its code.
    void fillRow(const QString& control, int code);
    void fillResizeRow(const QString& control, int code);
    void loadRowIntoPanel();
    // One style step; false when the run is to stop.
    bool runStyleStep(int row, int code);
    void resetStopPercentage();
    void automaticContrast();
    void restoreAfterRun(bool finish);

    toolkit::StyleContext& ctx_;
    ScriptHost& host_;
    std::optional<toolkit::Bitmap> stored_;
    // Run-local state.
    bool running_ = false;
    toolkit::Bitmap savedSource_;
    bool savedFrame_ = false, savedText_ = false, savedTexture_ = false;
};

}  // namespace tools
