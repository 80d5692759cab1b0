// The embedded translation tables: their line counts, and that each is a translation of the English
// table line by line that keeps what the windows rely on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include "languages/language_choice.h"
#include "languages/text_table.h"

using namespace languages;

namespace {

// The line count of each table; the four shorter ones stop early.
int expectedLines(const QString& key) {
    static const QHash<QString, int> shorter = {
        {QStringLiteral("Dutch"), 237}, {QStringLiteral("Romanian"), 238}, {QStringLiteral("Arab"), 240},
        {QStringLiteral("Danish"), 243}};
    return shorter.value(key, 244);
}

QString resourceOf(const LanguageRow& row) { return QStringLiteral(":/languages/") + QLatin1String(row.file); }

// Lines that are a name or a number in every language: the web address.
bool sameEverywhere(int line) { return line == 40; }

}  // namespace

TEST(TranslationTables, EveryEmbeddedTableBelongsToALanguage) {
    const QStringList files = QDir(QStringLiteral(":/languages")).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("english.txt")));
    for (const QString& f : files) {
        bool known = false;
        for (const LanguageRow& row : LanguageTable()) known = known || f == QLatin1String(row.file);
        EXPECT_TRUE(known) << f.toStdString();
    }
}

TEST(TranslationTables, EachHasItsLineCountAndIsATranslation) {
    const TextTable& en = EnglishText();
    ASSERT_EQ(en.count(), 244);
    int present = 0;
    for (const LanguageRow& row : LanguageTable()) {
        const QString key = QLatin1String(row.key);
        if (!QFile::exists(resourceOf(row))) continue;  // a table another part of the work brings
        ++present;
        SCOPED_TRACE(key.toStdString());
        QFile file(resourceOf(row));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
        EXPECT_TRUE(bytes.endsWith('\n'));
        EXPECT_FALSE(bytes.contains('\r'));
        EXPECT_FALSE(bytes.contains('\t'));
        const TextTable& t = LanguageText(key);
        EXPECT_EQ(t.count(), expectedLines(key));
        if (key == QLatin1String("English")) continue;

        QStringList sameAsEnglish;
        for (int i = 0; i < t.count(); ++i) {
            const QString line = t.line(i), english = en.line(i);
            EXPECT_FALSE(line.trimmed().isEmpty()) << "line " << i;
            // The windows place texts that end in a blank next to a control: the blank stays, and no
            // other line gains one.
            EXPECT_EQ(line.endsWith(QLatin1Char(' ')), english.endsWith(QLatin1Char(' '))) << "line " << i;
            EXPECT_FALSE(line.startsWith(QLatin1Char(' '))) << "line " << i;
            if (line == english && !sameEverywhere(i)) sameAsEnglish << QString::number(i) + QStringLiteral(": ") + line;
        }
        // A few words are spelt the same in some languages ("Orientation"); a copied table is not a
        // translation.
        EXPECT_LE(sameAsEnglish.size(), 8) << sameAsEnglish.join(QStringLiteral(" | ")).toStdString();

        // What other code relies on.
        EXPECT_EQ(t.line(40), QStringLiteral("www.artemor.net"));
        for (int i : {25, 182}) EXPECT_TRUE(t.line(i).contains(QStringLiteral("www.artemor.net"))) << "line " << i;
        EXPECT_TRUE(t.line(114).endsWith(QStringLiteral("(*.atq)|*.atq"))) << "the parameter files' filter";
        EXPECT_TRUE(t.line(18).contains(QStringLiteral("(ESC)")));
        if (t.count() > 243) {  // the percentage as the menu item names it ("X%", or "%X" in Turkish)
            EXPECT_TRUE(t.line(243).contains(QLatin1Char('X')) && t.line(243).contains(QLatin1Char('%')));
        }
        // The style list makes rows from these lines by their digits.
        EXPECT_TRUE(t.line(82).endsWith(QLatin1Char('1'))) << "rows Pencil sketch 4 and 5";
        EXPECT_TRUE(t.line(87).endsWith(QLatin1Char('1'))) << "row Pen & Ink sketch 2";
        EXPECT_EQ(t.line(89).count(QLatin1Char('1')), 1) << "row Painting 9";
        EXPECT_EQ(t.line(95).count(QLatin1Char('7')), 1) << "rows Painting 10 and 11";
        for (int i = 183; i <= 189; ++i) {
            const QString amount = en.line(i).section(QLatin1Char(' '), 0, 0);
            EXPECT_TRUE(t.line(i).startsWith(amount + QLatin1Char(' '))) << "line " << i;
        }
    }
    EXPECT_GE(present, 9);  // English and the eight made with this part of the program at least
}

TEST(TranslationTables, CreditLinesEndInTheirColonSoTheNameReadsAfterIt) {
    const int credits[] = {170, 171, 172, 173, 174, 175, 178, 179, 191, 192, 193,
                           196, 198, 201, 202, 204, 205, 229, 233, 234, 235, 238, 239};
    for (const LanguageRow& row : LanguageTable()) {
        const TextTable& t = LanguageText(QLatin1String(row.key));
        for (int line : credits) {
            if (line >= t.count()) continue;  // a short table leaves the label with the name only
            const QString text = t.line(line);
            EXPECT_TRUE(text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
                << row.key << " line " << line << ": " << text.toStdString();
        }
    }
}
