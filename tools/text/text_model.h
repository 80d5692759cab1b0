// The add-text window's state and behaviour, with no widget: one line of text written onto the result
// picture with an optional shadow, a colour, a font and an opacity, at one of ten placements or at a
// position of the user's. While the window is open a live preview is drawn on the result itself, over a
// saved copy of what lies under it, so it can be wiped and drawn again at every change; OK commits it.
//
// Names follow the window's controls and fields (Edit1, ScrollBar1, TextBackground, ...), so a reader
// of the window and of the main window's text drag finds the same names here. The window (text_window.h)
// shows this model and forwards its events; tests drive the model directly.
#pragma once

#include "tools/typed_numbers.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "toolkit/bitmap.h"
#include "toolkit/colour.h"
#include "toolkit/context.h"

namespace tools {

// What the add-text window needs of the main window. The defaults do nothing, which suits a test.
class TextHost {
public:
    virtual ~TextHost() = default;
    // Stores a snapshot of the result in the undo history.
    virtual void saveResultSnapshot() {}
    // Removes (false) or gives back (true) the shortcuts of Paste, Copy, Rotate left and Rotate right.
    virtual void setEditShortcuts(bool /*enabled*/) {}
    // The result picture changed inside this rectangle (picture pixels); repaint that part of the view.
    virtual void resultAreaChanged(const QRect& /*area*/) {}
    // The window was shown (true) or closed (false).
    virtual void textWindowShown(bool /*shown*/) {}
};

using toolkit::ColorFromValue;
using toolkit::ColorValue;


// The R and L keys that the main window's single-letter shortcuts may take before the text box: on
// the key's release the lower-case letter replaces the selection, unless Shift alone is held or the
// box already received the letter itself. The text and the caret position afterwards.
struct TypedLetter {
    QString text;
    int caret = 0;
};
TypedLetter InsertLetter(const QString& text, int selectionStart, int selectionLength, QChar letter);

// One row of the placement list as it is drawn: background and text colour by window style.
struct ListRowColours {
    toolkit::Rgb background, text;
};
ListRowColours PlacementRowColours(int skinNumber, bool selected);

struct ScrollBarState {
    int min = 0;
    int max = 100;
    int position = 0;
};

class TextModel {
public:
    static constexpr int kPlacements = 10;       // rows of the placement list
    static constexpr int kFirstPlacementLine = 142;  // text-table line of row 0

    TextModel(toolkit::StyleContext& ctx, TextHost& host);

    // --- Stored values: -1 means none is stored (the settings file reads and writes them) ---------
    int TextColor = -1;      // a colour value
    int TextSize = -1;       // points
    int TextPlacement = -1;  // list index 0..9
    int LastTextX = -1, LastTextY = -1;

    // --- Window fields ------------------------------------------------------------------------------
    toolkit::Bitmap TextBackground;  // the result area under the text: text + space + 50 by height + 20
    bool TextPreviewShown = false;   // a preview is on the result and TextBackground holds what is under it
    bool TextPreviewEnabled = false; // set by the first complete activation
    int TextLeft = 0, TextTop = 0;   // where text and background are placed (x - 1, y - 5)

    // --- Controls -------------------------------------------------------------------------------------
    QString Edit1 = QStringLiteral("Artemor");
    QString Edit2, Edit3;                // x and y boxes
    bool CheckBox1 = true;               // add shadow
    int TrackBar1 = 255;                 // opacity
    ScrollBarState ScrollBar1, ScrollBar2;
    int ItemIndex = -1;                  // the placement chosen in the list
    int HoverIndex = -1;                 // the row under the mouse while the list is open
    bool ListVisible = false;
    QString TextLocEdit;                 // the placement box
    QStringList PlacementTexts;          // the list's rows, from the current text table
    bool Visible = false;
    toolkit::Font DialogFont;            // the font dialog's font
    toolkit::Rgb ColorDialogColor = toolkit::kBlack;
    // The result canvas's drawing font: its typeface changes only by the font dialog and by OK.
    toolkit::Font CanvasFont;

    // --- Handlers ----------------------------------------------------------------------------------
    void FormCreate();
    // Brings the controls up to date from the stored values and draws the preview (only redraws while a
    // preview is shown).
    void FormActivate();
    void FormShow();
    // Wipes the preview and gives the shortcuts back; also safe on a window that never showed.
    void FormClose();
    // The text-change step: the text font, the scroll-bar minimums, the preset, erase and redraw.
    void Edit1Change();
    void setEdit1(const QString& text);
    // Moves the scroll bars to the chosen preset (frame-aware).
    void SetPos();
    // Wipes the preview: the saved background back onto the result. False (and nothing written) when
    // no preview of this window is on the result any more.
    bool EraseText();
    // Saves the background at the current position and draws the preview.
    void WriteText();
    // OK: the text committed to the result and one result snapshot. The window closes itself after.
    void Button1Click();
    // The main window replaced the result: the preview is no longer on it.
    void ResultReplaced() { TextPreviewShown = false; }

    // A scroll bar moved (by the user, a preset, a typed value or the main window's drag).
    void setScrollPosition(int bar, int position);  // bar 1 (x) or 2 (y)
    // A value typed into Edit2 (bar 1) or Edit3 (bar 2).
    void positionTyped(int bar, const QString& text);
    // The typing ended: a box left empty shows the position again.
    void positionEditingFinished(int bar);
    // Entering a position box, or the mouse entering a scroll bar: the placement becomes user-defined.
    void userPlacement();
    void TrackBar1Change(int position);
    void CheckBox1Click(bool checked);
    // The font dialog returned (a font on OK, nothing on Cancel); the colour dialog likewise.
    void fontChosen(const std::optional<toolkit::Font>& font);
    void colourChosen(const std::optional<toolkit::Rgb>& colour);

    // The placement list.
    void showList();
    void listHover(int row);
    void listLeave();
    void listClick(int row);
    // The row drawn as selected: the one under the mouse, else the chosen one.
    int highlightedRow() const { return HoverIndex >= 0 ? HoverIndex : ItemIndex; }

    // Texts of the list's rows and of the box, from a text table's lines 142..151.
    void setPlacementTexts(const QStringList& rows);

    // --- Measures on the result canvas, without the trailing space ---------------------------------
    int textWidth(const QString& text) const;
    int textHeight() const;
    // The width and height of Edit1's text: the box the main window grabs and drags.
    QSize textBox() const;
    // Picture position inside the text's box (TextLeft <= x <= TextLeft + w, likewise y).
    bool insideText(int px, int py) const;

private:
    struct Redrawing;
    void setTextFont();
    void refreshMinimums();
    void setRange(int bar, int min, int max);
    void scrollChanged(int bar);
    ScrollBarState& bar(int n) { return n == 1 ? ScrollBar1 : ScrollBar2; }
    QString lineText() const { return Edit1 + QLatin1Char(' '); }
    void sizeBackground();
    void takeBackground();
    // The shadow and the text at (TextLeft, TextTop), then the opacity blend with TextBackground.
    void drawText();
    QRect backgroundRect() const;
    void rememberPreview();
    void setTextLocEdit(const QString& text);
    QString placementText(int row) const;

    toolkit::StyleContext& ctx_;
    TextHost& host_;
    toolkit::Bitmap previewPixels_;  // the result area under the background as the last draw left it
    bool redrawing_ = false;         // the text-change step runs (or activation places the scroll bars)
    bool shortcutsRemoved_ = false;
};

}  // namespace tools
