// Parameter files: the .atq reader's rules on plain text, and the panel's Load and Save commands with
// the brush set and the pictures a file names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "brush_support.h"
#include "panel/custom_brushes.h"
#include "panel/parameter_files.h"
#include "panel_fixture.h"
#include "platform/questions.h"
#include "styles/registry.h"
#include "tests/support/hostile_files.h"
#include "tests/support/read_only_folder.h"

using namespace panel;

namespace {

// A file as the panel writes it: style i's values are 10 i + c, with these brushes and names.
QStringList savedLines(int row, const QStringList& brushes = {}, const QString& source = {}, const QString& result = {}) {
    QStringList l;
    for (int i = 0; i < kParameterStyles; ++i) {
        l << QStringLiteral("[%1]").arg(i);
        for (int c = 0; c < 5; ++c) l << QString::number(10 * i + c);
    }
    l << QString::number(row) << QLatin1String(kBrushSection);
    l += brushes;
    l << QLatin1String(kNamesSection) << source << result;
    return l;
}

QByteArray crlf(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += l.toUtf8() + "\r\n";
    return out;
}

}  // namespace

TEST(ParameterFile, AWrittenFileHas191PlusNLinesAndReadsBackTheSame) {
    toolkit::ParamTable table{};
    for (int i = 0; i < kParameterStyles; ++i)
        for (int c = 0; c < 5; ++c) table[size_t(i)][size_t(c)] = 10 * i + c;
    table[3][2] = -7;
    table[31][0] = 99;  // rows beyond the 31 styles are not written
    const QByteArray text = WriteParameterFile(table, 12, {"/b/one.png", "/b/two.png"}, "/p/s.jpg", "/p/r.png");
    QStringList expected = savedLines(12, {"/b/one.png", "/b/two.png"}, "/p/s.jpg", "/p/r.png");
    expected[6 * 3 + 3] = "-7";
    EXPECT_EQ(text, crlf(expected));
    EXPECT_EQ(text.count("\r\n"), 191 + 2);

    const ParameterFileText f = ReadParameterFile(text);
    EXPECT_EQ(f.blocks, kParameterStyles);
    EXPECT_FALSE(f.emptyHeader);
    for (int i = 0; i < kParameterStyles; ++i)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(f.values[size_t(i)][size_t(c)], table[size_t(i)][size_t(c)]);
    EXPECT_EQ(f.row, 12);
    EXPECT_TRUE(f.brushSection);
    EXPECT_EQ(f.brushPaths, (QStringList{"/b/one.png", "/b/two.png"}));
    EXPECT_TRUE(f.namesSection);
    EXPECT_EQ(f.sourcePath, "/p/s.jpg");
    EXPECT_EQ(f.resultPath, "/p/r.png");
}

TEST(ParameterFile, TheReadersRulesForShortAndOddFiles) {
    // Cut after the 10th block: styles 0 to 9, and the last value read is taken as the row.
    ParameterFileText f = ReadParameterFile(crlf(savedLines(5).mid(0, 60)));
    EXPECT_EQ(f.blocks, 10);
    EXPECT_EQ(f.values[9][4], 94);
    EXPECT_EQ(f.row, 94);
    EXPECT_FALSE(f.brushSection);
    EXPECT_FALSE(f.namesSection);

    // The k-th block goes to style k - 1 whatever its header says; a line without "[" ends the blocks
    // and is the row; text where a number belongs is 0.
    f = ReadParameterFile("[17]\n1\nx\n3\n4\n5\n[2]\n6\n7\n8\n9\n10\n4\n[Source and result filenames]\na\nb\n");
    EXPECT_EQ(f.blocks, 2);
    EXPECT_EQ(f.values[0], (std::array{1, 0, 3, 4, 5}));
    EXPECT_EQ(f.values[1][0], 6);
    EXPECT_EQ(f.row, 4);
    EXPECT_FALSE(f.brushSection);  // no brush section: the names follow the row at once
    EXPECT_TRUE(f.namesSection);
    EXPECT_EQ(f.sourcePath, "a");

    // An empty line where a header belongs stops the reading; the blocks before it count.
    f = ReadParameterFile("[0]\n1\n2\n3\n4\n5\n\n[1]\n");
    EXPECT_TRUE(f.emptyHeader);
    EXPECT_EQ(f.blocks, 1);

    // Nothing between the two sections: an empty brush set.
    f = ReadParameterFile(crlf(savedLines(3)));
    EXPECT_TRUE(f.brushSection);
    EXPECT_TRUE(f.brushPaths.isEmpty());
    EXPECT_TRUE(f.namesSection);
    EXPECT_TRUE(f.sourcePath.isEmpty());

    // Past the end the buffer keeps its last line: an empty file is row "0" with no block.
    f = ReadParameterFile("");
    EXPECT_EQ(f.blocks, 0);
    EXPECT_EQ(f.row, 0);
    f = ReadParameterFile(crlf(savedLines(3).mid(0, 189)));  // the names section is the last line
    EXPECT_TRUE(f.namesSection);
    EXPECT_EQ(f.sourcePath, QLatin1String(kNamesSection));
}

