// The main window: the source view on the left, the result view on the right, the icon bar above
// them and the status panel below; start-up and shut-down, the idle cycle, the view zoom and layout,
// the undo history, and the commands that open, save, copy and export pictures.
//
// The state that other windows and the style procedures read lives in the model objects of the
// StyleContext (MainState, PanelState, RunFlags); the fields here are the main window's own, named as
// the rest of the program refers to them.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "conversion/history.h"
#include "mainwindow/picture_view.h"
#include "panel/main_link.h"
#include "platform/http.h"
#include "platform/timer.h"
#include "toolkit/context.h"

namespace languages {
class SplashForm;
class FullScreenForm;
}
namespace conversion {
struct Settings;
}
namespace tools {
class AddTextWindow;
class FramesWindow;
}

namespace mainwindow {

class Commands;
class UpdateCheck;
class CropTool;
class RetouchBrush;

class MainWindow : public QWidget, public panel::MainWindowLink {
public:
    struct Options {
        QStringList arguments;                  // the command-line arguments after the program name
        languages::SplashForm* splash = nullptr;  // driven by the creation handler when given
        bool realDelays = true;                 // tests run the fixed waits as bare event pumps
        qint64 historyByteCap = conversion::History::kDefaultByteCap;
        // The quiet update check at start-up may run (the program; tests leave the network alone).
        bool startUpdateCheck = false;
    };

    MainWindow(toolkit::StyleContext& ctx, Options options);
    ~MainWindow() override;

    // What the main window shows of other windows; each is optional until that window exists.
    struct PanelHooks {
        std::function<void()> show;
        std::function<void()> close;
        std::function<bool()> visible;
        std::function<QString()> styleName;  // the panel's style name box
    };
    void setPanelHooks(PanelHooks hooks) { panelHooks_ = std::move(hooks); }
    // The conversion dispatcher, run by Timer1 while it is armed.
    void setConversionDispatcher(std::function<void()> dispatcher) { dispatcher_ = std::move(dispatcher); }

    // panel::MainWindowLink
    void armConversionTimer(int milliseconds) override { Timer1.setInterval(milliseconds); }
    QWidget* mainWidget() override { return this; }
    int skinNumber() const override { return SkinNumber; }
    void centreViewDivider() override;
    void showFramesWindow() override;  // mainwindow/frames_host.cpp

    // Start-up, idle and shut-down.
    void AppIdle();
    void MaxForm1TimerTimer();
    void FormClose();

    // The settings file (settings_link.cpp): read once at the first idle moment with the default
    // placement, which it may replace (width -1: start maximised); written when the window closes.
    // A failed write is reported once and leaves the old file whole; false then.
    void LoadIniFile(int& left, int& top, int& width, int& height);
    bool writeIniFile();
    QString IniFilePath;  // the user's configuration folder's Artemor.ini

    // The update check (update_check.cpp): the "Check for update" command and the quiet check at
    // start-up; both run while the window stays responsive.
    void CheckforupdateClick();
    void Check4Update();
    void Check4Update2();
    UpdateCheck& updateCheck() { return *updateCheck_; }

    // Layout, views and zoom.
    void FormResize();
    void CenterImages();
    void BoundImages();
    void writezoomvalue();
    void TrackBar3Change();
    void Timer3Timer();
    void Label2Click();
    void SkinEdit1KeyPress(int key);
    int zoom() const { return TrackBar3->value(); }
    void setZoom(int z) { TrackBar3->setValue(z); }
    // Both views show their picture at its own size (auto-size on, stretching off), or go back to the
    // size the zoom gives.
    void followPictureSize();
    // After a tool replaced the pictures: both views redrawn at zoom 100, stretching by the zoom again,
    // laid out and centred.
    void showReplacedPictures();
    void divider(int mouseXOnRelease);  // a divider drag ends at this x relative to the divider

    // Undo history.
    void SaveToHistory(int kind);
    void undo();
    void redo();
    void Annuler1Click();
    void Rtablir1Click();
    conversion::History& history() { return history_; }

