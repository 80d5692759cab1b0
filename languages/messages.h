// Messages of our own that no line of the text tables holds (the wallpaper, the update check, the
// batch's output folder, damaged pictures, printing, scripts, files that cannot be read or written,
// failed downloads), in the 26 languages.
//
// Where a message is shown it is written in English through platform::Translated (platform/
// translated.h), so that the layers below this one can say it too. The English text is the key:
// applying a language makes Translated answer from the table in messages.cpp in that language. A
// language with no line for a message, English and a key that names no language show the English
// text itself, so a message never comes up blank.
//
// Adding a message:
//  1. Where it is shown, write platform::Translated("The English text, %1 for a value.").arg(value)
//     instead of the literal. Keep values out of the text itself, so that the text stays one key.
//  2. Add a row to kMessages in messages.cpp: the same English text, byte for byte, then one entry per
//     language key of language_choice.cpp ("French", "German", ... "Catalan"), each with the same
//     placeholders as the English one (in any order a language needs). A language left out shows
//     the English text until it is added.
//  3. The Messages tests check every row: known language keys, each key once, the placeholders.
#pragma once

#include <QString>
#include <initializer_list>
#include <span>

namespace languages {

struct MessageTranslation {
    const char* language;  // a key of language_choice.h
    const char* text;
};

struct MessageRow {
    const char* english;
    std::initializer_list<MessageTranslation> translations;
};

// Every message with its translations.
std::span<const MessageRow> MessageTable();

// The message in the language with this key: its translation, else the English text. A text that is
// no message of the table comes back as it is.
QString MessageIn(const QString& language, const char* english);

// Makes platform::Translated answer in the language with this key (an empty or unknown key: English).
void UseMessageLanguage(const QString& key);
QString MessageLanguage();

}  // namespace languages
