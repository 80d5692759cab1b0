/*
 * Holds four fixed colour themes and turns the chosen one into an application palette and a style
 * sheet, installed over a proxy of the Fusion style that also sets the tool-tip timing.
 * SetActiveStyle is the one place that applies a theme by name, and it records the name in
 * gActive, which ActiveStyleName and ActiveStyleWindowColour read back. MainWindow::applySkin maps
 * a skin number from 1 to 4 onto a theme name and applies it. It then brings the main window's own
 * state into line: menu pictures, style listeners, reflections, outline colour, check marks, views
 * and topmost tool windows. The menu handlers and applyWindowStyle all lead into applySkin.
 */
#include "mainwindow/themes.h"

#include <QAction>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"

namespace mainwindow {

namespace {

// One look. Window to disabled feed the palette. Bar, status, menu, border and radius are used
// only by the style sheet.
struct Theme {
    const char* name;
    QColor window, text, base, alternate, button, buttonText, highlight, highlightText, disabled;
    QColor bar, status, menu, border;
    int radius;  // corner rounding of buttons and boxes
};

// Position k-1 is style number k for StyleNameOf, and the same order is used by the check-mark
// arrays in applySkin, so entries must not be reordered.
const Theme kThemes[4] = {
    {"Charcoal Dark Slate", QColor(47, 53, 59), QColor(223, 227, 232), QColor(36, 42, 48), QColor(43, 49, 55),
     QColor(58, 66, 74), QColor(230, 233, 236), QColor(79, 134, 181), QColor(255, 255, 255), QColor(123, 131, 139),
     QColor(40, 46, 52), QColor(40, 46, 52), QColor(41, 47, 53), QColor(78, 88, 98), 2},
    {"Emerald Light Slate", QColor(185, 192, 195), QColor(22, 32, 29), QColor(233, 238, 238), QColor(216, 223, 223),
     QColor(201, 209, 211), QColor(19, 32, 28), QColor(14, 138, 99), QColor(255, 255, 255), QColor(112, 122, 124),
     QColor(168, 178, 181), QColor(168, 178, 181), QColor(222, 228, 229), QColor(122, 140, 138), 3},
    {"Obsidian", QColor(28, 27, 33), QColor(232, 230, 238), QColor(19, 18, 23), QColor(26, 25, 31),
     QColor(42, 40, 49), QColor(236, 233, 243), QColor(118, 86, 200), QColor(255, 255, 255), QColor(110, 106, 122),
     QColor(20, 19, 24), QColor(20, 19, 24), QColor(24, 23, 29), QColor(62, 58, 74), 2},
    {"Windows11 Modern Light", QColor(243, 243, 243), QColor(27, 27, 27), QColor(255, 255, 255),
     QColor(246, 246, 246), QColor(251, 251, 251), QColor(27, 27, 27), QColor(0, 103, 192), QColor(255, 255, 255),
     QColor(160, 160, 160), QColor(249, 249, 249), QColor(238, 238, 238), QColor(249, 249, 249),
     QColor(213, 213, 213), 5},
};

// Exact, case-sensitive match on the name; an empty or unknown name gives nullptr, which every
// caller here checks before dereferencing.
const Theme* findTheme(const QString& name) {
    for (const Theme& t : kThemes)
        if (name == QLatin1String(t.name)) return &t;
    return nullptr;
}

// Alpha is dropped, so every colour written into the sheet is opaque.
QString rgb(const QColor& c) { return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

QColor mix(const QColor& a, const QColor& b, int percentB) {
    // Integer blend from a toward b, truncating. For example, a channel of 40 mixed toward 140 at
    // 35 gives 40 + 100*35/100 = 75; 140 toward 40 gives 140 - 35 = 105.
    auto m = [&](int x, int y) { return x + (y - x) * percentB / 100; };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

// The two-argument setColor calls set a role in every colour group, so Active, Inactive and
// Disabled share these values unless the Disabled calls below override them.
QPalette paletteOf(const Theme& t) {
    QPalette p;
    p.setColor(QPalette::Window, t.window);
    p.setColor(QPalette::WindowText, t.text);
    p.setColor(QPalette::Base, t.base);
    p.setColor(QPalette::AlternateBase, t.alternate);
    p.setColor(QPalette::Text, t.text);
    p.setColor(QPalette::Button, t.button);
    p.setColor(QPalette::ButtonText, t.buttonText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, t.highlight);
    p.setColor(QPalette::HighlightedText, t.highlightText);
    p.setColor(QPalette::Link, t.highlight);
    p.setColor(QPalette::PlaceholderText, t.disabled);
    // The bevel shades are derived from the button colour rather than stored, so each theme stays
    // consistent with its own button.
    p.setColor(QPalette::Light, t.button.lighter(130));
    p.setColor(QPalette::Midlight, t.button.lighter(112));
    p.setColor(QPalette::Mid, t.button.darker(130));
    p.setColor(QPalette::Dark, t.button.darker(160));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // Hints keep their grey in every style.
    p.setColor(QPalette::ToolTipBase, QColor(237, 237, 237));
    p.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
    // Only these three text roles and Highlight get a separate Disabled value. At 50 percent the
    // disabled highlight lands halfway between highlight and window.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, t.disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(t.highlight, t.window, 50));
    return p;
}

// The rules apply application-wide and override the palette for the widget classes they name.
// Every rounded rule takes the theme's radius, so changing radius changes menus, buttons, inputs
// and progress bars together.
QString sheetOf(const Theme& t) {
    const QString r = QString::number(t.radius);
    // Menu-bar hover is 35 percent of the way from the menu colour to the highlight. Button hover
    // uses 20 percent and pressed uses 40 percent, so a press reads stronger than a hover.
    const QColor hover = mix(t.menu, t.highlight, 35);
    const QColor buttonHover = mix(t.button, t.highlight, 20);
    QString s;
    s += QStringLiteral("QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; }\n")
             .arg(rgb(t.bar), rgb(t.text), rgb(t.border));
    s += QStringLiteral("QMenuBar::item { background: transparent; padding: 4px 10px; }\n");
    s += QStringLiteral("QMenuBar::item:selected { background: %1; border-radius: %2px; }\n").arg(rgb(hover), r);
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 3px; }\n")
             .arg(rgb(t.menu), rgb(t.text), rgb(t.border));
    s += QStringLiteral("QMenu::item { padding: 4px 26px 4px 8px; border-radius: %1px; }\n").arg(r);
    s += QStringLiteral("QMenu::item:selected { background: %1; color: %2; }\n").arg(rgb(t.highlight), rgb(t.highlightText));
    s += QStringLiteral("QMenu::item:disabled { color: %1; }\n").arg(rgb(t.disabled));
    s += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 6px; }\n").arg(rgb(t.border));
    // The tool-tip colours here match ToolTipBase and ToolTipText in paletteOf, so hints look the
    // same whichever of the two is applied.
    s += QStringLiteral("QToolTip { background: rgb(237, 237, 237); color: black; border: 1px solid rgb(118, 118, 118); "
                        "padding: 2px; }\n");
    // These selectors match widgets by object name, so they affect only frames named Panel1 and
    // Panel2.
    s += QStringLiteral("QFrame#Panel1 { background: %1; }\nQFrame#Panel2 { background: %2; }\n")
             .arg(rgb(t.bar), rgb(t.status));
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
                        "padding: 3px 10px; }\n")
             .arg(rgb(t.button), rgb(t.buttonText), rgb(t.border), r);
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(rgb(buttonHover));
    s += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(rgb(mix(t.button, t.highlight, 40)));
    s += QStringLiteral("QPushButton:disabled { color: %1; }\n").arg(rgb(t.disabled));
    s += QStringLiteral("QLineEdit, QComboBox, QSpinBox { background: %1; color: %2; border: 1px solid %3; "
                        "border-radius: %4px; padding: 1px 3px; selection-background-color: %5; }\n")
             .arg(rgb(t.base), rgb(t.text), rgb(t.border), r, rgb(t.highlight));
    s += QStringLiteral("QProgressBar { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
             .arg(rgb(t.base), rgb(t.border), r);
    s += QStringLiteral("QProgressBar::chunk { background: %1; border-radius: %2px; }\n").arg(rgb(t.highlight), r);
    return s;
}

// Fusion with the program's hint timing: hints come 500 ms after the mouse stops.
class ThemeStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style created here, so it is deleted with the
    // proxy.
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 500;
        // With a fall-asleep delay of 0, a second hint does not appear at once after another one
        // closes; it waits the full 500 ms too.
        if (hint == SH_ToolTip_FallAsleepDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Set only after a successful SetActiveStyle; empty until then.
QString gActive;

}  // namespace

// Skin 1 gives kThemes[0] and skin 4 gives kThemes[3]; 0, 5 or a negative number gives an empty
// name, which SetActiveStyle then rejects with a message.
QString StyleNameOf(int skin) { return skin >= 1 && skin <= 4 ? QLatin1String(kThemes[skin - 1].name) : QString(); }

QString StyleSheetOf(const QString& name) {
    const Theme* t = findTheme(name);
    return t ? sheetOf(*t) : QString();
}

// An unknown name changes nothing: palette, sheet and gActive keep their previous values.
bool SetActiveStyle(const QString& name) {
    const Theme* t = findTheme(name);
    if (!t) {
        platform::ShowMessage(nullptr, QStringLiteral("Style '%1' not found").arg(name));
        return false;
    }
    // The proxy style is installed only once. Later switches see it through dynamic_cast and keep
    // it, changing only the palette and the sheet.
    if (!dynamic_cast<ThemeStyle*>(QApplication::style())) QApplication::setStyle(new ThemeStyle);
    const QPalette p = paletteOf(*t);
    // The palette comes after the style because switching the application style resets the palette
    // to its defaults.
    QApplication::setPalette(p);
    // Tool tips keep a palette of their own, so they need it set separately.
    QToolTip::setPalette(p);
    qApp->setStyleSheet(sheetOf(*t));
    gActive = name;
    return true;
}

QString ActiveStyleName() { return gActive; }

// Before any style is active, or if gActive no longer names a theme, the current application
// palette's window colour is returned.
QColor ActiveStyleWindowColour() {
    const Theme* t = findTheme(gActive);
    return t ? t->window : QApplication::palette().color(QPalette::Window);
}

// ---------------------------------------------------------------------------------------------
// The style handlers of the main window

void MainWindow::applySkin(int skin) {
    Commands& c = *commands_;
    // 1. The thumbnail pop-up closes, the panel hides until something shows it again.
    if (QWidget* popup = c.window(QStringLiteral("Form16"))) popup->close();
    // An existing Form4 is only hidden; without one, closePanel is used instead.
    if (QWidget* panel = c.window(QStringLiteral("Form4")))
        panel->hide();
    else
        closePanel();
    // 2, 3. The style itself; a style that cannot be set leaves the previous one and the rest goes on.
    SkinNumber = skin;
    // An empty QPalette clears any palette set on the main window itself, so it inherits the new
    // application palette. A failed switch leaves it as it was.
    if (SetActiveStyle(StyleNameOf(skin))) setPalette(QPalette());  // the window follows the application
    // 4. Menu pictures: the negative list on the dark Charcoal menus.
    c.setMenuPictures(skin == 1);
    // 6, 7. The panel, the frames and the add-text windows change their pictures.
    for (const auto& listener : c.styleListeners) listener(skin);
    // 8. The icon bar's reflections.
    for (int k = 1; k <= 8; ++k) c.reflections[size_t(k)]->setVisible((k + 1) / 2 == skin);
    // 9. The outlines around the panels and views.
    ShapePenColor = skin == 1 || skin == 3 ? QColor(91, 91, 91) : QColor(235, 235, 235);
    // 10.
    if (skin != 1) QCoreApplication::processEvents();
    // 11. Check marks.
    QAction* classic[4] = {c.Carbon1, c.Slate1, c.Obsidian1, c.Light1};
    QAction* visible[4] = {c.Carbon2, c.Slate2, c.Obsidian2, c.Light2};
    // A skin outside 1 to 4 leaves every check mark cleared.
    for (int i = 0; i < 4; ++i) {
        classic[i]->setChecked(i == skin - 1);
        visible[i]->setChecked(i == skin - 1);
    }
    // 12. Both views repaint with the style's background.
    update();
    refreshViews();
    // 13. Files can still be dropped on the source view.
    ScrollBox1->acceptFileDrops(true);
    // 14. The tool windows stay on top of the main window; under Charcoal the script window too.
    QStringList topmost = {QStringLiteral("Form2"),  QStringLiteral("Form5"),  QStringLiteral("Form6"),
                           QStringLiteral("Form8"),  QStringLiteral("Form9"),  QStringLiteral("Form11"),
                           QStringLiteral("Form12"), QStringLiteral("Form13")};
    // No later branch clears the flag, so a window that gets it keeps it.
    if (skin == 1) topmost << QStringLiteral("Form14");
    for (const QString& form : topmost) {
        QWidget* tool = c.window(form);
        // Missing windows and windows that already stay on top are skipped.
        if (!tool || (tool->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
        const bool shown = tool->isVisible();
        // Changing window flags hides a visible window, so it is shown again only if it was
        // visible before.
        tool->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown) tool->show();
    }
}

void MainWindow::Carbon1Click() { applySkin(1); }
void MainWindow::Slate1Click() { applySkin(2); }
void MainWindow::Obsidian1Click() { applySkin(3); }
void MainWindow::Light2Execute() { applySkin(4); }

// Numbers outside 1 to 4 do nothing here, whereas a direct applySkin call would still run all of
// its steps.
void MainWindow::applyWindowStyle(int skin) {
    switch (skin) {
        case 1: Carbon1Click(); break;
        case 2: Slate1Click(); break;
        case 3: Obsidian1Click(); break;
        case 4: Light2Execute(); break;
        default: break;
    }
}

}  // namespace mainwindow
