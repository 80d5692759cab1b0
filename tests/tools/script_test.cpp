// The script window's model without a window: the .atw file and its limits, the default script, the
// grid's editing commands and row fillers, the mouse on the grid, the picture operations, Delay, and
// the runner's own decisions (what a step does with the panel, stops and failures).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "platform/questions.h"
#include "tests/styles/graphic_support.h"
#include "tests/support/hostile_files.h"
#include "styles/registry.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/resample.h"
#include <QRegularExpression>
#include "tools/script/script.h"
#include "tests/tools/script_support.h"

using namespace tools;
using graphic_test::Context;
using script_test::FakeHost;

namespace {

// Each test gets a temporary folder and a dialog script for queued file names and answers. It also
// gets a 300 x 200 patterned source beside a flat 300 x 200 result, and the style list's row texts
// in the panel.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // File tests write into this folder, so a failure to make it stops the test at once.
        ASSERT_TRUE(dir.isValid());
        c.main.Image1 = graphic_test::pattern(300, 200);
        c.main.Image2 = graphic_test::flat(300, 200, toolkit::Rgb{10, 20, 30});
        c.main.SourceWidth = 300;
        c.main.SourceHeight = 200;
        c.panel.ListBox1Items.clear();
        // The list rows get the registry's texts, so captions the model copies from the list, as
        // in the Add current effect test, are the real ones.
        for (const char* t : styles::ListRowTexts()) c.panel.ListBox1Items << QString::fromLatin1(t);
        model.Timer1Interval = 0;  // the click guard has run out
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Reads a saved script as lines. The file must end with CRLF, and the split then leaves one
    // empty item that is dropped, so "a\r\nb\r\n" yields two lines.
    QStringList fileLines(const QString& p) const {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_TRUE(all.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
    // Writes raw bytes, so tests can build files with any header or line ends.
    void writeFile(const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A grid of 7 columns whose rows hold these codes (and column 1 texts), from row 1 on.
    void steps(std::initializer_list<std::pair<const char*, const char*>> rows) {
        // Starts from a fresh grid so cells from an earlier call do not leak into this one; row 0
        // is left alone.
        model.StringGrid1 = ScriptGrid();
        int r = 1;
        for (auto [code, p1] : rows) {
            // The code goes in the action code column and the text in column 1, the first
            // parameter cell.
            model.StringGrid1.setCell(kCodeColumn, r, QLatin1String(code));
            model.StringGrid1.setCell(1, r, QLatin1String(p1));
            ++r;
        }
    }

    QTemporaryDir dir;
    // Tests queue file names and answers here for the model's dialogs and read its messages back.
    platform::DialogScript script;
    Context c;
    FakeHost host{c};
    // Declared after c and the host, because it takes c.ctx and the host when it is built.
    ScriptModel model{c.ctx, host};
};

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(ScriptTest, TheDefaultScriptSavesAs352LinesAndReadsBackUnchanged) {
    // The default script has 351 lines, but saving it writes 352: two for the column and row
    // counts, then 7 x 50 cells.
    EXPECT_EQ(DefaultScript().size(), 351);
    model.LoadDefaultScriptButtonClick();
    const ScriptGrid& g = model.StringGrid1;
    EXPECT_EQ(g.cell(0, 0), QStringLiteral("Action"));
    EXPECT_EQ(g.cell(0, 5), QStringLiteral("Merge source and result images"));
    EXPECT_EQ(g.cell(3, 3), QStringLiteral("75"));
    EXPECT_EQ(g.cell(kCodeColumn, 3), QStringLiteral("24"));
    EXPECT_EQ(g.cell(kCodeColumn, 5), QStringLiteral("13"));

    SaveStringGrid(g, path("default.atw"));
    const QStringList lines = fileLines(path("default.atw"));
    ASSERT_EQ(lines.size(), 352);
    EXPECT_EQ(lines.mid(0, 351), DefaultScript());
    EXPECT_EQ(lines[351], QString());  // column 6, row 49: an empty line
    // Saving and loading must round-trip: the 2 x 2 grid it is read into takes the file's size and
    // cells and compares equal.
    ScriptGrid back(2, 2);
    LoadStringGrid(back, path("default.atw"));
    EXPECT_EQ(back, g);
}

TEST_F(ScriptTest, TheMemoFillsUpToColumn6Row47) {
    // A memo whose every line names its place shows which cells it reaches.
    QStringList memo = DefaultScript();
    for (int k = 2; k < memo.size(); ++k) memo[k] = QString::number(k);
    ScriptGrid g(3, 3);
    // Cells fill column by column, 50 rows each, from memo index 2. Index 52 lands at column 1 row
    // 0, and 2 + 6 x 50 + 47 = 349 lands at column 6 row 47, the last cell filled; column 6 row 48
    // stays empty.
    LoadDefaultScript(g, memo);
    // The 3 x 3 grid is made 7 x 50 whatever size it had.
    EXPECT_EQ(g.ColCount(), 7);
    EXPECT_EQ(g.RowCount(), 50);
    EXPECT_EQ(g.cell(0, 0), QStringLiteral("2"));
    EXPECT_EQ(g.cell(1, 0), QStringLiteral("52"));
    EXPECT_EQ(g.cell(6, 47), QStringLiteral("349"));
    EXPECT_EQ(g.cell(6, 48), QString());
}

TEST_F(ScriptTest, AFileOf3ColumnsAnd10RowsGivesThatGridColumnByColumn) {
    // The header gives 3 columns and 10 rows, and 30 values follow column by column, so value 10
    // opens column 1 and 29 ends column 2.
    QByteArray bytes = "3\n10\r\n";  // LF line ends are read too
    for (int k = 0; k < 30; ++k) bytes += QByteArray::number(k) + "\r\n";
    writeFile(path("small.atw"), bytes);
    LoadStringGrid(model.StringGrid1, path("small.atw"));
    const ScriptGrid& g = model.StringGrid1;
    ASSERT_EQ(g.ColCount(), 3);
    ASSERT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.cell(0, 9), QStringLiteral("9"));
    EXPECT_EQ(g.cell(1, 0), QStringLiteral("10"));
    EXPECT_EQ(g.cell(2, 9), QStringLiteral("29"));
}

TEST_F(ScriptTest, ABadFileGetsAMessageAndLeavesTheGridAsItWas) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // Each bad header or body must produce a message containing the listed phrase; for a huge size
    // that is the number itself.
    const Case cases[] = {
        {"huge rows", "7\r\n1000000000\r\n", "1000000000"},
        {"huge columns", "100000\r\n2\r\n", "100000"},
        {"no rows", "7\r\n0\r\n", "row count"},
        {"negative", "-3\r\n10\r\n", "column count"},
        {"words", "seven\r\n50\r\n", "not a number"},
        {"short", "2\r\n3\r\na\r\nb\r\n", "ends early"},
        {"empty", "", "ends before"},
    };
    // The default script is loaded first so the test can check that every failed load leaves that
    // grid untouched.
    model.LoadDefaultScriptButtonClick();
    const ScriptGrid before = model.StringGrid1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeFile(path("bad.atw"), k.bytes);
        // The open dialog takes this queued name; one is queued for each case.
        script.openFiles.push_back(path("bad.atw"));
        model.Loadscript1Click();
        ASSERT_FALSE(script.messages().isEmpty());
        EXPECT_TRUE(script.messages().last().contains(QLatin1String(k.says))) << script.messages().last().toStdString();
        EXPECT_EQ(model.StringGrid1, before);
        EXPECT_EQ(model.Timer1Interval, 500);  // the click guard after Load script
    }
    // A file that does not exist gets a message quoting its path, and again the grid stays.
    script.openFiles.push_back(path("missing.atw"));
    model.Loadscript1Click();
    EXPECT_EQ(script.messages().last(), "File not found: \"" + path("missing.atw") + "\"");
    EXPECT_EQ(model.StringGrid1, before);
}

