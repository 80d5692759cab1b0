// Applying a language: every window adds its own bindings (the places it fills from a text table) to
// one registry, and ApplyTranslation runs them all with the table of the language being applied. A
// window built later brings its binding with it; the translator itself knows no window.
//
// A binding lives as long as the object that added it. Each call rewrites every place a binding
// reaches, so applying another language re-translates the open windows at once.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "languages/text_table.h"

namespace languages {

// The order in which the windows take their texts. Steps that depend on an earlier one (the panel's
// refresh reads the captions the panel step has just written) come after it.
enum class TranslationStep : int {
    ReadingDirection = 1,
    SharedTexts = 2,  // the nine shared message strings (the translator's own)
    MainWindow = 3,
    WindowStyleNames = 4,
    Batch = 5,
    About = 6,
    Texture = 7,
    Panel = 8,
    PanelRefresh = 9,
    Frames = 10,
    PrintPreview = 11,
    Donation = 12,
    AddText = 13,
    Resize = 14,
    Modification = 15,
    Credits = 16,
    Script = 17,
    PanelRepaint = 18,
    Other = 19,  // windows whose texts depend on nothing above
};

// Writes one window's places from the table; `language` is the key being applied (LanguageName).
using TranslationBinding = std::function<void(const TextTable& table, const QString& language)>;

class Translator {
public:
    Translator() = default;
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Adds a binding for as long as `owner` lives. Bindings of one step run in the order they were added.
    void bind(QObject* owner, TranslationStep step, TranslationBinding binding);
    // Where the key of the language being applied is read (the main window's LanguageName), for as
    // long as `owner` lives. With no source the key is empty.
    void setLanguageSource(QObject* owner, std::function<QString()> source);
    QString languageName() const;

    // Runs every binding, step by step, with this table and the current key.
    void apply(const TextTable& table) const;
    int bindingCount() const { return int(entries_.size()); }

private:
    struct Entry {
        QObject* owner;
        int step;
        TranslationBinding binding;
    };
    void forget(QObject* owner);

    std::vector<Entry> entries_;
    QObject* sourceOwner_ = nullptr;
    std::function<QString()> source_;
};

// The one registry of the program.
Translator& Translations();

// Writes the table into every window, as applying a language does; reads the key from the language
// source, and makes Qt's own texts and our messages follow that language. A line beyond the table's
// end reads as an empty text.
void ApplyTranslation(const TextTable& table);

}  // namespace languages
