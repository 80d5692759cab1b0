/*
 * Tells whether typed box text is a plain unsigned decimal number.
 */
#include "tools/typed_numbers.h"

namespace tools {

bool IsNumber(const QString& text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace tools
