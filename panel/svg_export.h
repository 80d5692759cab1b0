// The SVG export of "Painting 4": the panel's SVG icon writes the strokes of the last runs as one
// filled, semi-transparent polygon each, in result-picture pixels. The polygon lines were collected
// while the painting ran (the main window's SVGMemo); the export wraps them in the header and the
// closing line and saves them. SVGMemo holds only polygon lines again afterwards, whether the file
// was written, the dialog cancelled or the write failed.
#pragma once

#include <QString>
#include <QStringList>

#include "toolkit/context.h"

class QWidget;

namespace panel {

inline constexpr const char* kSvgFilter = "SVG files|*.svg";

// The first line of the file, with the source picture's height before its width.
QString SvgHeaderLine(int height, int width);
inline constexpr const char* kSvgClosingLine = "</svg>";

// Writes the lines, each ending with CR LF, through a temporary file renamed over the target, so a
// failed write leaves an existing file as it was. Returns an empty text, or the message saying which
// file failed and why.
QString WriteSvgLines(const QString& path, const QStringList& lines);

// Image13Click: the save dialog (opening in lastSaveDir when set), then the file. A chosen name
// without an extension gets ".svg". A failed write is reported in a message.
void Image13Click(toolkit::StyleContext& ctx, const QString& lastSaveDir, QWidget* owner);

}  // namespace panel
