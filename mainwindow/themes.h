// The window styles: four named looks, each a palette and a style sheet over the Fusion style, applied
// to the whole application at once so that every window wears the same one.
#pragma once

#include <QColor>
#include <QString>

namespace mainwindow {

// "Charcoal Dark Slate", "Emerald Light Slate", "Obsidian", "Windows11 Modern Light" for the window
// styles 1 to 4; an empty text for any other number.
QString StyleNameOf(int skinNumber);

// Makes the named style the application's: true when it exists. An unknown name leaves the active
// style as it was and says so in a message.
bool SetActiveStyle(const QString& name);
QString ActiveStyleName();
// The active style's window colour.
QColor ActiveStyleWindowColour();
// The style sheet of a style (empty for an unknown name); for tests and review.
QString StyleSheetOf(const QString& name);

}  // namespace mainwindow
