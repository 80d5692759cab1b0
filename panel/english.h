// The texts the panel takes from a text table: the slider captions of every style (ParamCaptions) and
// the 37 rows of the style list, seven of them made from other rows' lines. The English ones stand
// until a language is applied, which writes them again from its own table.
#pragma once

#include <QString>
#include <QStringList>

#include "toolkit/state.h"

namespace languages {
class TextTable;
}

namespace panel {

// The English text of a table line; empty beyond the table.
QString EnglishLine(int line);

// The 37 style-list rows from a table's lines.
QStringList StyleListRows(const languages::TextTable& table);

// Fills ParamCaptions from the table (cells with no line are left as they are; style 13's P4 and P5
// captions are eight blanks) and the style-list rows, as applying a language does.
void FillCaptions(toolkit::PanelState& panel, const languages::TextTable& table);
// The English captions and the design-time rows of the list.
void FillEnglishCaptions(toolkit::PanelState& panel);

}  // namespace panel