TEST(ParameterFile, SaveNamesGetAtqUnlessTheyEndInExactlyAtq) {
    const std::pair<const char*, const char*> cases[] = {
        {"x", "x.atq"}, {"x.ATQ", "x.ATQ.atq"}, {"x.atq", "x.atq"}, {"x.txt", "x.txt.atq"}, {"/d/Params.atq", "/d/Params.atq"}};
    for (const auto& [chosen, saved] : cases) EXPECT_EQ(ParameterFileName(chosen), saved) << chosen;
}

// ---------------------------------------------------------------------------------------------
// The commands

namespace {

struct FakeHost : ParameterFileHost {
    QString picturePath() const override { return picture; }
    QString savedPath() const override { return saved; }
    void loadImageFile(const QString& path) override { calls << "load " + path; }
    void undo() override { calls << "undo"; }
    void centerImages() override { calls << "center"; }
    QString picture, saved;
    QStringList calls;
};

class ParameterFilesTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        brushes = std::make_unique<CustomBrushWindow>(nullptr, hc.ctx, hc.assets);
        files = std::make_unique<ParameterFiles>(hc.ctx, *p, brushes.get(), host);
        files->ctrlDown = [this] { return ctrl; };
    }
    void TearDown() override {
        files.reset();
        brushes.reset();
        PanelTest::TearDown();
    }
    QString write(const QString& name, const QStringList& lines) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(crlf(lines));
        return path;
    }
    QString brush(const QString& name) {
        return brushtest::WritePicture(dir, name, brushtest::Solid(64, 32, qRgba(200, 100, 50, 255)));
    }
    void load(const QString& path) {
        script.openFiles.push_back(path);
        files->Loadparameters1Click();
    }
    void save(const QString& name) {
        platform::SaveChoice c;
        c.accepted = true;
        c.fileName = name;
        script.saveFiles.push_back(c);
        files->Saveparameters1Click();
    }

    QTemporaryDir dir;
    platform::DialogScript script;
    FakeHost host;
    bool ctrl = false;
    std::unique_ptr<CustomBrushWindow> brushes;
    std::unique_ptr<ParameterFiles> files;
};

}  // namespace

TEST_F(ParameterFilesTest, EveryStylesValuesAndTheRowSurviveASaveAndALoad) {
    toolkit::ParamTable saved = hc.panel.ParamValues;
    for (int i = 0; i < kParameterStyles; ++i)
        for (int c = 0; c < 5; ++c) saved[size_t(i)][size_t(c)] = (7 * i + 3 * c) % 101;
    hc.panel.ParamValues = saved;
    const int row = styles::ListRowOfStyle(7);
    p->setItemIndex(row);
    host.picture = "/p/source.jpg";
    host.saved = "/p/drawing.jpg";
    brushes->Memo1 = QStringList{"/b/one.png"};

    save(dir.filePath("mine"));
    ASSERT_EQ(script.saveProposals.value(0), QLatin1String(kDefaultParameterFile));
    const QString path = dir.filePath("mine.atq");
    ASSERT_TRUE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text.count("\r\n"), 192);
    EXPECT_TRUE(text.endsWith("[Source and result filenames]\r\n/p/source.jpg\r\n/p/drawing.jpg\r\n"));

    p->Resetparameters1Click();
    p->setItemIndex(1);
    ASSERT_NE(hc.panel.ParamValues[7], saved[7]);
    // Without its brush file the load ends at the brush; the values and the row are read before.
    load(path);
    for (int i = 0; i < kParameterStyles; ++i) EXPECT_EQ(hc.panel.ParamValues[size_t(i)], saved[size_t(i)]) << i;
    EXPECT_EQ(p->ItemIndex(), row);
    EXPECT_EQ(hc.panel.StyleIndex, 7);
    EXPECT_EQ(p->Edit1Text(), p->rowText(row));
    EXPECT_EQ(hc.panel.sliders[0].position, saved[7][0]);  // the sliders show the loaded values

    // A name ending in capitals gets .atq all the same.
    save(dir.filePath("x.ATQ"));
    EXPECT_TRUE(QFile::exists(dir.filePath("x.ATQ.atq")));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.ATQ")));
}

TEST_F(ParameterFilesTest, AMissingBrushIsNamedAndTheBrushesBeforeItStay) {
    const QString one = brush("one.png");
    const QString missing = dir.filePath("gone.png");
    load(write("b.atq", savedLines(3, {one, missing, brush("three.png")}, "/s", "/r")));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(missing)) << script.messages()[0].toStdString();
    EXPECT_EQ(hc.panel.CustomBrushes.size(), 1u);
    EXPECT_EQ(brushes->Memo1, QStringList{one});
    EXPECT_TRUE(hc.panel.CustomBrushesLoaded);
    EXPECT_EQ(hc.panel.CustomBrushes[0].width(), kBrushWidth);
    EXPECT_EQ(script.asked.size(), 1u);  // no optimiser question after a failure
}