TEST_F(ScriptTest, APipeADeviceOrAFolderIsRefusedAtOnceBothWays) {
    model.LoadDefaultScriptButtonClick();
    const ScriptGrid before = model.StringGrid1;
    // Each hostile node comes with the phrase its refusal message must contain.
    for (const testsupport::HostileFile& f : testsupport::MakeHostileFiles(dir.path(), ".atw")) {
        SCOPED_TRACE(f.path.toStdString());
        script.openFiles.push_back(f.path);
        // Clearing asked resets the messages seen, so each node is checked for exactly one message
        // of its own.
        script.asked.clear();
        // The load must return promptly instead of waiting on a pipe or a device for data.
        EXPECT_LT(testsupport::Took([&] { model.Loadscript1Click(); }), 10000);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(f.path)) << script.messages()[0].toStdString();
        EXPECT_EQ(model.StringGrid1, before);
    }
    // Saved through a link to a pipe or a device: refused, and the node stays what it was.
    const bool device = testsupport::MakeNullDevice(path("null"));
    // The links point at pipe.atw and, when it was made, the null device, so a save by these names
    // reaches those nodes.
    ASSERT_TRUE(testsupport::makeLink(path("pipe.atw"), path("to-pipe.atw")));
    if (device) ASSERT_TRUE(testsupport::makeLink(path("null"), path("to-device.atw")));
    for (const char* name : {"to-pipe.atw", "to-device.atw"}) {
        if (!device && name == std::string("to-device.atw")) continue;
        SCOPED_TRACE(name);
        script.asked.clear();
        // The save dialog returns this link's path.
        script.saveFiles.push_back({true, path(name), 1});
        model.Savescript1Click();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains("not a regular file")) << script.messages()[0].toStdString();
    }
    // The pipe is still not a regular file, so the refused save did not replace it.
    EXPECT_FALSE(QFileInfo(path("pipe.atw")).isFile());
    if (!device) GTEST_SKIP() << "a device node cannot be made here (needs root); the pipe was checked";
    EXPECT_TRUE(testsupport::IsCharacterDevice(path("null")));
}

