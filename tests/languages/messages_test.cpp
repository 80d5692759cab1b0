// Our own messages in every language, and Qt's own texts: the table of translations, what
// platform::Translated answers once a language is applied, and Qt's catalog for each language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>

#include "languages/language_choice.h"
#include "languages/messages.h"
#include "languages/qt_translation.h"
#include "languages/text_table.h"
#include "platform/network_text.h"
#include "platform/translated.h"

using namespace languages;

namespace {

QStringList placeholders(const QString& text) {
    QStringList out;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
        out << m.captured();
    out.sort();
    return out;
}

const char kOutputFolder[] = "Please choose an output directory.";

}  // namespace

TEST(Messages, EveryRowNamesKnownLanguagesOnceWithTheEnglishPlaceholders) {
    ASSERT_FALSE(MessageTable().empty());
    QSet<QString> english;
    for (const MessageRow& row : MessageTable()) {
        const QString en = QString::fromUtf8(row.english);
        SCOPED_TRACE(en.toStdString());
        EXPECT_FALSE(english.contains(en)) << "one row per message";
        english.insert(en);
        QSet<QString> seen;
        for (const MessageTranslation& t : row.translations) {
            const QString key = QLatin1String(t.language);
            SCOPED_TRACE(key.toStdString());
            EXPECT_TRUE(FindLanguage(key)) << "a language key";
            EXPECT_NE(key, QStringLiteral("English")) << "the English text is the row's own";
            EXPECT_FALSE(seen.contains(key));
            seen.insert(key);
            const QString text = QString::fromUtf8(t.text);
            EXPECT_FALSE(text.trimmed().isEmpty());
            EXPECT_NE(text, en);
            EXPECT_EQ(placeholders(text), placeholders(en));
            EXPECT_EQ(text.count(QLatin1Char('\n')), en.count(QLatin1Char('\n')));
        }
    }
}

TEST(Messages, AnswerInTheAppliedLanguageAndOtherwiseInEnglish) {
    // The table itself: a language's text, else the English one, and a text it does not hold as it is.
    EXPECT_EQ(MessageIn(QStringLiteral("German"), kOutputFolder), QStringLiteral("Bitte wählen Sie einen Ausgabeordner."));
    for (const char* key : {"English", "void", "german", ""})
        EXPECT_EQ(MessageIn(QLatin1String(key), kOutputFolder), QLatin1String(kOutputFolder)) << key;
    EXPECT_EQ(MessageIn(QStringLiteral("German"), "No such message"), QStringLiteral("No such message"));

    // Through Qt's translation, as every layer asks: only our context, and only a known language.
    UseMessageLanguage(QStringLiteral("Japanese"));
    EXPECT_EQ(MessageLanguage(), QStringLiteral("Japanese"));
    EXPECT_EQ(platform::Translated(kOutputFolder), QStringLiteral("出力フォルダーを選択してください。"));
    EXPECT_EQ(QCoreApplication::translate("SomeoneElse", kOutputFolder), QLatin1String(kOutputFolder));
    EXPECT_EQ(platform::Translated("The output directory does not exist:\n%1").arg(QStringLiteral("/x")),
              QStringLiteral("出力フォルダーが存在しません:\n/x"));
    UseMessageLanguage(QStringLiteral("Klingon"));
    EXPECT_EQ(MessageLanguage(), QString());
    EXPECT_EQ(platform::Translated(kOutputFolder), QLatin1String(kOutputFolder));
    UseMessageLanguage(QStringLiteral("Catalan"));
    FinalizeLanguages();
    EXPECT_EQ(platform::Translated(kOutputFolder), QLatin1String(kOutputFolder));
}

TEST(Messages, ANetworkReasonMadeASentenceEndsWithItsLanguagesFullStop) {
    const struct {
        const char* language;
        const char* sentence;
    } cases[] = {
        {"English", "The server refused the connection."},
        {"German", "Der Server hat die Verbindung abgelehnt."},
        {"Chinese", "服务器拒绝了连接。"},
        {"Japanese", "サーバーが接続を拒否しました。"},
        {"Hangul", "서버가 연결을 거부했습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        UseMessageLanguage(QLatin1String(c.language));
        EXPECT_EQ(platform::NetworkFailureSentence(QNetworkReply::ConnectionRefusedError, 0, QString()),
                  QString::fromUtf8(c.sentence));
    }
    // The HTTP status goes into the reason in brackets, in the language's words.
    UseMessageLanguage(QStringLiteral("German"));
    EXPECT_EQ(platform::NetworkFailureReason(QNetworkReply::ContentNotFoundError, 404, QString()),
              QStringLiteral("Der Server hat keine solche Datei (Fehler 404)"));
    UseMessageLanguage(QString());
}

TEST(QtTranslation, EachLanguageLoadsQtsCatalogWhereQtShipsOneAndElseStaysEnglish) {
    // Debian's catalogs: none for Afrikaans, Greek, Romanian, Serbian, Slovenian and Swedish.
    const QSet<QString> withoutCatalog = {QStringLiteral("Afrikaans"), QStringLiteral("Greek"),
                                          QStringLiteral("Romanian"), QStringLiteral("Serbian"),
                                          QStringLiteral("Slovenian"), QStringLiteral("Swedish")};
    for (const LanguageRow& row : LanguageTable()) {
        const QString key = QLatin1String(row.key);
        SCOPED_TRACE(key.toStdString());
        const bool loaded = UseQtTranslation(key);
        EXPECT_EQ(loaded, !withoutCatalog.contains(key));
        EXPECT_EQ(QtCatalogInUse(), loaded ? QStringLiteral("qtbase_") + QLatin1String(row.qtLocale) : QString());
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        if (!loaded || key == QLatin1String("English")) EXPECT_EQ(cancel, QStringLiteral("Cancel"));
        else EXPECT_NE(cancel, QStringLiteral("Cancel"));
    }
    // The catalog of the language before goes: German, then Serbian (none), reads English again.
    ASSERT_TRUE(UseQtTranslation(QStringLiteral("German")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(UseQtTranslation(QStringLiteral("Serbian")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Arabic's catalog asks for right-to-left windows; the program keeps them left to right.
    ASSERT_TRUE(UseQtTranslation(QStringLiteral("Arab")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(UseQtTranslation(QStringLiteral("void")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}
