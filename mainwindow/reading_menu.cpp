/*
 * Paints a menu right to left by drawing it through a QStylePainter whose direction is the menu's
 * own, while left-to-right menus are left to QMenu. The drawing goes in four steps: the panel,
 * each visible item inside the paint event's rectangle, the frame, and last the area that no item
 * or frame covers.
 */
#include "mainwindow/reading_menu.h"

#include <QPaintEvent>
#include <QStyleOptionFrame>
#include <QStyleOptionMenuItem>
#include <QStylePainter>

namespace mainwindow {

void ReadingMenu::paintEvent(QPaintEvent* e) {
    if (layoutDirection() == Qt::LeftToRight) {
        QMenu::paintEvent(e);
        return;
    }
    // As QMenu paints a menu that neither scrolls nor tears off: panel, items, frame, empty area.
    QStylePainter p(this);
    // Without this, the items drawn below take the painter's default direction.
    p.setLayoutDirection(layoutDirection());
    QStyleOptionMenuItem menuOpt;
    menuOpt.initFrom(this);
    // This option only paints the panel, so it reserves no room for checks, icons or shortcuts.
    menuOpt.state = QStyle::State_None;
    menuOpt.checkType = QStyleOptionMenuItem::NotCheckable;
    menuOpt.maxIconWidth = 0;
    menuOpt.reservedShortcutWidth = 0;
    p.drawPrimitive(QStyle::PE_PanelMenu, menuOpt);

    // Starts as the whole menu; each item and the frame are cut out of it, so the last step fills
    // only what is left.
    QRegion emptyArea(rect());
    for (QAction* action : actions()) {
        const QRect r = actionGeometry(action);
        // Hidden items and items with no geometry neither paint nor shrink the empty area.
        if (!action->isVisible() || r.isEmpty()) continue;
        emptyArea -= QRegion(r);
        // The item is cut from the empty area before this skip, so the final fill never paints
        // over an item outside the repaint rectangle.
        if (!e->rect().intersects(r)) continue;
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, action);
        opt.rect = r;
        // Clipping keeps the style's drawing inside the item.
        p.setClipRect(r);
        p.drawControl(QStyle::CE_MenuItem, opt);
    }

    const int fw = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    if (fw > 0) {
        QRegion border(rect());
        // The ring of width fw: for a 100 x 50 menu with fw 2, the whole rectangle minus the inner
        // 96 x 46.
        border -= QRegion(rect().adjusted(fw, fw, -fw, -fw));
        p.setClipRegion(border);
        emptyArea -= border;
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = fw;
        frame.midLineWidth = 0;
        p.drawPrimitive(QStyle::PE_FrameMenu, frame);
    }
    p.setClipRegion(emptyArea);
    menuOpt.state = QStyle::State_None;
    menuOpt.menuItemType = QStyleOptionMenuItem::EmptyArea;
    menuOpt.checkType = QStyleOptionMenuItem::NotCheckable;
    menuOpt.rect = rect();
    menuOpt.menuRect = rect();
    p.drawControl(QStyle::CE_MenuEmptyArea, menuOpt);
}

}  // namespace mainwindow
