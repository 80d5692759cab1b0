// Typed numbers in the tool windows' boxes.
#pragma once

#include <QString>

namespace tools {

// True when every character of the text is a decimal digit 0 to 9; also for an empty text.
bool IsNumber(const QString& text);

}  // namespace tools
