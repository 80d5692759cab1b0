// Our own messages in the interface language, for every layer: the English text is both what an
// English interface shows and the key of its translations, which the languages layer holds
// (languages/messages.h) and makes the answer of QCoreApplication::translate once a language is
// applied. Until then, and for a text it has no translation of, the English text stands.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace platform {

inline constexpr char kMessageContext[] = "Artemor";

// `english` in the interface language; values go in with arg() afterwards, as %1, %2 ...
inline QString Translated(const char* english) { return QCoreApplication::translate(kMessageContext, english); }

}  // namespace platform
