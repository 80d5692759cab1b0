// The English texts of the text-table lines the panel shows, used until a language is applied
// (the language tables then overwrite every caption the panel takes from them).
#pragma once

#include <QString>

#include "toolkit/state.h"

namespace panel {

// The English text of a table line; empty beyond the table.
QString EnglishLine(int line);

// Fills the slider captions of every style (ParamCaptions) and the 37 style-list rows with their
// English texts. Style 13's P4 and P5 captions are eight blanks.
void FillEnglishCaptions(toolkit::PanelState& panel);

}  // namespace panel