TEST_F(ParameterFilesTest, TheOptimiserIsOfferedForTwoBrushesOrMoreAndAnEmptySectionEmptiesTheSet) {
    load(write("one.atq", savedLines(3, {brush("a.png")})));
    EXPECT_EQ(hc.panel.CustomBrushes.size(), 1u);
    EXPECT_TRUE(script.asked.empty());

    load(write("three.atq", savedLines(3, {brush("a.png"), brush("b.png"), brush("c.png")})));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].caption, "Artemor");
    EXPECT_EQ(script.asked[0].text, QString(16, ' ') + "Optimize brushes?");
    EXPECT_EQ(hc.panel.CustomBrushes.size(), 3u);
    EXPECT_TRUE(brushes->closeTimerRunning());  // No: the brush window closes shortly

    p->Resetparameters1Click();  // the set stays
    EXPECT_EQ(hc.panel.CustomBrushes.size(), 3u);

    load(write("none.atq", savedLines(3)));
    EXPECT_TRUE(hc.panel.CustomBrushes.empty());
    EXPECT_TRUE(brushes->Memo1.isEmpty());
    EXPECT_FALSE(hc.panel.CustomBrushesLoaded);
    EXPECT_EQ(script.asked.size(), 1u);
}

TEST_F(ParameterFilesTest, CtrlReloadsTheResultThenTheSourceThenUndoesOnce) {
    const QString source = brush("source.png"), result = brush("result.png");
    const QString path = write("pics.atq", savedLines(3, {}, source, result));
    load(path);
    EXPECT_TRUE(host.calls.isEmpty());  // without Ctrl the pictures stay
    ctrl = true;
    load(path);
    EXPECT_EQ(host.calls, (QStringList{"load " + result, "load " + source, "undo", "center"}));
    host.calls.clear();
    load(write("gone.atq", savedLines(3, {}, source, dir.filePath("gone.png"))));
    EXPECT_TRUE(host.calls.isEmpty());  // one picture missing: neither changes
    load(write("empty.atq", savedLines(3, {}, source, "")));
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(ParameterFilesTest, APipeADeviceOrAFolderAsTheFileOrAsABrushIsRefusedAtOnce) {
    const toolkit::ParamTable before = hc.panel.ParamValues;
    const std::vector<testsupport::HostileFile> atq = testsupport::MakeHostileFiles(dir.path(), ".atq");
    const std::vector<testsupport::HostileFile> png = testsupport::MakeHostileFiles(dir.path(), ".png");
    for (const testsupport::HostileFile& f : atq) {
        SCOPED_TRACE(f.path.toStdString());
        script.asked.clear();
        EXPECT_LT(testsupport::Took([&] { load(f.path); }), 10000);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(f.path)) << script.messages()[0].toStdString();
        EXPECT_EQ(hc.panel.ParamValues, before);
    }
    for (const testsupport::HostileFile& f : png) {
        SCOPED_TRACE(f.path.toStdString());
        script.asked.clear();
        const QString one = brush("one.png");
        EXPECT_LT(testsupport::Took([&] { load(write("brushes.atq", savedLines(3, {one, f.path, one}))); }), 10000);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(f.path)) << script.messages()[0].toStdString();
        // The values were read, and the brush before it stays loaded.
        EXPECT_EQ(hc.panel.ParamValues[4][1], 41);
        EXPECT_EQ(brushes->Memo1, QStringList{one});
    }
}

TEST_F(ParameterFilesTest, FilesThatCannotBeUsedSaySoAndKeepWhatTheyMust) {
    const toolkit::ParamTable before = hc.panel.ParamValues;
    load(dir.filePath("absent.atq"));
    EXPECT_EQ(script.messages().value(0), "File not found: \"" + dir.filePath("absent.atq") + "\"");
    EXPECT_EQ(hc.panel.ParamValues, before);

    // A row that is not a row of the style list: the values are read, the rest is not.
    QStringList l = savedLines(99);
    p->setItemIndex(1);
    load(write("row.atq", l));
    EXPECT_TRUE(script.messages().value(1).contains("99"));
    EXPECT_EQ(hc.panel.ParamValues[4][1], 41);
    EXPECT_EQ(p->ItemIndex(), 1);

    // An empty line where a block begins: the blocks before it are kept.
    l = savedLines(3);
    l[12] = "";
    load(write("empty.atq", l));
    EXPECT_EQ(script.messages().size(), 3);
    EXPECT_EQ(hc.panel.ParamValues[1][0], 10);

    // A save that cannot be written leaves the old file whole and says so.
    QTemporaryDir locked;
    const QString target = locked.filePath("Params.atq");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        testsupport::ReadOnlyFolder folder(locked.path());
        if (!folder.ok()) GTEST_SKIP() << "no way to make a folder refuse files here";
        save(target);
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    EXPECT_EQ(script.messages().size(), 4);
}