TEST_F(ScriptTest, SaveScriptAddsTheExtensionAndAFailedWriteSaysSo) {
    model.LoadDefaultScriptButtonClick();
    // A name without the extension is saved as mine.atw.
    script.saveFiles.push_back({true, path("mine"), 1});
    model.Savescript1Click();
    EXPECT_TRUE(QFile::exists(path("mine.atw")));
    // A folder that does not exist makes the save fail with a message naming the file it could not
    // create.
    script.saveFiles.push_back({true, path("no/such/folder/x.atw"), 1});
    model.Savescript1Click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("Cannot create file \"" + path("no/such/folder/x.atw") + "\""))
        << script.messages()[0].toStdString();
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST_F(ScriptTest, InsertLineAtRow49MakesRow50AndA359LineFile) {
    // Inserting at row 49 of the 50-row default grid makes 51 rows and pushes the old row 49 down
    // to row 50. The file then holds 2 + 7 x 51 = 359 lines, with 51 as its second line.
    model.LoadDefaultScriptButtonClick();
    model.StringGrid1.setCell(0, 49, QStringLiteral("last"));
    model.Row = 49;
    model.Insertline1Click();
    EXPECT_EQ(model.StringGrid1.RowCount(), 51);
    EXPECT_EQ(model.StringGrid1.cell(0, 49), QString());
    EXPECT_EQ(model.StringGrid1.cell(0, 50), QStringLiteral("last"));
    SaveStringGrid(model.StringGrid1, path("51.atw"));
    const QStringList lines = fileLines(path("51.atw"));
    EXPECT_EQ(lines.size(), 359);
    EXPECT_EQ(lines[1], QStringLiteral("51"));
}

TEST_F(ScriptTest, InsertAndDeleteMoveTheRowsBelowTheCurrentOne) {
    model.LoadDefaultScriptButtonClick();
    // Inserting at row 2 pushes "Store right image" to row 3 and grows the grid to 51 rows.
    // Deleting at row 2 pulls it back without shrinking the grid.
    model.Row = 2;
    model.Insertline1Click();
    EXPECT_EQ(model.StringGrid1.cell(0, 2), QString());
    EXPECT_EQ(model.StringGrid1.cell(0, 3), QStringLiteral("Store right image"));
    model.Deleteline1Click();
    EXPECT_EQ(model.StringGrid1.cell(0, 2), QStringLiteral("Store right image"));
    EXPECT_EQ(model.StringGrid1.cell(kCodeColumn, 5), QStringLiteral("13"));
    EXPECT_EQ(model.StringGrid1.RowCount(), 51);  // Delete keeps the row count

    model.StringGrid1.setCell(2, 50, QStringLiteral("x"));
    model.Row = 50;
    model.Deleteline1Click();  // the last row: it only empties
    EXPECT_EQ(model.StringGrid1.cell(2, 50), QString());
    // Rows above the deleted one keep their cells.
    EXPECT_EQ(model.StringGrid1.cell(0, 5), QStringLiteral("Merge source and result images"));
}

TEST_F(ScriptTest, NewScriptKeepsTheHeaderAndClearScriptEmptiesIt) {
    model.LoadDefaultScriptButtonClick();
    model.Row = 4;
    // The first queued answer is Cancel, which leaves the script as it was, with row 1 still
    // reading "Pencil sketch 1".
    script.answers.push_back(platform::Answer::Cancel);
    model.Newscript1Click();
    EXPECT_EQ(model.StringGrid1.cell(0, 1), QStringLiteral("Pencil sketch 1"));
    // After Ok the script restarts: row 0 keeps its first six header cells, every row below is
    // emptied, and the current row goes back to 1.
    script.answers.push_back(platform::Answer::Ok);
    model.Newscript1Click();
    EXPECT_EQ(script.asked.back().text, QStringLiteral("Are you sure you wish to start a new script?"));
    EXPECT_EQ(model.Row, 1);
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(model.StringGrid1.cell(c, 0).isEmpty());
    EXPECT_EQ(model.StringGrid1.cell(0, 1), QString());
    EXPECT_EQ(model.StringGrid1.cell(kCodeColumn, 3), QString());

    script.answers.push_back(platform::Answer::Ok);  // Yes
    // Clear empties row 0 as well, all seven cells.
    model.Clearscript1Click();
    EXPECT_EQ(script.asked.back().text, QStringLiteral("Are you sure you want to clear this script?"));
    for (int c = 0; c < 7; ++c) EXPECT_EQ(model.StringGrid1.cell(c, 0), QString());
}

