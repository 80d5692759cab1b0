// A menu of the main window, which reads right to left under Arabic.
#pragma once

#include <QMenu>

namespace mainwindow {

// Paints its items with the painter's text direction set to its own: a right-to-left item's text
// then sits on its picture's side, not by its shortcut (the painter otherwise takes the
// application's direction, which stays left to right).
class ReadingMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace mainwindow
