// Custom brushes: the user's own brushes for five painting styles, and the borderless window that
// loads the brush set of "Painting 4" and turns each brush to the angle at which it fills its frame
// best.
//
// What a loaded brush replaces depends on the style: style 7 draws with the set in
// PanelState::CustomBrushes (512 x 256 each, while CustomBrushesLoaded is set), style 28 with the
// repository picture PaintBrush3D, style 30 with the sheet Painting11Custom_brushes (while
// BrushAtlasLoaded is set), styles 15 and 20 with the picture CustomBrush on its white square (while
// CheckBox5 is ticked). The picture steps are plain functions, so they are tested without a window;
// CustomBrushWindow and BrushCommands hold the handlers of the window and of the panel's buttons.
//
// Every file is size-checked before it is decoded. A file that cannot be read ends the command with
// a message naming it, and the brushes in use before the command stay in use.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

class QLabel;
class QTimer;

namespace assets {
class Repository;
}

namespace panel {

class ParameterPanel;
class PictureView;

inline constexpr const char* kTransparentPngFilter = "Transparent .png files (*.png)|*.PNG";
inline constexpr const char* kBrushImageFilter =
    "Image files (*.bmp, *.jpg, *.jpeg, *.png)|*.BMP;*.JPG;*.JPEG;*.PNG";
inline constexpr int kBrushWidth = 512, kBrushHeight = 256;
inline constexpr int kAtlasCell = 256, kAtlasColumns = 8, kAtlasMaxRows = 30;
inline constexpr int kAtlasMaxBrushes = kAtlasColumns * kAtlasMaxRows;  // 240

// A brush file that cannot be read; what() names the file and the reason.
class BrushFileError : public std::runtime_error {
public:
    BrushFileError(const QString& path, const QString& reason);
    QString path;
};

// --- Reading ----------------------------------------------------------------------------------------

// A transparent PNG brush as a 32-bit bitmap with alpha, its colour bytes scaled by alpha when
// `premultiply` is set (the brush set of "Painting 4") and as stored otherwise (the pictures that
// replace embedded ones, which are stored so). Raises BrushFileError.
toolkit::Bitmap ReadBrushPng(const QString& path, bool premultiply = false);
// A single brush picture of styles 15 and 20, read as JPEG for ".jpg" and ".jpeg", as PNG for ".png"
// and as a bitmap otherwise; 32-bit with alpha when the file has it. Raises BrushFileError.
toolkit::Bitmap ReadBrushPicture(const QString& path);

// --- Picture steps ------------------------------------------------------------------------------------

// A brush of the "Painting 4" set: the picture resampled (nearest neighbour) to 512 x 256.
toolkit::Bitmap SetBrush(const toolkit::Bitmap& picture);
// One 256 x 256 cell of the style-30 sheet: the picture resampled so that its longer side is 256,
// centred on transparent black.
toolkit::Bitmap AtlasCell(const toolkit::Bitmap& picture);
// The empty style-30 sheet for n brushes: 2048 x 256 * min(n div 8 + 1, 30), transparent black.
toolkit::Bitmap EmptyAtlas(int n);
// Puts cell number `index` (eight to a row) onto the sheet.
void PlaceAtlasCell(toolkit::Bitmap& sheet, const toolkit::Bitmap& cell, int index);
// The brush of styles 15 and 20: an S x S white square, S = max(w, h) x 142 div 100, with the
// picture drawn at its centre ((S - w) div 2, (S - h) div 2).
toolkit::Bitmap WhiteSquareBrush(const toolkit::Bitmap& picture);

// The part of a turned brush that holds paint: a row belongs to it when its alpha values add up to
// more than 2499, a column likewise. Top is the first such row among rows 1 .. H div 2 (0 when none),
// bottom the first among rows H - 2 down to H div 2 (H - 1 when none); left and right likewise.
struct BrushBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const BrushBox&, const BrushBox&) = default;
};
BrushBox FindBrushBox(const toolkit::Bitmap& turned);
// The box's rectangle (|right - left| x |bottom - top| from (left, top)) stretched into the
// 512 x 256 preview, which is cleared first.
void CutBrushBox(const toolkit::Bitmap& turned, const BrushBox& box, toolkit::Bitmap& preview);
// Preview pixels whose alpha exceeds 200.
int CountSolidPixels(const toolkit::Bitmap& preview);
// The brush turned by `degrees`: through the parallelogram blit (enlarged, black background) when
// plgBlt is set, else by the per-pixel turn into its bounding box.
toolkit::Bitmap TurnBrush(const toolkit::Bitmap& brush, int degrees, bool plgBlt);