TEST_F(ScriptTest, GetItemNumberFollowsTheStyleList) {
    // Expected list row for each style index 0 to 30, in style order; an index outside that range
    // gives -1.
    const int rows[31] = {1, 2, 3, 8, 11, 12, 13, 14, 15, 16, 23, 24, 32, 34, 36, 17,
                          4, 25, 26, 33, 18, 9, 27, 5, 6, 28, 29, 19, 20, 30, 21};
    for (int s = 0; s < 31; ++s) EXPECT_EQ(getitemnumber(s), rows[s]) << "style " << s;
    EXPECT_EQ(getitemnumber(-1), -1);
    EXPECT_EQ(getitemnumber(31), -1);
}

TEST_F(ScriptTest, AddCurrentEffectWritesTheVisibleSlidersAndMovesDownBelowRow49) {
    struct HiddenP3 : FakeHost {
        using FakeHost::FakeHost;
        // Hiding TrackBar5 leaves column 3 empty, while columns 1, 2, 4 and 5 get 11, 22, 44 and
        // 55.
        bool sliderVisible(toolkit::Slider s) const override { return s != toolkit::TrackBar5; }
    } hidden(c);
    ScriptModel m(c.ctx, hidden);
    c.sliders({11, 22, 33, 44, 55});
    c.panel.StyleIndex = 16;
    // List row 4 supplies the caption for column 0, and the code column takes the style index, 16.
    hidden.listRow_ = 4;
    m.Row = 48;
    m.Addcurrenteffect1Click();
    EXPECT_EQ(m.StringGrid1.cell(0, 48), c.panel.ListBox1Items[4]);
    EXPECT_EQ(m.StringGrid1.cell(1, 48), QStringLiteral("11"));
    EXPECT_EQ(m.StringGrid1.cell(2, 48), QStringLiteral("22"));
    EXPECT_EQ(m.StringGrid1.cell(3, 48), QString());  // P3's slider is hidden
    EXPECT_EQ(m.StringGrid1.cell(4, 48), QStringLiteral("44"));
    EXPECT_EQ(m.StringGrid1.cell(5, 48), QStringLiteral("55"));
    EXPECT_EQ(m.StringGrid1.cell(kCodeColumn, 48), QStringLiteral("16"));
    // Adding an effect moves the current row on by one, from 48 to 49.
    EXPECT_EQ(m.Row, 49);
    m.Insertline1Click();  // row 49 stays the last one that moves on, however long the grid
    m.Addcurrenteffect1Click();
    EXPECT_EQ(m.StringGrid1.cell(kCodeColumn, 49), QStringLiteral("16"));
    EXPECT_EQ(m.Row, 49);
}

TEST_F(ScriptTest, SpecialItemsWriteTheirCaptionAndCode) {
    model.Row = 3;
    // A stale parameter cell is cleared when a special item is written over its row.
    model.StringGrid1.setCell(2, 3, QStringLiteral("stale"));
    model.Storerightpanelimage1Click();
    EXPECT_EQ(model.StringGrid1.cell(0, 3), QStringLiteral("Store right image"));
    EXPECT_EQ(model.StringGrid1.cell(2, 3), QString());
    EXPECT_EQ(model.StringGrid1.cell(kCodeColumn, 3), QStringLiteral("106"));

    // The stop item writes 50 as its percentage and code 114, and places the panel's stop marker
    // at that same value.
    model.EndnexteffectafterX1Click();
    EXPECT_EQ(model.StringGrid1.cell(0, 3), QStringLiteral("Stop next effect after X%"));
    EXPECT_EQ(model.StringGrid1.cell(1, 3), QStringLiteral("50"));
    EXPECT_EQ(model.StringGrid1.cell(kCodeColumn, 3), QStringLiteral("114"));
    EXPECT_EQ(host.calls.last(), QStringLiteral("marker 50"));
}

