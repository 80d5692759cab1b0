/*
 * Builds the SVG header, writes text lines to a file and runs the panel's export. MemoFrame adds
 * the header and the closing line to SVGMemo for the length of Image13Click. Its destructor
 * removes them on every way out, so the file gets the framed memo and the memo is left without the
 * frame.
 */
#include "panel/svg_export.h"

#include <QFileInfo>

#include "platform/files.h"
#include "platform/questions.h"

namespace panel {

QString SvgHeaderLine(int height, int width) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"%1\" width=\"%2\">")
        .arg(height)
        .arg(width);
}

QString WriteSvgLines(const QString& path, const QStringList& lines) {
    QByteArray text;
    for (const QString& line : lines) {
        // Lines are written as Latin-1 bytes, each followed by CR LF.
        text += line.toLatin1();
        text += "\r\n";
    }
    try {
        platform::WriteFileAtomically(path, text);
    } catch (const platform::FileError& e) {
        // The write's exception text becomes the returned message; an empty return means the write
        // succeeded.
        return QString::fromUtf8(e.what());
    }
    return QString();
}

namespace {

// Takes the header and the closing line off the memo again, however the export ends.
struct MemoFrame {
    QStringList& memo;
    MemoFrame(QStringList& m, int height, int width) : memo(m) {
        memo.prepend(SvgHeaderLine(height, width));
        memo.append(QString::fromLatin1(kSvgClosingLine));
    }
    ~MemoFrame() {
        memo.removeLast();
        memo.removeFirst();
    }
};

}  // namespace

void Image13Click(toolkit::StyleContext& ctx, const QString& lastSaveDir, QWidget* owner) {
    QStringList& memo = ctx.main.SVGMemo;
    MemoFrame frame(memo, ctx.main.Image1.height(), ctx.main.Image1.width());
    const platform::SaveChoice choice =
        platform::SaveFileName(owner, lastSaveDir, QString(), QString::fromLatin1(kSvgFilter));
    if (!choice.accepted || choice.fileName.isEmpty()) return;
    QString path = choice.fileName;
    // Only a name with no suffix at all gets ".svg"; "a.png" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".svg");
    const QString failure = WriteSvgLines(path, memo);
    if (!failure.isEmpty()) platform::ShowMessage(owner, failure);
}

}  // namespace panel
