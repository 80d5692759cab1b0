/*
 * Holds the script window's model: a grid with one step per row (caption in column 0, parameters
 * in columns 1–5, an action code in kCodeColumn), which the menu handlers and mouse releases edit
 * and which is saved to and loaded from files. SpeedButton1Click only prepares the windows and
 * sets Timer2Interval. Timer2Timer then walks the rows. For codes below 100 it drives the
 * parameter panel through ScriptHost (runStyleStep), and for codes 101–114 it performs picture
 * operations. restoreAfterRun then puts back the panel options and the start picture. The view
 * hears of changes only through onChanged. stored_ is the one picture the store and retrieve steps
 * share.
 */
#include "tools/script/script.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "languages/text_table.h"
#include "pictures/picture_limits.h"
#include "platform/questions.h"
#include "platform/translated.h"
#include "styles/registry.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/resample.h"
#include "tools/resize/resize.h"

namespace tools {

using toolkit::Bitmap;
using toolkit::Slider;

namespace {

const QString kScriptFilter = QStringLiteral("Artemor script file|*.atw");
const QString kClearQuestion = QStringLiteral("Are you sure you want to clear this script?");

// The slider a parameter column sets: column 1 P1 (TrackBar1) to column 5 P5 (TrackBar4).
Slider sliderOfColumn(int column) { return Slider(column - 1); }

// The menu items that write a row, with the text-table line of their caption.
struct ItemLine {
    const char* control;
    int line;
};
// An entry with line -1 is not read from the table; applyTexts sets those two captions itself.
constexpr std::array<ItemLine, 22> kItemLines = {{
    {"Caption", 208},
    {"Newscript1", 209},
    {"Loadscript1", 210},
    {"Savescript1", 211},
    {"Addcurrenteffect1", 212},
    {"Storeleftpanelimage1", 213},
    {"Storerightpanelimage1", 214},
    {"Retrievestoredimagetoleftpanel1", 215},
    {"Retrievestoredimagetorightpanel1", 216},
    {"Swapleftandrightimages1", 217},
    {"Restoresourceimage1", 218},
    {"Resizesourceimage1", 219},
    {"Resizerightpanelimage1", 220},
    {"Deleteline1", 223},
    {"Insertline1", 224},
    {"SpeedButton1", 227},
    {"Automaticcontrast1", 17},
    {"Invertcolors1", 236},
    {"NoBlankDest", 241},
    {"EndnexteffectafterX1", 243},
    {"ClearButtonHint", -1},
    {"Clearscript1", -1},
}};

// A whole number above 0, as the resize boxes accept.
bool isSize(const QString& text) { return !text.isEmpty() && IsNumber(text) && IntOr(text, 0) > 0; }

// A path chosen in a dialog without an extension gets the script's.
QString withScriptExtension(const QString& path) {
    // A suffix is added only when there is none and the path as given does not exist. For example,
    // "scene" becomes "scene.atw", while "scene.txt" and an existing extensionless file stay as
    // they are.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) return path + QStringLiteral(".atw");
    return path;
}

// A 24-bit copy.
Bitmap copy24(const Bitmap& b) {
    Bitmap out;
    out.assign(b);
    // The format is converted only when it differs, so a 24-bit source is simply assigned.
    if (out.pixelFormat() != toolkit::PixelFormat::pf24bit) out.setPixelFormat(toolkit::PixelFormat::pf24bit);
    return out;
}

}  // namespace

int getitemnumber(int style) {
    // The range check comes first. Any number outside 0..kStyleCount-1, such as the special codes
    // 101–114, gives -1 without reaching ListRowOfStyle.
    if (style < 0 || style >= styles::kStyleCount) return -1;
    return styles::ListRowOfStyle(style);
}

uint64_t TickCount64() {
    using namespace std::chrono;
    // steady_clock is monotonic, so changing the wall clock cannot stretch or cut short a Delay.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Delay(unsigned milliseconds, const std::function<uint64_t()>& clock) {
    // An empty clock function falls back to TickCount64. The clock is read again at every loop
    // test.
    auto now = [&] { return clock ? clock() : TickCount64(); };
    // 64 bits: the sum cannot overflow, whatever the clock's value.
    const uint64_t deadline = now() + milliseconds;
    // Example: the clock reads 1000 and the wait is 250, so the deadline is 1250 and the loop runs
    // until the clock reaches 1250. With 0, 1000 < 1000 is false at once.
    while (now() < deadline) {
        // Timers, input and paint events run during the wait, so handlers can re-enter the model;
        // running_ guards a second run.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sleeping 1 ms between passes keeps the loop from spinning a core.
        QThread::msleep(1);
    }
}

// ---------------------------------------------------------------------------------------------
// The window's state

ScriptModel::ScriptModel(toolkit::StyleContext& ctx, ScriptHost& host) : ctx_(ctx), host_(host) {
    const char* const header[] = {"Action", "1", "2", "3", "4", "5"};
    // Row 0 is the header: the action column, then the five parameter columns. The code column is
    // left without a heading.
    for (int c = 0; c < 6; ++c) StringGrid1.setCell(c, 0, QString::fromLatin1(header[c]));
    // Gives caption() English texts from the start. onChanged is still empty here, so the
    // changed() call inside has no effect.
    applyTexts(languages::EnglishText());
}

QString ScriptModel::caption(const QString& control) const {
    auto it = Captions.find(control);
    // An unknown control name gives an empty caption, which fillRow would then write into the row.
    return it == Captions.end() ? QString() : it->second;
}

void ScriptModel::applyTexts(const languages::TextTable& table) {
    for (const ItemLine& item : kItemLines)
        if (item.line >= 0) Captions[QString::fromLatin1(item.control)] = table.line(item.line);
    // These two keep their English texts in every language.
    Captions[QStringLiteral("Clearscript1")] = QStringLiteral("Clear script");
    Captions[QStringLiteral("ClearButtonHint")] = QStringLiteral("Clear current script");
    // Only the action column's header is translated; the column numbers stay.
    StringGrid1.setCell(0, 0, table.line(226));
    NewScriptMsg = table.line(225);
    changed();
}

void ScriptModel::changed() {
    if (onChanged) onChanged();
}

void ScriptModel::LoadDefaultScriptButtonClick() {
    LoadDefaultScript(StringGrid1);
    changed();
}

void ScriptModel::selectCell(int column, int row) {
    // A press on the header row or outside the grid leaves the current cell unchanged.
    if (row < 1 || row >= StringGrid1.RowCount() || column < 0 || column >= StringGrid1.ColCount()) return;
    Col = column;
    Row = row;
    changed();
}

// Clearing the interval makes mouse releases count again after the guard that Loadscript1Click
// arms.
void ScriptModel::Timer1Timer() { Timer1Interval = 0; }

bool ScriptModel::FormKeyDown(int key) {
    // Any other key returns false, so the window handles it as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    SpeedButton1Click();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The grid under the mouse

void ScriptModel::StringGrid1MouseUp(Qt::MouseButton button) {
    // A release while the guard is armed (for example 500 after a load) does nothing at all, not
    // even the reset of Col.
    if (Timer1Interval != 0) return;
    // A left release on the action column opens the pop-up menu, whose fillers then write the
    // current row.
    if (button == Qt::LeftButton && Col == 0) {
        if (requestPopup) requestPopup();
        return;
    }
    // In a parameter column, the panel first loses its stay-on-top style so the input box is
    // visible. A cancelled box leaves the cell, but the row is still loaded into the panel.
    if (Col >= 1) {
        host_.dropPanelTopmost();
        if (std::optional<QString> typed = host_.inputBox(QString(), QStringLiteral("# = "), StringGrid1.cell(Col, Row)))
            StringGrid1.setCell(Col, Row, *typed);
        loadRowIntoPanel();
    }
    // Col returns to 0, so a later release with no new selectCell opens the menu on a left button
    // instead of editing again.
    Col = 0;
    changed();
}

void ScriptModel::loadRowIntoPanel() {
    // A grid without the code column holds no steps to show.
    if (StringGrid1.ColCount() <= kCodeColumn) return;
    const int code = CellInt(StringGrid1.cell(kCodeColumn, Row));
    // A style code selects its list row. When getitemnumber gives -1, the list row stays where it
    // was.
    if (code < 100) {
        const int row = getitemnumber(code);
        if (row >= 0) host_.setListRow(row);
    }
    // A 114 row carries its stop percentage in column 1, which goes to the stop label.
    if (code == 114) host_.setStopPercentText(StringGrid1.cell(1, Row));
    host_.listClick();
    // Only rows with codes below 114 push their non-empty parameters to the sliders; column 1 of a
    // 114 row is a percentage.
    if (code < 114)
        for (int c = 1; c <= 5; ++c)
            if (const QString text = StringGrid1.cell(c, Row); !text.isEmpty())
                toolkit::SetSliderPosition(ctx_.panel, ctx_.flags, sliderOfColumn(c), CellInt(text));
}

// ---------------------------------------------------------------------------------------------
// Window menu

void ScriptModel::Newscript1Click() {
    // Only an OK answer clears the script.
    if (platform::AskOkCancel(nullptr, QString(), NewScriptMsg, platform::QuestionIcon::Question) !=
        platform::Answer::Ok)
        return;
    // Rows from 1 are cleared in the first kScriptColumns columns; the header row stays.
    for (int r = 1; r < StringGrid1.RowCount(); ++r)
        for (int c = 0; c < kScriptColumns; ++c) StringGrid1.setCell(c, r, QString());
    // Row becomes 1, or 0 when the grid has only the header row (RowCount 1 gives min(1, 0)).
    Row = std::min(1, StringGrid1.RowCount() - 1);
    changed();
}

void ScriptModel::Clearscript1Click() {
    if (!platform::AskYesNo(nullptr, QStringLiteral("Confirm"), kClearQuestion)) return;
    // Unlike a new script, this also blanks row 0 and every column of the grid.
    for (int r = 0; r < StringGrid1.RowCount(); ++r)
        for (int c = 0; c < StringGrid1.ColCount(); ++c) StringGrid1.setCell(c, r, QString());
    changed();
}

void ScriptModel::Loadscript1Click() {
    // The window is hidden and events processed, so it is gone before the modal dialog opens.
    host_.hideScriptWindow();
    host_.processMessages();
    const QString chosen = platform::OpenFileName(nullptr, OpenDialogInitialDir, QString(), kScriptFilter);
    if (!chosen.isEmpty()) {
        try {
            LoadStringGrid(StringGrid1, withScriptExtension(chosen));
        } catch (const std::exception& e) {
            // A load error is shown; whatever LoadStringGrid left in the grid stays.
            platform::ShowMessage(nullptr, QString::fromUtf8(e.what()));
        }
        // The current cell stays within the grid the file gave.
        Row = std::clamp(Row, std::min(1, StringGrid1.RowCount() - 1), StringGrid1.RowCount() - 1);
        // Example: after loading 3 rows with Row 10, Row becomes clamp(10, 1, 2) = 2.
        Col = std::clamp(Col, 0, StringGrid1.ColCount() - 1);
        changed();
    }
    // The click guard is armed after every load attempt, cancelled or not, until Timer1Timer
    // clears it.
    Timer1Interval = 500;
    host_.showScriptWindow();
}

void ScriptModel::Savescript1Click() {
    host_.hideScriptWindow();
    host_.processMessages();
    const platform::SaveChoice choice = platform::SaveFileName(nullptr, OpenDialogInitialDir, QString(), kScriptFilter);
    // The process's current directory becomes the dialog's starting folder whatever the user
    // chose.
    if (!OpenDialogInitialDir.isEmpty()) QDir::setCurrent(OpenDialogInitialDir);
    // A cancel or an empty name writes nothing.
    if (choice.accepted && !choice.fileName.isEmpty()) {
        try {
            SaveStringGrid(StringGrid1, withScriptExtension(choice.fileName));
        } catch (const std::exception& e) {
            platform::ShowMessage(nullptr, QString::fromUtf8(e.what()));
        }
    }
    host_.showScriptWindow();
}

// ---------------------------------------------------------------------------------------------
// Row fillers and line commands

void ScriptModel::fillRow(const QString& control, int code) {
    QString label = caption(control);
    // Qt mnemonic markers are dropped, so "&Swap" is stored as "Swap".
    label.remove(QLatin1Char('&'));
    StringGrid1.setCell(0, Row, label);
    // The parameters are blanked so a reused row keeps no old values.
    for (int c = 1; c <= 5; ++c) StringGrid1.setCell(c, Row, QString());
    StringGrid1.setCell(kCodeColumn, Row, QString::number(code));
    changed();
}

void ScriptModel::fillResizeRow(const QString& control, int code) {
    const QString title = QStringLiteral("Resize image");
    // The boxes default to the current source size. A cancel at either box leaves the row
    // untouched.
    const std::optional<QString> x = host_.inputBox(title, QStringLiteral("x = "), QString::number(ctx_.main.SourceWidth));
    if (!x) return;
    const std::optional<QString> y = host_.inputBox(title, QStringLiteral("y = "), QString::number(ctx_.main.SourceHeight));
    // A value such as "0", "-5" or "12a" abandons the row as well.
    if (!y || !isSize(*x) || !isSize(*y)) return;
    fillRow(control, code);
    StringGrid1.setCell(1, Row, *x);
    StringGrid1.setCell(2, Row, *y);
    changed();
}

void ScriptModel::Addcurrenteffect1Click() {
    const toolkit::PanelState& p = ctx_.panel;
    // The caption is the panel's list item at the host's current list row.
    StringGrid1.setCell(0, Row, p.ListBox1Items.value(host_.listRow()));
    for (int c = 1; c <= 5; ++c) {
        const Slider s = sliderOfColumn(c);
        // A hidden slider leaves its column empty, and the loader and runner skip empty columns.
        StringGrid1.setCell(c, Row, host_.sliderVisible(s) ? QString::number(p.position(s)) : QString());
    }
    StringGrid1.setCell(kCodeColumn, Row, QString::number(p.StyleIndex));
    // Row steps to the next row unless it is already 49 or the last row, so repeated adds fill
    // successive rows.
    if (Row < 49 && Row + 1 < StringGrid1.RowCount()) ++Row;
    changed();
}

// Each filler writes the code that Timer2Timer's switch runs: 105/106 store, 107/108 retrieve, 110
// swap, 111 restore, 101/109 resize, 102 contrast, 112 invert, 113 keep background, 114 stop
// percentage.
void ScriptModel::Storeleftpanelimage1Click() { fillRow(QStringLiteral("Storeleftpanelimage1"), 105); }
void ScriptModel::Storerightpanelimage1Click() { fillRow(QStringLiteral("Storerightpanelimage1"), 106); }
void ScriptModel::Retrievestoredimagetoleftpanel1Click() {
    fillRow(QStringLiteral("Retrievestoredimagetoleftpanel1"), 107);
}
void ScriptModel::Retrievestoredimagetorightpanel1Click() {
    fillRow(QStringLiteral("Retrievestoredimagetorightpanel1"), 108);
}
void ScriptModel::Swapleftandrightimages1Click() { fillRow(QStringLiteral("Swapleftandrightimages1"), 110); }
void ScriptModel::Restoresourceimage1Click() { fillRow(QStringLiteral("Restoresourceimage1"), 111); }
void ScriptModel::Resizesourceimage1Click() { fillResizeRow(QStringLiteral("Resizesourceimage1"), 101); }
void ScriptModel::Resizerightpanelimage1Click() { fillResizeRow(QStringLiteral("Resizerightpanelimage1"), 109); }
void ScriptModel::Automaticcontrast1Click() { fillRow(QStringLiteral("Automaticcontrast1"), 102); }
void ScriptModel::Invertcolors1Click() { fillRow(QStringLiteral("Invertcolors1"), 112); }
void ScriptModel::NoBlankDestClick() { fillRow(QStringLiteral("NoBlankDest"), 113); }

void ScriptModel::EndnexteffectafterX1Click() {
    fillRow(QStringLiteral("EndnexteffectafterX1"), 114);
    // The default of 50 is written into the row and also shown at once in the stop label and
    // marker.
    StringGrid1.setCell(1, Row, QStringLiteral("50"));
    host_.setStopPercentText(QStringLiteral("50"));
    host_.placeStopMarker();
    changed();
}

void ScriptModel::Insertline1Click() {
    ScriptGrid& g = StringGrid1;
    if (g.RowCount() >= kMaxScriptRows) return;  // a longer grid could not be loaded again
    g.setRowCount(g.RowCount() + 1);
    // Copying runs from the bottom up so no row is overwritten before it is copied. Example: 5
    // rows and Row 2 give 6 rows, with 5←4, 4←3, 3←2, then row 2 blanked.
    for (int r = g.RowCount() - 1; r > Row; --r)
        for (int c = 0; c < g.ColCount(); ++c) g.setCell(c, r, g.cell(c, r - 1));
    for (int c = 0; c < g.ColCount(); ++c) g.setCell(c, Row, QString());
    changed();
}

void ScriptModel::Deleteline1Click() {
    ScriptGrid& g = StringGrid1;
    // Rows below Row move up one and the last row is blanked; the row count stays. Example: 5 rows
    // and Row 1 give 1←2, 2←3, 3←4, then row 4 blanked.
    for (int r = Row; r < g.RowCount() - 1; ++r)
        for (int c = 0; c < g.ColCount(); ++c) g.setCell(c, r, g.cell(c, r + 1));
    for (int c = 0; c < g.ColCount(); ++c) g.setCell(c, g.RowCount() - 1, QString());
    changed();
}

// ---------------------------------------------------------------------------------------------
// The runner

void ScriptModel::SpeedButton1Click() {
    // The waits of a run handle user input: Run (or Enter) then must not start a second run inside it.
    if (running_) return;
    // The run only starts here: the panel is hidden, the overlay prepared and any preview aborted.
    // Timer2Interval asks the view to call Timer2Timer later.
    host_.hidePanel();
    host_.prepareOverlay();
    ctx_.flags.AbortRequested = true;  // a running preview stops
    host_.processMessages();
    Timer2Interval = 1000;
    changed();
}

void ScriptModel::resetStopPercentage() {
    host_.setStopPercentText(QStringLiteral("100"));
    host_.placeStopMarker();
}

void ScriptModel::automaticContrast() {
    toolkit::MainState& m = ctx_.main;
    // If the contrast work throws, Busy and the hourglass are cleared before the exception is
    // rethrown to Timer2Timer.
    m.Busy = true;
    host_.setHourGlass(true);
    try {
        // The work is done on a copy, so Image1 is replaced only when both filters succeed.
        Bitmap work = copy24(m.Image1);
        toolkit::EqualizeHistogram(work, 0.23f);
        toolkit::LocalContrastSharpen(work, work, 25);
        m.Image1 = std::move(work);
    } catch (...) {
        m.Busy = false;
        host_.setHourGlass(false);
        throw;
    }
    host_.pictureChanged(true);
    m.Busy = false;
    host_.setHourGlass(false);
    // History is saved only after a success.
    host_.saveToHistory(1);
}

bool ScriptModel::runStyleStep(int row, int code) {
    toolkit::StyleContext& ctx = ctx_;
    // A code without a row in the style list names no style: the step converts nothing.
    const int listRow = getitemnumber(code);
    if (listRow < 0) return true;
    host_.setListRow(listRow);
    host_.listClick();
    for (int c = 1; c <= 5; ++c)
        if (const QString text = StringGrid1.cell(c, row); !text.isEmpty())
            toolkit::SetSliderPosition(ctx.panel, ctx.flags, sliderOfColumn(c), CellInt(text));
    // Pending events run before Draw!, and the pause then lets the main window's conversion timer
    // run the style.
    host_.processMessages();
    host_.draw();
    host_.pause(1000);
    // If the conversion is still busy after the pause, the step polls every 250 ms. A set
    // AbortRequested then ends the whole run.
    while (ctx.main.Busy) {
        Delay(250);
        if (ctx.flags.AbortRequested) {
            host_.busyDisplay(false);
            host_.closePause();
            resetStopPercentage();
            return false;
        }
    }
    resetStopPercentage();
    // Background erasing is switched back on after each style step, so a 113 step affects only the
    // next style step.
    ctx.main.EraseBackground = true;
    ctx.panel.EraseBkCheckBox = false;
    host_.panelOptionsChanged();
    return true;
}

void ScriptModel::Timer2Timer() {
    toolkit::StyleContext& ctx = ctx_;
    // The interval drops to 0 so the start timer fires once per click.
    Timer2Interval = 0;
    changed();
    if (running_) return;
    ctx.flags.AbortRequested = true;
    host_.processMessages();
    // Every step's code is in the seventh column: a grid without it has nothing to run.
    if (StringGrid1.ColCount() <= kCodeColumn) {
        host_.releaseOverlay();
        host_.showPanel();
        platform::ShowMessage(nullptr, QStringLiteral("This script has %1 column(s) and no column of action codes "
                                                      "(the seventh), so no step was run.")
                                           .arg(StringGrid1.ColCount()));
        return;
    }
    // From here until the end, running_ blocks a second run and also an early exit from this
    // handler.
    running_ = true;
    host_.setSaveInProgressEnabled(false);
    AlphaBlendValue = 1;
    host_.setScriptOpacity(1);
    host_.setPanelOpacity(1);
    // The start picture is kept for code 111 and for restoreAfterRun.
    savedSource_ = copy24(ctx.main.Image1);
    toolkit::PanelState& p = ctx.panel;
    savedFrame_ = p.CheckBox1;
    savedText_ = p.CheckBox4;
    savedTexture_ = p.CheckBox3;
    // Frame, text and texture are off for every step; restoreAfterRun applies them once at the
    // end.
    p.CheckBox1 = p.CheckBox4 = p.CheckBox3 = false;
    host_.panelOptionsChanged();
    host_.busyDisplay(true);

    bool stopped = false;
    QString error;
    try {
        // Rows whose code cell is empty are skipped, such as the header row, whose code cell the
        // constructor never writes.
        for (int row = 0; row < StringGrid1.RowCount(); ++row) {
            const QString codeText = StringGrid1.cell(kCodeColumn, row);
            if (codeText.isEmpty()) continue;
            // Row follows the step, so the view highlights the row being run.
            Row = row;
            changed();
            const int code = CellInt(codeText);
            if (beforeStep) beforeStep(row, code);
            if (code < 100) {
                if (!runStyleStep(row, code)) {
                    stopped = true;
                    break;
                }
                continue;
            }
            // Columns 1 and 2 are the width and height for codes 101 and 109.
            const int a = CellInt(StringGrid1.cell(1, row)), b = CellInt(StringGrid1.cell(2, row));
            switch (code) {
                case 101: resizeleftimage(a, b); break;
                case 102: automaticContrast(); break;
                case 103: host_.rotateLeft(); break;
                case 104: host_.rotateRight(); break;
                case 105: Storeimage(ctx.main.Image1); break;
                case 106: Storeimage(ctx.main.Image2); break;
                case 107: Retrieveimage(QStringLiteral("left")); break;
                case 108: Retrieveimage(QStringLiteral("right")); break;
                case 109: resizerightimage(a, b); break;
                case 110: swapimages(); break;
                case 111: RestoreSourceBitmap(savedSource_); break;
                case 112:
                    host_.negativeImages();
                    host_.saveToHistory(1);
                    host_.saveToHistory(2);
                    break;
                case 113:
                    ctx.main.EraseBackground = false;
                    p.EraseBkCheckBox = true;
                    host_.panelOptionsChanged();
                    break;
                case 114: host_.setStopPercentText(StringGrid1.cell(1, row)); break;
                default: host_.setListRow(33); break;
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the loop, and its text is kept for the message after restoring.
        error = QString::fromUtf8(e.what());
    }
    // A failed step ends the run as a stop does: the options and the start picture come back and the
    // windows are usable again; then the user learns why.
    try {
        // The final frame, text and texture pass runs only when every row ran without a stop or an
        // error.
        restoreAfterRun(!stopped && error.isEmpty());
    } catch (const std::exception& e) {
        // The step's error takes precedence over a restore error. The fallback makes the windows
        // opaque and usable again.
        if (error.isEmpty()) error = QString::fromUtf8(e.what());
        AlphaBlendValue = 255;
        host_.setScriptOpacity(255);
        host_.setPanelOpacity(255);
        host_.releaseOverlay();
        host_.busyDisplay(false);
        host_.setSaveInProgressEnabled(true);
    }
    savedSource_ = Bitmap();
    running_ = false;
    changed();
    // The message comes only after the windows are restored and running_ is cleared.
    if (!error.isEmpty()) platform::ShowMessage(nullptr, platform::Translated("The script stopped: %1").arg(error));
}

void ScriptModel::restoreAfterRun(bool finish) {
    toolkit::PanelState& p = ctx_.panel;
    // The options come back in every case: a finish, a stop or an error.
    p.CheckBox1 = savedFrame_;
    p.CheckBox4 = savedText_;
    p.CheckBox3 = savedTexture_;
    host_.panelOptionsChanged();
    if (finish && (savedFrame_ || savedText_ || savedTexture_)) {
        // Frame, text and texture once, on the script's result: it becomes the source of style 14.
        swapimages();
        host_.setListRow(getitemnumber(14));
        host_.listClick();
        host_.processMessages();
        host_.draw();
        host_.pause(1000);
    }
    // The source gets the picture saved at the start of the run back, after any final pass.
    RestoreSourceBitmap(savedSource_);
    savedSource_ = Bitmap();
    host_.releaseOverlay();
    AlphaBlendValue = 255;
    host_.setScriptOpacity(255);
    host_.setPanelOpacity(255);
    host_.restoreApplication();
    host_.processMessages();
    host_.showPanel();
    host_.scriptWindowOnTop();
    host_.busyDisplay(false);
    host_.focusMainWindow();
    host_.setSaveInProgressEnabled(true);
    host_.expandPanelIfCollapsed();
    host_.processMessages();
    host_.placePanelBesideScript();
}

// ---------------------------------------------------------------------------------------------
// Picture operations

void ScriptModel::RestoreSourceBitmap(const Bitmap& bitmap) {
    toolkit::MainState& m = ctx_.main;
    host_.beforePictureChange();
    m.Image1 = copy24(bitmap);
    host_.pictureChanged(true);
    // The source size follows the restored bitmap.
    m.SourceWidth = m.Image1.width();
    m.SourceHeight = m.Image1.height();
    host_.setSourceLabel(host_.pictureName());
    host_.afterPictureChange();
    host_.saveToHistory(1);
}

void ScriptModel::swapimages() { host_.swapimages(); }

void ScriptModel::Storeimage(const Bitmap& bitmap) { stored_ = copy24(bitmap); }

void ScriptModel::Retrieveimage(const QString& side) {
    const QString s = side.toLower();
    const bool left = s == QLatin1String("left");
    // Nothing happens when nothing is stored or when the side is neither "left" nor "right" in any
    // letter case; "Right" works.
    if (!stored_ || (!left && s != QLatin1String("right"))) return;
    host_.beforePictureChange();
    (left ? ctx_.main.Image1 : ctx_.main.Image2) = copy24(*stored_);
    host_.pictureChanged(left);
    host_.afterPictureChange();
    host_.saveToHistory(left ? 1 : 2);
}

namespace {

// The picture resampled to a size checked before its pixels exist.
Bitmap resampled(const Bitmap& source, int width, int height) {
    // The size is checked before any pixels are allocated. The problem text becomes the exception
    // that Timer2Timer shows.
    if (const QString problem = pictures::PictureSizeProblem(width, height); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    Bitmap out(width, height);
    toolkit::SmoothResize(source, out);
    return out;
}

}  // namespace

void ScriptModel::resizeleftimage(int width, int height) {
    toolkit::MainState& m = ctx_.main;
    host_.beforePictureChange();
    // A width or height below 2 leaves the picture and the sizes unchanged.
    if (width < 2 || height < 2) return;
    host_.processMessages();
    m.Image1 = resampled(m.Image1, width, height);
    host_.pictureChanged(true);
    m.SourceWidth = width;
    m.SourceHeight = height;
    // Example: width 600 gives CropLeft 200; any width of 200 or less gives 0.
    ctx_.panel.CropLeft = width < 201 ? 0 : width / 2 - 100;
    ctx_.panel.CropTop = 0;
    // The source label changes only when an open-dialog file name is known.
    if (const QString file = host_.openDialogFileName(); !file.isEmpty()) host_.setSourceLabel(file);
    host_.afterPictureChange();
    host_.saveToHistory(1);
}

void ScriptModel::resizerightimage(int width, int height) {
    toolkit::MainState& m = ctx_.main;
    host_.beforePictureChange();
    if (width < 2 || height < 2) return;
    host_.processMessages();
    m.Image2 = resampled(m.Image2, width, height);
    host_.pictureChanged(false);
    m.ResultWidth = width;
    m.ResultHeight = height;
    host_.afterPictureChange();
    host_.saveToHistory(2);
}

// Uses tickCount when it is set, and the monotonic clock otherwise.
void ScriptModel::Delay(unsigned milliseconds) { tools::Delay(milliseconds, tickCount); }

}  // namespace tools