TEST_F(ScriptTest, AResizeRowNeedsTwoWholeSizesAboveZero) {
    struct Case {
        std::optional<QString> x, y;
        bool written;
    };
    // Only two whole numbers above 0 write code 109 with the sizes. A cancelled box, zero, a
    // decimal, a sign or an empty answer writes nothing.
    const Case cases[] = {
        {QStringLiteral("640"), QStringLiteral("480"), true},
        {QStringLiteral("640"), std::nullopt, false},
        {std::nullopt, QStringLiteral("480"), false},
        {QStringLiteral("0"), QStringLiteral("480"), false},
        {QStringLiteral("640"), QStringLiteral("4.5"), false},
        {QStringLiteral("-5"), QStringLiteral("480"), false},
        {QStringLiteral(""), QStringLiteral("480"), false},
    };
    for (const Case& k : cases) {
        // A fresh grid each time, so a cell written by one case cannot satisfy the next.
        model.StringGrid1 = ScriptGrid();
        host.typed = {k.x, k.y};
        host.prompts.clear();
        model.Row = 2;
        model.Resizerightpanelimage1Click();
        EXPECT_EQ(host.prompts.value(0), QStringLiteral("x = 300"));  // both items propose the source size
        if (k.x) {
            EXPECT_EQ(host.prompts.value(1), QStringLiteral("y = 200"));
        }
        EXPECT_EQ(model.StringGrid1.cell(kCodeColumn, 2), k.written ? QStringLiteral("109") : QString());
        if (k.written) {
            EXPECT_EQ(model.StringGrid1.cell(1, 2), QStringLiteral("640"));
            EXPECT_EQ(model.StringGrid1.cell(2, 2), QStringLiteral("480"));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The mouse on the grid

TEST_F(ScriptTest, MouseReleasesOpenTheMenuOrTheEntryBoxByTheSelectedColumn) {
    // Counts menu requests instead of opening a real menu.
    int popups = 0;
    model.requestPopup = [&] { ++popups; };
    model.LoadDefaultScriptButtonClick();

    // A left release with column 0 selected asks for the menu and opens no entry box.
    model.selectCell(0, 3);
    model.StringGrid1MouseUp(Qt::LeftButton);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(host.prompts.isEmpty());

    model.StringGrid1MouseUp(Qt::RightButton);  // selection in column 0: only moves to column 0
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(host.prompts.isEmpty());
    EXPECT_TRUE(host.calls.isEmpty());

    // A right release on a parameter cell opens an entry box with the cell's value and writes the
    // answer there. It then returns the selection to column 0 of the same row and loads that row
    // into the panel.
    model.selectCell(2, 3);
    host.typed = {QStringLiteral("150")};
    model.StringGrid1MouseUp(Qt::RightButton);
    EXPECT_EQ(host.prompts, QStringList{QStringLiteral("# = 211")});
    EXPECT_EQ(model.StringGrid1.cell(2, 3), QStringLiteral("150"));
    EXPECT_EQ(model.Col, 0);
    EXPECT_EQ(model.Row, 3);
    // The row went to the panel: list row of style 24, the click, the sliders.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("row 6"), QStringLiteral("click")}));
    // The 150 just written in column 2 reaches TrackBar2.
    EXPECT_EQ(c.panel.position(toolkit::TrackBar2), 150);
    EXPECT_EQ(c.panel.position(toolkit::TrackBar4), 255);

    // While the guard timer has an interval, a left release on column 0 is ignored and no second
    // menu is asked for.
    model.Timer1Interval = 500;  // the click guard runs
    model.selectCell(0, 3);
    model.StringGrid1MouseUp(Qt::LeftButton);
    EXPECT_EQ(popups, 1);
}

TEST_F(ScriptTest, LoadingARowIntoThePanelFollowsItsCode) {
    c.sliders({1, 1, 1, 1, 1});
    // A stop row shows its percentage and moves no slider; a resize row moves P1 and P2.
    steps({{"114", "30"}, {"101", "90"}});
    // Column 2 of the code-101 row gives TrackBar2 its 70, beside TrackBar1's 90 from column 1.
    model.StringGrid1.setCell(2, 2, QStringLiteral("70"));
    model.selectCell(1, 1);
    model.StringGrid1MouseUp(Qt::LeftButton);
    // The stop row's 30 goes to the stop box while TrackBar1 stays at 1.
    EXPECT_EQ(host.stopText, QStringLiteral("30"));
    EXPECT_EQ(c.panel.position(toolkit::TrackBar1), 1);
    model.selectCell(1, 2);
    model.StringGrid1MouseUp(Qt::LeftButton);
    EXPECT_EQ(c.panel.position(toolkit::TrackBar1), 90);
    EXPECT_EQ(c.panel.position(toolkit::TrackBar2), 70);
    EXPECT_EQ(host.calls.filter(QStringLiteral("row")).size(), 0);  // neither code names a list row
}

// ---------------------------------------------------------------------------------------------
// Picture operations

TEST_F(ScriptTest, ResizingTheLeftPictureSetsTheCropAndStoresASourceSnapshot) {
    struct Case {
        int w, h, cropLeft;
    };
    // Crop left by width: 800 gives 300 and 202 gives 1, while 201 and 150 give 0; crop top ends
    // at 0 each time.
    for (const Case k : {Case{800, 600, 300}, Case{150, 100, 0}, Case{201, 50, 0}, Case{202, 50, 1}}) {
        c.panel.CropLeft = c.panel.CropTop = 77;
        model.resizeleftimage(k.w, k.h);
        EXPECT_EQ(c.main.Image1.width(), k.w);
        EXPECT_EQ(c.main.Image1.height(), k.h);
        EXPECT_EQ(c.main.SourceWidth, k.w);
        EXPECT_EQ(c.main.SourceHeight, k.h);
        EXPECT_EQ(c.panel.CropLeft, k.cropLeft) << k.w;
        EXPECT_EQ(c.panel.CropTop, 0);
    }
    // One source snapshot per resize, four in all.
    EXPECT_EQ(host.snapshots1, 4);
    EXPECT_EQ(host.sourceLabel, QString());  // no file in the open dialog: the caption stays
    // Once the open dialog has a file name, the caption is set to it.
    host.openFile = QStringLiteral("/pictures/a.jpg");
    model.resizeleftimage(30, 30);
    EXPECT_EQ(host.sourceLabel, QStringLiteral("/pictures/a.jpg"));
}

TEST_F(ScriptTest, ASideBelow2ChangesNothingButTheViewHandling) {
    // Each pair has a side below 2. Both calls only record "before" and leave both pictures and
    // the snapshot counts as they were.
    for (auto [w, h] : {std::pair{1, 600}, std::pair{600, 1}, std::pair{0, 0}, std::pair{-5, 40}}) {
        host.calls.clear();
        model.resizeleftimage(w, h);
        model.resizerightimage(w, h);
        EXPECT_EQ(host.calls, (QStringList{QStringLiteral("before"), QStringLiteral("before")}));
    }
    EXPECT_EQ(c.main.Image1.width(), 300);
    EXPECT_EQ(c.main.Image2.width(), 300);
    EXPECT_EQ(host.snapshots1 + host.snapshots2, 0);
    // A valid size replaces the result picture, records 40 x 30 as the result size and stores one
    // result snapshot.
    model.resizerightimage(40, 30);
    EXPECT_EQ(c.main.Image2.width(), 40);
    EXPECT_EQ(c.main.ResultWidth, 40);
    EXPECT_EQ(c.main.ResultHeight, 30);
    EXPECT_EQ(host.snapshots2, 1);
    EXPECT_THROW(model.resizerightimage(40000, 40000), std::exception);  // checked before its pixels exist
    EXPECT_EQ(c.main.Image2.width(), 40);
}

TEST_F(ScriptTest, RetrievingPutsTheStoredPictureBackWithoutTheRecordedSizes) {
    // With nothing stored yet, retrieving does nothing, not even a snapshot.
    model.Retrieveimage(QStringLiteral("left"));  // nothing stored yet
    EXPECT_EQ(host.snapshots1, 0);
    c.main.Image2 = graphic_test::flat(120, 80, toolkit::Rgb{1, 2, 3});
    model.Storeimage(c.main.Image2);
    c.main.Image2 = graphic_test::flat(10, 10, toolkit::Rgb{9, 9, 9});  // the store is a copy
    // The side name is matched regardless of case, so LEFT and Right both work.
    model.Retrieveimage(QStringLiteral("LEFT"));
    EXPECT_EQ(c.main.Image1.width(), 120);
    EXPECT_EQ(graphic_test::at(c.main.Image1, 5, 5), (toolkit::Rgb{1, 2, 3}));
    // The recorded source size stays 300 although the picture is now 120 wide.
    EXPECT_EQ(c.main.SourceWidth, 300);
    EXPECT_EQ(host.snapshots1, 1);
    model.Retrieveimage(QStringLiteral("Right"));
    EXPECT_EQ(c.main.Image2.width(), 120);
    EXPECT_EQ(host.snapshots2, 1);
    // A side name other than left or right changes nothing.
    model.Retrieveimage(QStringLiteral("middle"));
    EXPECT_EQ(host.snapshots1 + host.snapshots2, 2);
}

TEST_F(ScriptTest, RestoringTheSourceRecordsItsSizeAndCaption) {
    // The size is recorded, the caption is the host's picture name, one source snapshot is stored,
    // and the change is bracketed by before and after.
    model.RestoreSourceBitmap(graphic_test::flat(64, 48, toolkit::Rgb{5, 5, 5}));
    EXPECT_EQ(c.main.Image1.width(), 64);
    EXPECT_EQ(c.main.SourceWidth, 64);
    EXPECT_EQ(c.main.SourceHeight, 48);
    EXPECT_EQ(host.sourceLabel, QStringLiteral("photo"));
    EXPECT_EQ(host.snapshots1, 1);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
}

TEST(ScriptDelay, WaitsItsTimeAcrossThe32BitWrapOfTheClock) {
    using clock = std::chrono::steady_clock;
    // Real time is measured alongside, so the check does not depend on the tick function being
    // right.
    const auto start = clock::now();
    const uint64_t base = (uint64_t(1) << 32) - 100;  // a 32-bit deadline would wrap here
    // The ticks passed to Delay count real milliseconds from that base, so the 250 ms wait crosses
    // the point where a 32-bit count wraps.
    auto ticks = [&] {
        return base + uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
    };
    // Delay must wait the full 250 ms of real time.
    Delay(250, ticks);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(250));
    const auto before0 = clock::now();
    // A zero delay returns at once.
    Delay(0, ticks);
    EXPECT_LT(clock::now() - before0, std::chrono::milliseconds(50));
}

// ---------------------------------------------------------------------------------------------
// The runner's decisions

TEST_F(ScriptTest, AGridWithoutTheCodeColumnRunsNothingAndSaysWhy) {
    // Three columns are too few to hold the action code column, so the 13 in column 2 is not taken
    // as a code.
    model.StringGrid1 = ScriptGrid(3, 10);
    model.StringGrid1.setCell(2, 1, QStringLiteral("13"));
    // Start arms the step timer at 1000; the test then calls its handler directly.
    model.SpeedButton1Click();
    EXPECT_EQ(model.Timer2Interval, 1000);
    model.Timer2Timer();
    EXPECT_EQ(host.draws, 0);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QLatin1String("no column of action codes")));
    // A run that never starts leaves save-in-progress on and the opacity at 255.
    EXPECT_TRUE(host.saveInProgress);
    EXPECT_EQ(host.scriptOpacity, 255);
}