    // Opening.
    // A path given (the command line's picture) is opened as if it had been chosen in the dialog.
    void Openpicture1Click(const QString& given = QString());
    void LoadImageFile(const QString& path);
    // A picture named by its address on the command line: fetched while the window is up, and shown
    // in both views when it arrives, unless a picture was changed meanwhile (the user has moved on). A
    // failure is told with the address and the reason.
    void DownloadImage(const QString& url);
    bool downloading() const { return download_ != nullptr; }
    platform::HttpLimits DownloadLimits;  // tests shorten them
    // The picture in a downloaded body: of the given type, or of the type its first bytes show.
    static toolkit::Bitmap PictureFromDownload(const QByteArray& body, const QByteArray& type = QByteArray());
    void WMDropFiles(const QStringList& paths);
    void Colleruneimagedepuislepressepapier1Click();
    void LoadImageatStartup();

    // Saving and exporting.
    void Savepicture1Click();
    void Saveinprogress1Click();
    void Copierledessindanslepressepapier1Click();
    void EnregistrerenfonddcranWindows1Click();

    // Source-image commands (source_commands.cpp). Each does nothing while Busy is set.
    void Swap1Click();
    void swapimages();
    void Rotateright1Click();
    void Rotateleft1Click();
    void Automaticcontrast1Click();
    void Invert1Execute();
    void NegativeImages();
    // Resamples both pictures to width x height; sizes of 1 or less change nothing.
    void resizesource(int width, int height);
    // The add-text window reopened after a resample: its two position scroll bars go to 0 with these
    // maxima (set by that window).
    std::function<void(int, int)> resetTextWindowPosition;
    // The panel's preview zoom slider (TrackBar6), moved as a user's move would.
    void setPanelZoomSlider(int position);
    bool realDelays() const { return options_.realDelays; }

    // The cancel command of a running conversion: the stop question, then the stop. Returns whether
    // the run is to stop.
    bool cancelCommand();
    // Esc while a conversion runs: the same question; OK stops and shows the panel, Cancel changes nothing.
    void escapeStopQuestion();
    // The stop-at-percentage marker: dragging it sets the percentage at which a run stops.
    void StopCursorMouseDown();
    void StopCursorMouseMove(int xInPanel2);
    void StopCursorMouseUp();
    // The marker back at 100 %.
    void resetStopMarker();
    // Whether the batch or the script window is visible (they stop without asking).
    std::function<bool()> batchVisible;
    std::function<bool()> scriptVisible;
    friend class WindowConversionHost;
    // The status panel shows the progress display as it now stands.
    void showProgress(const toolkit::ProgressDisplay& display);
    // The status label text of the source.
    QString statusText(const QString& name) const;
    void refreshViews();
    void showPanel();

