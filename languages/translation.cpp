#include "languages/translation.h"

#include <algorithm>

#include "languages/messages.h"
#include "languages/qt_translation.h"

namespace languages {

void Translator::bind(QObject* owner, TranslationStep step, TranslationBinding binding) {
    if (!owner || !binding) return;
    const bool known = std::any_of(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; });
    // Keep the entries sorted by step; a new binding goes after the others of its step.
    const int s = int(step);
    auto at = std::upper_bound(entries_.begin(), entries_.end(), s, [](int v, const Entry& e) { return v < e.step; });
    entries_.insert(at, Entry{owner, s, std::move(binding)});
    if (!known && owner != sourceOwner_) QObject::connect(owner, &QObject::destroyed, [this, owner] { forget(owner); });
}

void Translator::setLanguageSource(QObject* owner, std::function<QString()> source) {
    const bool known = owner == sourceOwner_ ||
                       std::any_of(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; });
    sourceOwner_ = owner;
    source_ = std::move(source);
    if (owner && !known) QObject::connect(owner, &QObject::destroyed, [this, owner] { forget(owner); });
}

QString Translator::languageName() const { return source_ ? source_() : QString(); }

void Translator::forget(QObject* owner) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.owner == owner; }),
                   entries_.end());
    if (owner == sourceOwner_) {
        sourceOwner_ = nullptr;
        source_ = nullptr;
    }
}

void Translator::apply(const TextTable& table) const {
    const QString language = languageName();
    // A binding may pump events, during which a window can come or go: run over a copy, skipping the
    // bindings whose owner has gone meanwhile.
    const std::vector<Entry> entries = entries_;
    bool sharedDone = false;
    auto shared = [&] {
        if (sharedDone) return;
        sharedDone = true;
        ApplySharedTexts(table);
    };
    for (const Entry& e : entries) {
        if (e.step > int(TranslationStep::SharedTexts)) shared();
        const bool alive = std::any_of(entries_.begin(), entries_.end(), [&e](const Entry& x) { return x.owner == e.owner; });
        if (alive) e.binding(table, language);
    }
    shared();
}

Translator& Translations() {
    static Translator translator;
    return translator;
}

void ApplyTranslation(const TextTable& table) {
    // Qt's own texts and our messages change with the tables, before any window takes its texts.
    const QString language = Translations().languageName();
    UseQtTranslation(language);
    UseMessageLanguage(language);
    Translations().apply(table);
}

}  // namespace languages
