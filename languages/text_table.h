// A text table: the lines of one interface language, numbered from 0. The number of a line, not its
// text, carries its meaning; a line beyond the table's end reads as an empty text.
#pragma once

#include <QString>
#include <QStringList>

namespace languages {

class TextTable {
public:
    TextTable() = default;
    explicit TextTable(QStringList lines) : lines_(std::move(lines)) {}
    // Reads a UTF-8 table (a resource or a file); LF or CR LF line ends. A missing file gives an empty table.
    static TextTable load(const QString& path);

    // The line as stored, blanks included; empty beyond the last line.
    QString line(int index) const { return index >= 0 && index < lines_.size() ? lines_[index] : QString(); }
    int count() const { return int(lines_.size()); }

private:
    QStringList lines_;
};

// The English table (244 lines), read once from the program's resources.
const TextTable& EnglishText();

// Line numbers that other windows quote.
inline constexpr int kLineOnlineHelp = 25;
inline constexpr int kLineTexture = 77;
inline constexpr int kLineRealisticFrame = 123;
inline constexpr int kLineColoredFrame = 124;
inline constexpr int kLineOverwriteFile = 166;
inline constexpr int kLineCropImage = 167;
inline constexpr int kLineStopProcess = 168;
inline constexpr int kLineUpToDate = 181;
inline constexpr int kLineDownloadVersion = 182;

// The message strings shared by the whole program: empty until a language is applied.
struct SharedTexts {
    QString MsgOnlineHelp;
    QString MsgOverwriteFile;
    QString MsgCropImage;
    QString MsgStopProcess;
    QString MsgUpToDate;
    QString MsgDownloadVersion;
    QString CaptionRealisticFrame;
    QString CaptionColoredFrame;
    QString CaptionTexture;
};

SharedTexts& Texts();
// Writes the shared strings from a table, as applying a language does.
void ApplySharedTexts(const TextTable& table);
// Empties them again at the end of the process, and gives Qt's texts and our messages back to English.
void FinalizeLanguages();

}  // namespace languages
