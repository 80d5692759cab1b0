// The .atq layout: reading and writing, with no window.
#include "panel/parameter_files.h"

#include "toolkit/text_lines.h"

namespace panel {

// next() leaves the buffer as it was once the lines run out, and the buffer starts as "0". An
// empty file therefore yields no blocks, row 0 and no sections, and a short file repeats its last
// line into every later read. A line not starting with "[" ends the blocks and is itself taken as
// the row; only after all 31 blocks is a fresh line read for the row.
ParameterFileText ReadParameterFile(const QByteArray& text) {
    const QStringList lines = toolkit::TextLines(text);
    qsizetype pos = 0;
    QString buffer = QStringLiteral("0");
    auto atEnd = [&] { return pos >= lines.size(); };
    auto next = [&] {
        if (!atEnd()) buffer = lines[pos++];
    };

    ParameterFileText f;
    while (f.blocks < kParameterStyles) {
        next();
        if (buffer.isEmpty()) {
            f.emptyHeader = true;
            return f;
        }
        if (buffer.front() != QLatin1Char('[')) break;
        for (int c = 0; c < 5; ++c) {
            next();
            f.values[size_t(f.blocks)][size_t(c)] = toolkit::IntegerOr(buffer, 0);
        }
        ++f.blocks;
    }
    if (f.blocks == kParameterStyles) next();
    f.row = toolkit::IntegerOr(buffer, 0);

    next();
    if (buffer == QLatin1String(kBrushSection)) {
        f.brushSection = true;
        while (!atEnd()) {
            next();
            if (buffer == QLatin1String(kNamesSection)) break;
            f.brushPaths << buffer;
        }
    }
    if (buffer == QLatin1String(kNamesSection)) {
        f.namesSection = true;
        next();
        f.sourcePath = buffer;
        next();
        f.resultPath = buffer;
    }
    return f;
}

QByteArray WriteParameterFile(const toolkit::ParamTable& values, int row, const QStringList& brushPaths,
                              const QString& sourcePath, const QString& resultPath) {
    QStringList lines;
    for (int i = 0; i < kParameterStyles; ++i) {
        // Headers carry the style index from 0 to 30 in table order.
        lines << QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        for (int c = 0; c < 5; ++c) lines << QString::number(values[size_t(i)][size_t(c)]);
    }
    // The row is written as given, and the brush header is always present even when the list is
    // empty.
    lines << QString::number(row) << QLatin1String(kBrushSection);
    lines += brushPaths;
    lines << QLatin1String(kNamesSection) << sourcePath << resultPath;
    return toolkit::CrLfText(lines);
}

QString ParameterFileName(const QString& chosen) {
    // The test is case-sensitive: "a.ATQ" is saved as "a.ATQ.atq" and "a" as "a.atq".
    return chosen.endsWith(QLatin1String(".atq"), Qt::CaseSensitive) ? chosen : chosen + QStringLiteral(".atq");
}

}  // namespace panel
