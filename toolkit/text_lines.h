// Plain text files of one value a line, as the settings and parameter files are: lines end in CR LF
// when written and are read accepting LF too; numbers are decimal integers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace toolkit {

// The lines of a UTF-8 text, without their ends. A last line without an end still counts; a text
// that ends with a line end has no empty line after it.
inline QStringList TextLines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

// The lines as UTF-8, each ended by CR LF. A value holding a line break of its own (a folder name may)
// is written as an empty line: kept, it would shift every line after it and so every later value.
inline QByteArray CrLfText(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))) out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

// The text as a decimal integer (an optional sign, digits; blanks around it allowed), or `fallback`
// when it is not one or does not fit 32 bits.
inline int IntegerOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : fallback;
}

}  // namespace toolkit