TEST_F(ScriptTest, OnlyRowsWithACodeRunAndEachStyleStepUsesItsCells) {
    // Only row 2 has a code, so one draw and one pause happen; rows 1 and 3 are passed over.
    steps({{"", ""}, {"24", "63"}, {"", ""}});
    model.StringGrid1.setCell(5, 2, QStringLiteral("999"));  // held to the slider's range
    c.sliders({1, 1, 1, 1, 1});
    model.Timer2Timer();
    EXPECT_EQ(host.draws, 1);
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(c.panel.StyleIndex, 24);
    EXPECT_EQ(c.panel.position(toolkit::TrackBar1), 63);
    EXPECT_EQ(c.panel.position(toolkit::TrackBar2), 1);  // empty cell: slider unchanged
    // The 999 from column 5 ends as 255 on TrackBar4.
    EXPECT_EQ(c.panel.position(toolkit::TrackBar4), 255);
    // The panel is first moved to list row 6, which getitemnumber gives for style 24.
    EXPECT_EQ(host.calls.first(), QStringLiteral("row 6"));
}

TEST_F(ScriptTest, Codes113And114ActOnTheNextStyleStepOnly) {
    // The erase box is ticked for the following style step only, and 114's 30 is in force for that
    // step only. The first draw sees erase off and stop 30; the second sees erase back on and stop
    // 100.
    steps({{"113", ""}, {"114", "30"}, {"0", ""}, {"0", ""}});
    model.Timer2Timer();
    ASSERT_EQ(host.draws, 2);
    EXPECT_EQ(host.eraseAtDraw, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.stopAtDraw, (QStringList{QStringLiteral("30"), QStringLiteral("100")}));
    // After the run both settings are back: stop text 100 and the erase box unticked.
    EXPECT_EQ(host.stopText, QStringLiteral("100"));
    EXPECT_FALSE(c.panel.EraseBkCheckBox);
}