// The angle search of the optimiser: 0, 2, .. 178 degrees; the one whose cut-out fills the
// preview with the most solid pixels wins, ties going to the smaller angle. `trial` sees the
// preview after every angle (the window shows it and pumps events).
int BestBrushAngle(const toolkit::Bitmap& brush, bool plgBlt, toolkit::Bitmap& preview,
                   const std::function<void()>& trial = {});
// The brush turned by the per-pixel turn to `degrees` and cut out into the 512 x 256 preview.
void OptimisedBrush(const toolkit::Bitmap& brush, int degrees, toolkit::Bitmap& preview);

// The optimiser's question for a set of `count` brushes.
QString OptimizeQuestion(int count);

// --- The custom-brush window ----------------------------------------------------------------------------

// TCustBrushForm: borderless, 521 x 264, practically invisible (blend value 1) unless it works.
// Shown modally by "Load custom brush" for style 7; on activation it loads a set.
class CustomBrushWindow : public QDialog {
public:
    CustomBrushWindow(QWidget* owner, toolkit::StyleContext& ctx, toolkit::AssetSource& assets);
    ~CustomBrushWindow() override;

    // Fields of the window.
    bool Cancel = false;      // Esc: the optimiser stops after the current brush
    QString BrushDir;         // the folder brush dialogs open in
    QStringList Memo1;        // one line per brush of the set: its file path
    int blendValue() const { return blend_; }
    void setBlendValue(int value);
    QString label1() const;
    const toolkit::Bitmap& preview() const { return preview_; }
    bool closeTimerRunning() const;

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormKeyDown(int key);
    void Timer1Timer();
    void Button1Click();  // load a set
    void Button2Click();  // optimise the set

    // For the parameter files: adds one brush of the set (path to Memo1, picture to the set, shown
    // in the preview); raises BrushFileError. And the closing timer (the window closes 250 ms later).
    void addBrush(const QString& path);
    void startCloseTimer();

    // What the window reaches of the others.
    std::function<QString()> customBrushDir;          // the main window's CustomBrushDir
    std::function<void(const QString&)> setCustomBrushDir;
    std::function<QString()> pictureDialogDir;        // the main picture dialog's initial folder
    std::function<QRect()> panelFrame;                // where the panel stands
    std::function<void()> panelEdit1Change;           // the panel makes its style current again

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

private:
    void showBrush(const toolkit::Bitmap& brush);
    void setLabel1(int number, int count);
    void closeNow(const QString& message = QString());

    toolkit::StyleContext& ctx_;
    toolkit::AssetSource& assets_;
    toolkit::Bitmap preview_;
    int blend_ = 1;
    bool closing_ = false;
    bool activationQueued_ = false;
    QTimer* timer1_ = nullptr;
    PictureView* custBrushPreview_ = nullptr;
    QLabel* label1_ = nullptr;
};

// --- The panel's brush buttons ---------------------------------------------------------------------------

// What the brush commands change of the main window: its folder fields and the name its shared
// picture dialog holds.
struct MainFolders {
    QString& LastPictureDir;
    QString& CustomBrushDir;
    QString& OpenPictureDialog1FileName;
};

// "Load custom brush" and "Reset brush" of the panel: Button6Click and Button7Click for styles 7, 28
// and 30, spSkinButton1Click and spSkinButton2Click for styles 15 and 20, and the style-30 sheet
// loader LoadCustomBrushes.
class BrushCommands {
public:
    BrushCommands(toolkit::StyleContext& ctx, assets::Repository& repository, ParameterPanel& panel,
                  CustomBrushWindow& window, MainFolders folders);

    void Button6Click();
    void Button7Click();
    void LoadCustomBrushes();
    void spSkinButton1Click();
    void spSkinButton2Click();

    // The shared picture dialog as the commands leave it (its filter and initial folder).
    QString pictureDialogFilter() const { return filter_; }
    QString pictureDialogDir() const { return dialogDir_; }

    // Closes the retouch-brush window, once it exists.
    std::function<void()> closeRetouchWindow;

private:
    bool customBrushDirExists() const;
    void dialogBackToPictures();

    toolkit::StyleContext& ctx_;
    assets::Repository& repo_;
    ParameterPanel& panel_;
    CustomBrushWindow& window_;
    MainFolders folders_;
    QString filter_ = QString::fromLatin1(kBrushImageFilter);
    QString dialogDir_;
    bool sheetReadFailed_ = false;
};

}  // namespace panel
