// The panel's texts from a text table: the style rows made from other rows' lines, the slider
// captions of every style, and the panel's own captions when a language is applied.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/english.h"
#include "panel_fixture.h"
#include "styles/registry.h"

using namespace paneltest;

namespace {

languages::TextTable withLines(std::initializer_list<std::pair<int, const char*>> changes) {
    QStringList lines;
    for (int i = 0; i < languages::EnglishText().count(); ++i) lines << languages::EnglishText().line(i);
    for (auto [i, text] : changes) lines[i] = QString::fromUtf8(text);
    return languages::TextTable(lines);
}

}  // namespace

TEST(StyleListRows, EnglishGivesTheListAsBuiltWithTheLastRowPadded) {
    const QStringList rows = panel::StyleListRows(languages::EnglishText());
    ASSERT_EQ(rows.size(), styles::kListRows);
    for (int r = 0; r < 36; ++r) EXPECT_EQ(rows[r], QString::fromUtf8(styles::ListRowTexts()[size_t(r)])) << r;
    EXPECT_EQ(rows[36], QStringLiteral("Frame, texture and text only") + QString(53, QLatin1Char(' ')));
    // The seven derived rows.
    EXPECT_EQ(rows[5], QStringLiteral("Pencil sketch 4"));
    EXPECT_EQ(rows[6], QStringLiteral("Pencil sketch 5"));
    EXPECT_EQ(rows[9], QStringLiteral("Pen & Ink sketch 2"));
    EXPECT_EQ(rows[19], QStringLiteral("Painting 9 (watercolor)"));
    EXPECT_EQ(rows[20], QStringLiteral("Painting 10 (brushstrokes)"));
    EXPECT_EQ(rows[21], QStringLiteral("Painting 11 (brushstrokes)"));
    EXPECT_EQ(rows[28], QStringLiteral("Emergence 2"));
}

TEST(StyleListRows, DerivedRowsFollowTheirLinesCharacterByCharacter) {
    const QStringList rows = panel::StyleListRows(
        withLines({{82, ""}, {89, "Malerei 1 (1 Aquarell)"}, {95, "Mal 7 (7 Striche)"}, {206, "Entstehung"}, {87, "Feder"}}));
    EXPECT_EQ(rows[5], QStringLiteral("4"));  // an empty line loses nothing and keeps the number
    EXPECT_EQ(rows[6], QStringLiteral("5"));
    EXPECT_EQ(rows[9], QStringLiteral("Fede2"));  // the last character goes, whatever it is
    EXPECT_EQ(rows[19], QStringLiteral("Malerei 9 (9 Aquarell)"));
    EXPECT_EQ(rows[20], QStringLiteral("Mal 10 (10 Striche)"));
    EXPECT_EQ(rows[21], QStringLiteral("Mal 11 (11 Striche)"));
    EXPECT_EQ(rows[28], QStringLiteral("Entstehung 2"));
    // A short table leaves the rows of its missing lines empty.
    const QStringList shortRows = panel::StyleListRows(languages::TextTable(QStringList(237)));
    EXPECT_TRUE(shortRows[30].isEmpty());  // line 237, "Abstract"
    EXPECT_EQ(shortRows[36], QString(53, QLatin1Char(' ')));
}

TEST(StyleListRows, CaptionsGoToTheirCellsAndCellsWithoutALineKeepTheirText) {
    toolkit::PanelState p;
    p.ParamCaptions[14][0] = QStringLiteral("kept");
    p.ParamCaptions[1][4] = QStringLiteral("kept too");
    panel::FillCaptions(p, withLines({{43, "Kantenschwelle"}, {228, "Multiplikation"}, {161, "Sättigung"}}));
    EXPECT_EQ(p.ParamCaptions[0][0], QStringLiteral("Kantenschwelle"));
    EXPECT_EQ(p.ParamCaptions[13][1], QStringLiteral("Multiplikation"));
    EXPECT_EQ(p.ParamCaptions[28][4], QStringLiteral("Sättigung"));
    EXPECT_EQ(p.ParamCaptions[13][3], QString(8, QLatin1Char(' ')));
    EXPECT_EQ(p.ParamCaptions[13][4], QString(8, QLatin1Char(' ')));
    EXPECT_EQ(p.ParamCaptions[14][0], QStringLiteral("kept"));  // style 14 receives nothing
    EXPECT_EQ(p.ParamCaptions[1][4], QStringLiteral("kept too"));
    EXPECT_EQ(p.ListBox1Items.size(), styles::kListRows);
}

TEST_F(PanelTest, ApplyingALanguageShowsTheSelectedStylesNewCaptionsAndRow) {
    // Style 28 (Painting 10) selected: its captions and its row's text follow the table.
    p->setItemIndex(20);
    p->Edit1Change();
    const languages::TextTable table =
        withLines({{64, "Minimale Pinselgröße"}, {161, "Sättigung"}, {95, "Gemälde 7 (Pinselstriche)"},
                   {77, "Textur"}, {107, "Stärke..."}, {109, "Normale Textur"}, {241, "Hintergrund nicht löschen"}});
    languages::ApplyTranslation(table);
    EXPECT_EQ(p->Edit1Text(), QStringLiteral("Gemälde 10 (Pinselstriche)"));
    EXPECT_EQ(p->captionLabel(toolkit::TrackBar1)->text(), QStringLiteral("Minimale Pinselgröße"));
    EXPECT_EQ(p->captionLabel(toolkit::TrackBar4)->text(), QStringLiteral("Sättigung"));
    EXPECT_EQ(p->optionBox(3)->text(), QStringLiteral("Textur"));
    EXPECT_EQ(p->textureEdit()->text(), QStringLiteral("Stärke..."));
    EXPECT_EQ(p->eraseBackgroundBox()->text(), QStringLiteral("Hintergrund nicht löschen"));
    // Choosing a strength afterwards shows its translated name.
    p->TextureListClick(1);
    EXPECT_EQ(p->textureEdit()->text(), QStringLiteral("Normale Textur"));
    languages::FinalizeLanguages();
}