    // Commands, keys and mouse, window styles (commands.cpp, navigation.cpp, themes.cpp).
    Commands& commands() { return *commands_; }
    void Quit1Click();
    void About2Click();
    void Remerciements1Click();
    void Unpetitcaf1Click();
    void PayPal();
    void Ajoutdetexte1Click();
    void ModifySourceImage1Click();
    void Redimensionnerlimagesource1Click();
    void Batchprocessing1Click();
    void Script1Click();
    void Sketchit1Click();
    void Aideenligne1Click();
    // The Print command: the print preview with the default printer and the page thumbnail (print_host.cpp).
    void Imprimer1Click();
    // Presses and releases on the icon bar's highlight, x in the window's client coordinates.
    void highlightMouseDown(int x, Qt::MouseButton button);
    void highlightMouseUp(int x, Qt::MouseButton button);
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    void FormMouseWheel(int delta);
    void AccelTimerTimer();
    // The mouse on the two pictures (view_mouse.cpp): panning both together, dragging the add-text
    // window's text on the result, the pop-up menus, the result's cursor and hint. Screen positions,
    // and for the result the position on its picture control.
    void Image1MouseDown(Qt::MouseButton button, QPoint globalPos);
    void Image1MouseMove(QPoint globalPos);
    void Image1MouseUp();
    void Image2MouseDown(Qt::MouseButton button, QPoint globalPos, QPoint viewPos);
    void Image2MouseMove(QPoint globalPos, QPoint viewPos);
    void Image2MouseUp();
    void Timer2Timer();
    // A double-click on a picture shows it alone on the whole primary monitor (full_screen.cpp): the
    // source always, the result unless the retouch brush is active; neither while Busy.
    void Image1DblClick();
    void Image2DblClick();
    // The full-screen window (Form7), once it exists.
    languages::FullScreenForm* fullScreenWindow() const;
    // The same window as the veil over this window while a picture opens.
    void prepareVeil();
    void showVeil();
    void hideVeil();
    // The add-text window (text_link.cpp), once it exists; closing it wipes its preview.
    tools::AddTextWindow* textWindow() const;
    void closeTextWindow();
    void showTextWindow(bool modal) override;
    // The crop tool and the retouch brush (crop_tool.cpp, retouch_brush.cpp, view_tools.cpp): they take
    // the views' mouse events before panning does; true when one of them took the event.
    CropTool& cropTool() { return *cropTool_; }
    RetouchBrush& retouchBrush() { return *retouchBrush_; }
    bool viewToolEvent(bool resultView, QEvent* event);
    // Closes the retouch window when it is shown, which ends the retouch mode.
    void closeRetouchWindow();
    tools::FramesWindow* framesWindow() const;
    void Carbon1Click();
    void Slate1Click();
    void Obsidian1Click();
    void Light2Execute();
    void applyWindowStyle(int skin) override;
    bool batchWindowVisible() const override;
    // The language procedures (language_menu.cpp): SetLanguage stores the key in LanguageName and
    // applies its table to every window; DetectDefaultLanguage sets LanguageName from the user's
    // locale and applies nothing; ApplyStoredLanguage applies the language LanguageName names, with
    // its check marks.
    void SetLanguage(QString key);
    void DetectDefaultLanguage();
    void ApplyStoredLanguage();
    // The script window beside the panel (script_host.cpp).
    void showScriptWindow() override;
    void openWebSite() override;  // the panel's link
    // A tool window about to open, put beside this window and wholly on its screen (a shown one
    // stays where the user has it).
    void placeBeside(QWidget* tool);
    void placeScriptBesidePanel(QWidget* script);
    void closeScriptWindow() override;
    void panelMoved(const QRect& frame) override;
    // Loads the built-in script into the script window, once that window exists.
    std::function<void()> loadDefaultScript;

    toolkit::StyleContext& ctx;

    // Fields of the main window.
    bool FirstIdle = true;
    bool SaveParametersInFilename = false;
    bool FullScreenShown = false;
    bool StopCursorDragging = false;
    bool NewPictureLoaded = true;
    bool CheckForUpdates = false;
    bool AddTextWindowVisible = false;  // the add-text window, once it exists
    QString LanguageName = QStringLiteral("void");
    int Resolution = 300;
    QString LastPictureDir, LastSaveDir, CustomBrushDir, PicturePath, SavedPath, ResultStyleName;
    QString PictureName = QStringLiteral("Artemor image");
    QString OpenPictureDialog1FileName;  // the last picture file, as the open dialog holds it
    int SplitterOffset = 0;
    int SavedViewZoom = 100;
    int SkinNumber = 3;
    int ZoomDirection = -1;
    int ZoomRepeatCount = 1;
    bool TaskbarProgressAvailable = false;
    bool ZoomKeyHeld = false;
    bool MouseDragging = false;
    bool TextDragging = false;
    int PanVelocityX = 0, PanVelocityY = 0;
    int LastMouseX = 0, LastMouseY = 0;
    bool ResultHintEnabled = true;
    QString Image2Hint;  // the result view's hint while it is enabled
    QColor ShapePenColor{91, 91, 91};  // the outlines around the panels and views

