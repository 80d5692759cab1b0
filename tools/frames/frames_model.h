// The frames window's state and behaviour without its widgets: the chosen frame kind and the controls
// it shows, the list of kinds, the colour swatches, the margin, spacing, numbers and offsets, the
// custom frame choice, and the 200 x 200 preview re-rendered by a one-shot timer a short delay after
// each change (a burst of changes renders once).
//
// The frame settings themselves live in toolkit::FrameState (ctx.main.Frame) and the fill colour in
// the panel's FrameFillColor, where the finishing step reads them; the handlers carry the names of the
// events they stand for, so the window, the settings and the tests call them as a user's action would.
#pragma once

#include "tools/typed_numbers.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "conversion/frame_renderers.h"
#include "platform/timer.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"
#include "tools/frames/frames_host.h"

class QWidget;

namespace languages {
class TextTable;
}

namespace tools {

// The text-table lines of the kind list's rows 0..6: simple, lined, realistic, coloured, triptych,
// brush strokes, custom.
inline constexpr std::array<int, conversion::kFrameKinds> kFrameKindLines = {121, 122, 123, 124, 125, 232, 240};

// Which of the kind-dependent controls are shown.
struct FrameControls {
    bool UpDown2 = true;            // realistic frame number
    bool UpDown3 = false;           // coloured frame number, with TrackBar1..3 and Shape3..5
    bool Shape2 = true;             // line colour, with Label4
    bool Image2 = false;            // swaps the two colours
    bool Spacing = false;           // Label5, Edit2 and UpDown5
    bool CustomFramePicto = false;  // chooses the custom frame
    bool AutoFitCheckBox = false;
};

class FramesModel {
public:
    FramesModel(toolkit::StyleContext& ctx, FramesHost& host);

    toolkit::FrameState& frame() { return ctx_.main.Frame; }
    const toolkit::FrameState& frame() const { return ctx_.main.Frame; }
    conversion::FrameRenderer& renderer() { return renderer_; }

    // --- Texts -------------------------------------------------------------------------------------
    // Captions, labels and the kind list's rows from a text table; the kind box gets line 123.
    void ApplyTexts(const languages::TextTable& table, bool korean = false);
    QString Caption, Label1, Label2, Label3, Label4, Label5, Button1 = QStringLiteral("OK");
    QStringList ListOfFrames;

    // --- The kind ----------------------------------------------------------------------------------
    // The kind box's text; a new text runs FrameTypeEditChange.
    const QString& FrameTypeEdit() const { return frameTypeEdit_; }
    void setFrameTypeEdit(const QString& text);
    void FrameTypeEditChange();
    void FrameTypeEditMouseDown();
    void DownArrowClick();
    void ListOfFramesClick(int row);
    // The pointer over the open list moves its highlight only: the applied kind stays the chosen one.
    void ListOfFramesMouseMove(int row);
    void ListOfFramesMouseLeave();
    // What the settings store and restore (line 14): the chosen kind, selected in the list.
    int ChosenKind() const { return ItemIndex; }
    void setChosenKind(int kind);

    int ItemIndex = -1;  // the list's selected row: the chosen kind
    int HotRow = -1;     // the row under the pointer while the list is open
    bool ListVisible = false;
    FrameControls controls;

    // --- The other settings ------------------------------------------------------------------------
    void Shape1MouseDown();
    void Shape2MouseDown();
    void Image2Click();
    // TrackBar1..3 (which = 0, 1, 2: red, green, blue) moved to a position.
    void TrackBarChange(int which, int position);
    QString TrackBarHint;  // the moved bar's hint: its position
    // A key in a size box; returns true for Enter, which closes the window.
    bool Edit1KeyPress(int key);
    // The margin and spacing boxes' text typed: digits only, held to their range.
    void Edit1Change(const QString& text);
    void Edit2Change(const QString& text);
    void UpDown1Changing(int position);
    void UpDown1MouseUp();
    void UpDown2Changing(int position);
    void UpDown3Changing(int position);
    void UpDown2MouseUp();
    void UpDown3MouseUp();
    void UpDown4Click(int position);
    void UpDown5Changing(int position);
    void AutoFitCheckBoxMouseUp(bool checked);
    // The right button restores the built-in frame; any other opens a PNG file as the frame.
    void CustomFramePictoMouseDown(Qt::MouseButton button);
    QString Edit1Text() const { return QString::number(frame().Margin); }
    QString Edit2Text() const { return QString::number(frame().Spacing); }

    // --- The window --------------------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormHide();
    bool Visible = false;
    bool FramesWindowClosed = false;

    // --- The preview -------------------------------------------------------------------------------
    void Timer1Timer();
    platform::Timer Timer1;
    toolkit::Bitmap Image1{200, 200};  // the preview
    int PreviewRenders = 0;            // how many times the preview was drawn

    // --- Seams -------------------------------------------------------------------------------------
    // The colour dialog: the chosen colour, or nothing when cancelled.
    std::function<std::optional<toolkit::Rgb>(toolkit::Rgb)> chooseColour;
    // The window shows the model again; hides and shows itself around the file dialog.
    std::function<void()> changed, hideWindow, showWindow;
    QWidget* owner = nullptr;  // the dialogs' parent

private:
    void armPreview(int milliseconds);
    void notify();
    void showKindControls(int kind);
    void fillRect(toolkit::Rect r, toolkit::Rgb colour);
    void previewPictureFrame(const char* picture, const conversion::ColourOffsets* offsets);
    void previewTriptych();
    bool previewBrushStrokes();  // false when the window closed while it painted
    void drawBorder();

    toolkit::StyleContext& ctx_;
    FramesHost& host_;
    conversion::FrameRenderer renderer_;
    QString frameTypeEdit_;
    QString realisticCaption_, colouredCaption_;
    bool rendering_ = false;
    bool renderPending_ = false;
};

}  // namespace tools