TEST_F(ScriptTest, CodesWithoutAnActionOnlyMoveTheListSelection) {
    // None of these codes draws; only two of them select a list row, each time row 33.
    steps({{"120", ""}, {"100", ""}, {"45", ""}, {"-2", ""}});
    model.Timer2Timer();
    EXPECT_EQ(host.draws, 0);
    EXPECT_EQ(host.calls.filter(QStringLiteral("row")), (QStringList{QStringLiteral("row 33"), QStringLiteral("row 33")}));
}

TEST_F(ScriptTest, PictureStepsCallTheirOperations) {
    // Codes 103, 104 and 112 call rotate left, rotate right and negative, in that order.
    steps({{"103", ""}, {"104", ""}, {"112", ""}});
    model.Timer2Timer();
    EXPECT_EQ(host.calls.filter(QRegularExpression(QStringLiteral("rotate|negative"))),
              (QStringList{QStringLiteral("rotate left"), QStringLiteral("rotate right"), QStringLiteral("negative")}));
    EXPECT_EQ(host.snapshots2, 1);      // the inverted result
    EXPECT_EQ(host.snapshots1, 1 + 1);  // the inverted source, then the start picture put back
}

TEST_F(ScriptTest, AutomaticContrastUsesTheScriptsOwnStrengths) {
    toolkit::Bitmap expected;
    // Built by hand from a copy of the source with the fixed strengths 0.23 for the equalizing and
    // 25 for the sharpening, applied in that order.
    expected.assign(c.main.Image1);
    toolkit::EqualizeHistogram(expected, 0.23f);
    toolkit::LocalContrastSharpen(expected, expected, 25);
    // After codes 102 and 105 the stored picture must equal the hand-made one, and Busy is off
    // once the run ends.
    steps({{"102", ""}, {"105", ""}});
    model.Timer2Timer();
    ASSERT_TRUE(model.StoredBitmap().has_value());
    EXPECT_TRUE(toolkit::BitmapsEqual(*model.StoredBitmap(), expected));
    EXPECT_FALSE(c.main.Busy);
}

