/*
 * Loads numbered text tables from UTF-8 files and keeps the English table and the nine shared
 * strings as function-local statics. It copies numbered lines into those strings and resets them,
 * and the Qt and message languages, at shutdown.
 */
#include "languages/text_table.h"

#include <QFile>

#include "languages/messages.h"
#include "languages/qt_translation.h"

namespace languages {

TextTable TextTable::load(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty table, so every line reads as empty.
    if (!f.open(QIODevice::ReadOnly)) return TextTable();
    QString text = QString::fromUtf8(f.readAll());
    // CR LF becomes LF before splitting, so either line end gives the same lines and no stray CR
    // ends a line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final line end closes the last line; it does not open another.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return TextTable(std::move(lines));
}

const TextTable& EnglishText() {
    static const TextTable table = TextTable::load(QStringLiteral(":/languages/english.txt"));
    return table;
}

SharedTexts& Texts() {
    static SharedTexts texts;
    return texts;
}

void ApplySharedTexts(const TextTable& t) {
    SharedTexts& s = Texts();
    s.MsgOnlineHelp = t.line(kLineOnlineHelp);
    s.MsgOverwriteFile = t.line(kLineOverwriteFile);
    s.MsgCropImage = t.line(kLineCropImage);
    s.MsgStopProcess = t.line(kLineStopProcess);
    s.MsgUpToDate = t.line(kLineUpToDate);
    s.MsgDownloadVersion = t.line(kLineDownloadVersion);
    s.CaptionRealisticFrame = t.line(kLineRealisticFrame);
    s.CaptionColoredFrame = t.line(kLineColoredFrame);
    s.CaptionTexture = t.line(kLineTexture);
}

void FinalizeLanguages() {
    // A default-constructed value empties all nine strings at once.
    Texts() = SharedTexts();
    UseQtTranslation(QString());
    UseMessageLanguage(QString());
}

}  // namespace languages