    // Controls.
    QMenuBar* ActionMainMenuBar1;
    QMenuBar* ActionMainMenuBar2;
    QFrame* Panel1;
    QToolButton* icon15;
    QToolButton* icon16;
    QToolButton* icon17;
    QLabel* Label2;
    QLineEdit* SkinEdit1;
    QSlider* TrackBar3;
    PictureView* ScrollBox1;
    PictureView* ScrollBox2;
    ImageControl* Image1;
    ImageControl* Image2;
    QWidget* ResizeImage;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QProgressBar* ProgressBar1;
    QLabel* StopCursor;
    QLabel* StopPercentEdit;
    QAction* Openpicture1;
    QAction* Savepicture1;
    QAction* Saveinprogress1;
    QAction* Quit1;
    QAction* Annuler1;
    QAction* Rtablir1;
    QAction* Copierledessindanslepressepapier1;
    QAction* Colleruneimagedepuislepressepapier1;
    QAction* EnregistrerenfonddcranWindows1;
    QAction* Canceloperation1;

    platform::Timer Timer1;         // the conversion timer: idle while its interval is 0
    platform::Timer Timer3;         // the repeating zoom
    platform::Timer MaxForm1Timer;  // the maximised start
    platform::Timer AccelTimer{[this] { AccelTimerTimer(); }};  // pan inertia
    platform::Timer Timer2{[this] { Timer2Timer(); }};          // ends the drags after the full-screen view

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CropTool;
    friend class RetouchBrush;
    void FormCreate();
    void firstIdle();
    void applySettings(const conversion::Settings& s, int lines);
    conversion::Settings gatherSettings() const;
    void createControls();
    void applySkin(int skin);
    void slideDivider(bool toRight);
    void splashProgress();
    void showFullScreenPreview(const toolkit::Bitmap& picture, QSize control);
    void wait(int milliseconds);
    void updateUndoRedo();
    void afterUndoRedo(bool fromUndo);
    void resetPreviewCrop(int threshold);
    void setSourceSizeFields();
    void fitZoom();
    void closePanel();
    bool panelVisible() const;
    QString panelStyleName() const;
    // Decodes a picture file of a supported extension; returns false for another extension.
    bool decodeByExtension(const QString& path, toolkit::Bitmap& out, bool readDensity);
    void writeResult(const QString& fileName, int type, bool fromProgress);
    void restoreZoomAfterFailure(int zoom);
    void panStep(QPoint globalPos);
    // Scrolls both views by 4 pixels when the cursor is within 10 pixels of an edge of the result box
    // and the picture reaches beyond that edge.
    void scrollAtResultEdges(QPoint posInResultBox);
    // The start-up download (startup_download.cpp).
    void downloadArrived(const QString& url, const platform::HttpAnswer& answer);
    void showDownloadedPicture(const toolkit::Bitmap& picture);
    bool picturesChangedSinceDownload() const;
    // The source status label back to what it said, unless something else has replaced the download's.
    void endDownloadStatus();

    conversion::History history_;
    Options options_;
    PanelHooks panelHooks_;
    std::function<void()> dispatcher_;
    std::unique_ptr<platform::IdleHook> idle_;
    std::unique_ptr<Commands> commands_;
    std::unique_ptr<CropTool> cropTool_;
    std::unique_ptr<RetouchBrush> retouchBrush_;
    std::unique_ptr<UpdateCheck> updateCheck_;
    std::unique_ptr<platform::HttpFetch> download_;
    // Snapshots stored so far; the history place and the status texts of the download.
    qint64 historyStores_ = 0;
    qint64 downloadStores_ = 0;
    int downloadPos_ = 0;
    QString downloadStatus_, downloadingText_;
    bool iniWriteReported_ = false;
    std::array<QRect, 4> shapes_;  // outlines around Panel1, ScrollBox2, ScrollBox1, Panel2
    bool inResize_ = false;
    int dividerDragX_ = 0;
    bool dividerDragging_ = false;
    bool inAccelTimer_ = false;  // the pan-inertia tick pumps events while its timer runs on
};

}  // namespace mainwindow