TEST_F(ScriptTest, TheOptionBoxesAreHeldBackAndAppliedOnceThroughStyle14) {
    // The frame box is ticked when the run starts.
    c.panel.CheckBox1 = true;  // add a frame
    bool frameDuringSteps = true;
    // Notes the frame box at the first draw only, the one made by the step.
    host.onDraw = [&] {
        if (host.draws == 1) frameDuringSteps = c.panel.CheckBox1;
    };
    // One step, then a finishing draw through style 14, whose list row is 36. The frame box is off
    // during the step and back on afterwards, CheckBox3 stays off, and the start picture is put
    // back.
    steps({{"0", ""}});
    const toolkit::Bitmap start = toolkit::Bitmap(c.main.Image1);
    model.Timer2Timer();
    EXPECT_FALSE(frameDuringSteps);
    ASSERT_EQ(host.draws, 2);
    EXPECT_EQ(host.calls.filter(QStringLiteral("row")).last(), QStringLiteral("row 36"));
    EXPECT_TRUE(c.panel.CheckBox1);
    EXPECT_FALSE(c.panel.CheckBox3);
    EXPECT_TRUE(toolkit::BitmapsEqual(c.main.Image1, start));
}

TEST_F(ScriptTest, AStepThatFailsIsShownAndTheStartPictureAndWindowsComeBack) {
    // CheckBox4 is on when the run starts and must be on again afterwards.
    c.panel.CheckBox4 = true;
    steps({{"110", ""}, {"105", ""}, {"0", ""}});
    // The hook throws when the runner reaches row 2, which ends the run. The message carries the
    // exception's text, and no draw happens.
    model.beforeStep = [](int row, int) {
        if (row == 2) throw std::runtime_error("disk on fire");
    };
    const toolkit::Bitmap start = toolkit::Bitmap(c.main.Image1);
    model.Timer2Timer();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QLatin1String("disk on fire")));
    EXPECT_EQ(host.draws, 0);  // neither the failed steps nor the finishing step
    // The start picture, the option box, save-in-progress and both opacity values come back, and
    // the runner is no longer running.
    EXPECT_TRUE(toolkit::BitmapsEqual(c.main.Image1, start));
    EXPECT_TRUE(c.panel.CheckBox4);
    EXPECT_TRUE(host.saveInProgress);
    EXPECT_EQ(host.scriptOpacity, 255);
    EXPECT_EQ(model.AlphaBlendValue, 255);
    EXPECT_FALSE(model.running());
}

TEST_F(ScriptTest, AStopDuringTheBusyWaitEndsTheRunWithoutTheFinishingStep) {
    // CheckBox3 must come back on after the stopped run.
    c.panel.CheckBox3 = true;
    steps({{"0", ""}, {"0", ""}});
    // The conversion is still running after the pause, and the user stops it.
    host.onDraw = [&] {
        // The first draw leaves the conversion busy and asks for a stop, so the runner sees both
        // while it waits.
        c.main.Busy = true;
        c.flags.AbortRequested = true;
    };
    model.tickCount = [] {
        // The static count persists across calls and advances 100 per call, so any wait timed by
        // it passes within a few calls.
        static uint64_t t = 0;
        return t += 100;
    };
    model.Timer2Timer();
    c.main.Busy = false;
    // Only the step's draw happens. The stop ends the run before the finishing step, the settings
    // are restored, and no message is shown.
    EXPECT_EQ(host.draws, 1);
    EXPECT_TRUE(c.panel.CheckBox3);
    EXPECT_TRUE(host.saveInProgress);
    EXPECT_EQ(host.stopText, QStringLiteral("100"));
    EXPECT_TRUE(script.messages().isEmpty());
}

}  // namespace
