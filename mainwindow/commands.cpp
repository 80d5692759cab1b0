/*
 * Builds the main window's command layer from one table of rows, and routes the application's
 * input to the main window's handlers. Each named row becomes a disabled QAction in one of three
 * menus. It is enabled once a handler is connected and, for rows listed in windowOf, once the
 * window under that key is registered. The icon bar is a set of labels on Panel1 with one shared
 * highlight label on top of them. The highlight takes the clicks, and iconAt turns a click's x
 * position into an icon number for highlightMouseDown and highlightMouseUp. The constructor's
 * order matters: buildIconBar and buildPopups use actions and MainWindow pointers that
 * buildActions fills in. An event filter installed on qApp sees every event in the program and
 * sends keys, the wheel, hints and picture mouse events to MainWindow.
 */
#include "mainwindow/commands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include "assets/menu_pictures.h"
#include "languages/information_windows.h"
#include "languages/text_table.h"
#include "languages/web_site.h"
#include "mainwindow/main_window.h"
#include "mainwindow/reading_menu.h"
#include "panel/parameter_panel.h"
#include "platform/browser.h"
#include "platform/questions.h"
#include "platform/translated.h"

namespace mainwindow {

namespace {

using Keys = QKeySequence;
// These are text-table lines for the menu titles, and they also serve as CommandRow::menu values;
// menuOf sends any value other than kFile and kEdit to the help menu.
constexpr int kFile = 0, kEdit = 7, kHelp = 22;

// Where icons 1 to 14 stand in the bar.
constexpr std::array<int, 14> kIconLefts = {5, 43, 81, 119, 155, 193, 231, 269, 307, 345, 383, 421, 459, 497};
// The y of every icon in Panel1; the reflections start just under the icons, at kIconTop +
// kIconSize.
constexpr int kIconTop = 9;

// The command each icon carries: its hint is that command's caption line (or a text-table line of its own).
struct IconRow {
    const char* action;  // nullptr: the icon carries no menu command
    // The text-table line whose caption becomes the icon's hint.
    int line;
};
// Indexed by icon number, so icon k reads row k; row 0 only fills the unused slot, and
// setIconHints reads rows 1 to 17.
constexpr std::array<IconRow, 18> kIconRows = {{{nullptr, -1},
                                                {"Openpicture1", 1},
                                                {"Savepicture1", 2},
                                                {"Copierledessindanslepressepapier1", 14},
                                                {"Colleruneimagedepuislepressepapier1", 15},
                                                {"Annuler1", 12},
                                                {"Rtablir1", 13},
                                                {nullptr, 28},
                                                {"ModifySourceImage1", 16},
                                                {"Sketchit1", 20},
                                                {"Ajoutdetexte1", 21},
                                                {"Imprimer1", 4},
                                                {"About2", 23},
                                                {"Aideenligne1", 24},
                                                {nullptr, 29},
                                                {nullptr, 30},
                                                {nullptr, 31},
                                                {nullptr, 32}}};

// The window each window-opening command needs before it can be offered.
const char* windowOf(const QString& action) {
    // Built once, on the first call; each value is a key that registerWindow and window() use.
    static const QHash<QString, const char*> forms = {
        {QStringLiteral("ModifySourceImage1"), "Form11"}, {QStringLiteral("Redimensionnerlimagesource1"), "Form10"},
        {QStringLiteral("Ajoutdetexte1"), "Form9"},       {QStringLiteral("Batchprocessing1"), "Form2"},
        {QStringLiteral("Script1"), "Form14"},            {QStringLiteral("Remerciements1"), "Form12"},
        {QStringLiteral("About2"), "Form3"},              {QStringLiteral("Unpetitcaf1"), "Form8"},
        {QStringLiteral("Imprimer1"), "Form6"}};
    // A command missing from the map gives nullptr, which connectCommand and registerWindow take
    // to mean that the command needs no window.
    return forms.value(action, nullptr);
}

QPixmap pictureOf(const toolkit::AssetSource& assets, const char* name) {
    // A missing asset gives a null pixmap, so the label is created but shows nothing.
    const toolkit::Bitmap* b = assets.find(name);
    return b ? QPixmap::fromImage(b->image()) : QPixmap();
}

}  // namespace

// Rows are in menu order; a row with line -1 is a separator in its menu, and picture is a column
// in the menu picture strip (-1 for none).
const std::vector<CommandRow>& CommandTable() {
    using namespace assets;
    // A function-local static: built on the first call and shared by buildActions and
    // setMenuPictures.
    static const std::vector<CommandRow> rows = {
        {"Openpicture1", kFile, 1, Keys(Qt::CTRL | Qt::Key_O), kMenuOpen},
        {"Savepicture1", kFile, 2, Keys(Qt::CTRL | Qt::Key_S), kMenuSave},
        {"Imprimer1", kFile, 4, Keys(Qt::CTRL | Qt::Key_P), kMenuPrint},
        {"Quit1", kFile, 5, Keys(Qt::CTRL | Qt::Key_Q), kMenuQuit},
        {"Annuler1", kEdit, 12, Keys(Qt::CTRL | Qt::Key_Z), kMenuUndo},
        {"Rtablir1", kEdit, 13, Keys(Qt::CTRL | Qt::ALT | Qt::Key_Z), kMenuRedo},
        {"Copierledessindanslepressepapier1", kEdit, 14, Keys(Qt::CTRL | Qt::Key_C), kMenuCopy},
        {"Colleruneimagedepuislepressepapier1", kEdit, 15, Keys(Qt::CTRL | Qt::Key_V), kMenuPaste},
        {"Swap1", kEdit, 217, Keys(Qt::Key_F12), kMenuSwap},
        {"EnregistrerenfonddcranWindows1", kEdit, 3, Keys(Qt::CTRL | Qt::Key_W), kMenuWallpaper},
        {nullptr, kEdit, -1, Keys(), -1},
        {"ModifySourceImage1", kEdit, 16, Keys(Qt::Key_F9), kMenuModify},
        {"Redimensionnerlimagesource1", kEdit, 9, Keys(Qt::CTRL | Qt::Key_R), kMenuResize},
        {"RotRight1", kEdit, 10, Keys(Qt::Key_R), kMenuRotateRight},
        {"RotLeft1", kEdit, 11, Keys(Qt::Key_L), kMenuRotateLeft},
        {"Automaticcontrast1", kEdit, 17, Keys(Qt::CTRL | Qt::Key_A), kMenuContrast},
        {"Invert1", kEdit, 236, Keys(Qt::CTRL | Qt::Key_I), kMenuInvert},
        {nullptr, kEdit, -1, Keys(), -1},
        {"Sketchit1", kEdit, 20, Keys(Qt::Key_F10), kMenuParameters},
        {"Ajoutdetexte1", kEdit, 21, Keys(Qt::CTRL | Qt::Key_T), kMenuText},
        {nullptr, kEdit, -1, Keys(), -1},
        {"Batchprocessing1", kEdit, 19, Keys(Qt::CTRL | Qt::Key_B), kMenuBatch},
        {"Script1", kEdit, 208, Keys(Qt::Key_F5), kMenuScript},
        {"Aideenligne1", kHelp, 24, Keys(Qt::Key_F1), kMenuHelp},
        {"Checkforupdate", kHelp, 180, Keys(Qt::CTRL | Qt::Key_U), kMenuUpdate},
        {"Remerciements1", kHelp, 169, Keys(), kMenuCredits},
        {"About2", kHelp, 23, Keys(), kMenuAbout},
        {"Unpetitcaf1", kHelp, 29, Keys(Qt::Key_F2), kMenuCoffee},
    };
    return rows;
}

// buildActions must come first: the later steps read the actions it stores and the MainWindow
// action pointers it sets.
Commands::Commands(MainWindow& window) : QObject(&window), w_(window) {
    buildActions();
    buildIconBar();
    buildPopups();
    // Hints and captions start in English; a later call with another table replaces them.
    setIconHints(languages::EnglishText());
    bindTranslations();
    // Installed on the application, so every event of every widget passes through eventFilter
    // before its receiver gets it.
    qApp->installEventFilter(this);
    // The idle hook calls idle(), which hides the highlight when the pointer has left the bar with
    // no Leave event.
    idle_ = std::make_unique<platform::IdleHook>([this] { idle(); });
}

// The filter is taken off the application so that no event reaches this object after it is
// destroyed.
Commands::~Commands() { qApp->removeEventFilter(this); }

// ---------------------------------------------------------------------------------------------
// The action table

void Commands::buildActions() {
    const languages::TextTable& en = languages::EnglishText();
    QMenuBar* bar = w_.ActionMainMenuBar1;
    // Menus that read right to left under Arabic, as the bar does.
    auto readingMenu = [](const QString& title, QWidget* parent) { return new ReadingMenu(title, parent); };
    // addMenu returns the menu's action, and ->menu() gives back the ReadingMenu itself.
    file_ = bar->addMenu(readingMenu(en.line(kFile), bar))->menu();
    edit_ = bar->addMenu(readingMenu(en.line(kEdit), bar))->menu();
    help_ = bar->addMenu(readingMenu(en.line(kHelp), bar))->menu();
    // Any line other than kFile or kEdit selects the help menu.
    auto menuOf = [&](int line) { return line == kFile ? file_ : line == kEdit ? edit_ : help_; };

    // The work of each command; the rest wait for their part of the program to connect them.
    const QHash<QString, std::function<void()>> handlers = {
        {QStringLiteral("Openpicture1"), [this] { w_.Openpicture1Click(); }},
        {QStringLiteral("Savepicture1"), [this] { w_.Savepicture1Click(); }},
        {QStringLiteral("Imprimer1"), [this] { w_.Imprimer1Click(); }},
        {QStringLiteral("Quit1"), [this] { w_.Quit1Click(); }},
        {QStringLiteral("Annuler1"), [this] { w_.Annuler1Click(); }},
        {QStringLiteral("Rtablir1"), [this] { w_.Rtablir1Click(); }},
        {QStringLiteral("Copierledessindanslepressepapier1"), [this] { w_.Copierledessindanslepressepapier1Click(); }},
        {QStringLiteral("Colleruneimagedepuislepressepapier1"),
         [this] { w_.Colleruneimagedepuislepressepapier1Click(); }},
        {QStringLiteral("EnregistrerenfonddcranWindows1"), [this] { w_.EnregistrerenfonddcranWindows1Click(); }},
        {QStringLiteral("ModifySourceImage1"), [this] { w_.ModifySourceImage1Click(); }},
        {QStringLiteral("Redimensionnerlimagesource1"), [this] { w_.Redimensionnerlimagesource1Click(); }},
        {QStringLiteral("Sketchit1"), [this] { w_.Sketchit1Click(); }},
        {QStringLiteral("Ajoutdetexte1"), [this] { w_.Ajoutdetexte1Click(); }},
        {QStringLiteral("Batchprocessing1"), [this] { w_.Batchprocessing1Click(); }},
        {QStringLiteral("Script1"), [this] { w_.Script1Click(); }},
        {QStringLiteral("Aideenligne1"), [this] { w_.Aideenligne1Click(); }},
        {QStringLiteral("Checkforupdate"), [this] { w_.CheckforupdateClick(); }},
        {QStringLiteral("Remerciements1"), [this] { w_.Remerciements1Click(); }},
        {QStringLiteral("About2"), [this] { w_.About2Click(); }},
        {QStringLiteral("Unpetitcaf1"), [this] { w_.Unpetitcaf1Click(); }},
        {QStringLiteral("Swap1"), [this] { w_.Swap1Click(); }},
        {QStringLiteral("RotRight1"), [this] { w_.Rotateright1Click(); }},
        {QStringLiteral("RotLeft1"), [this] { w_.Rotateleft1Click(); }},
        {QStringLiteral("Automaticcontrast1"), [this] { w_.Automaticcontrast1Click(); }},
        {QStringLiteral("Invert1"), [this] { w_.Invert1Execute(); }},
    };

    for (const CommandRow& row : CommandTable()) {
        QMenu* menu = menuOf(row.menu);
        // Separator rows create no action and get no entry in actions_.
        if (row.line < 0) {
            menu->addSeparator();
            continue;
        }
        const QString name = QLatin1String(row.name);
        // The caption comes from the English table; the action is owned by the main window.
        auto* a = new QAction(en.line(row.line), &w_);
        a->setObjectName(name);
        a->setShortcut(row.keys);
        // With WindowShortcut the key works only while the main window is the active window, and
        // not in the tool windows.
        a->setShortcutContext(Qt::WindowShortcut);
        // Every action starts disabled; connectCommand decides whether it is enabled.
        a->setEnabled(false);
        // Added to the main window as well as the menu, so that its shortcut belongs to the
        // window.
        w_.addAction(a);
        menu->addAction(a);
        // actions_ is the name index used by action(), connectCommand, registerWindow and
        // setMenuPictures.
        actions_.insert(name, a);
        // The language and style submenus follow the update check.
        if (name == QLatin1String("Checkforupdate")) {
            language_ = help_->addMenu(readingMenu(en.line(6), help_))->menu();
            language_->setObjectName(QStringLiteral("Changelanguage1"));
            buildLanguageMenu();
            style_ = help_->addMenu(readingMenu(en.line(8), help_))->menu();
            style_->setObjectName(QStringLiteral("Changewindowstyle1"));
        }
        // Every named row has a handler here, so after the loop a command that needs a window is
        // still disabled until that window is registered.
        if (auto it = handlers.find(name); it != handlers.end()) connectCommand(name, *it);
    }

    // The window styles: the classic items record the current style, the visible actions carry the
    // same check marks.
    classicStyles_ = new QActionGroup(this);
    // In an exclusive group, checking one of these classic items unchecks the others.
    classicStyles_->setExclusive(true);
    auto classic = [&](const char* name) {
        auto* a = new QAction(QString::fromLatin1(name), classicStyles_);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        return a;
    };
    Carbon1 = classic("Carbon1");
    Slate1 = classic("Slate1");
    Obsidian1 = classic("Obsidian1");
    Light1 = classic("Light1");
    // Obsidian1 starts checked, which matches the reflections shown at creation in buildIconBar.
    Obsidian1->setChecked(true);
    // These menu items are not put in classicStyles_, so nothing here unchecks the others when one
    // of them is triggered.
    auto visible = [&](const char* name, const QString& caption, std::function<void()> fn) {
        QAction* a = style_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        QObject::connect(a, &QAction::triggered, this, [fn] { fn(); });
        actions_.insert(QString::fromLatin1(name), a);
        return a;
    };
    Carbon2 = visible("Carbon2", QStringLiteral("Charcoal"), [this] { w_.Carbon1Click(); });
    Slate2 = visible("Slate2", QStringLiteral("Slate"), [this] { w_.Slate1Click(); });
    Obsidian2 = visible("Obsidian2", QStringLiteral("Obsidian"), [this] { w_.Obsidian1Click(); });
    Light2 = visible("Light2", QStringLiteral("Light"), [this] { w_.Light2Execute(); });
    Carbon2->setChecked(true);

    // buildIconBar and the undo/redo icon pairs read these pointers, so they must be set before
    // buildIconBar runs.
    w_.Openpicture1 = action(QStringLiteral("Openpicture1"));
    w_.Savepicture1 = action(QStringLiteral("Savepicture1"));
    w_.Quit1 = action(QStringLiteral("Quit1"));
    w_.Annuler1 = action(QStringLiteral("Annuler1"));
    w_.Rtablir1 = action(QStringLiteral("Rtablir1"));
    w_.Copierledessindanslepressepapier1 = action(QStringLiteral("Copierledessindanslepressepapier1"));
    w_.Colleruneimagedepuislepressepapier1 = action(QStringLiteral("Colleruneimagedepuislepressepapier1"));
    w_.EnregistrerenfonddcranWindows1 = action(QStringLiteral("EnregistrerenfonddcranWindows1"));

    // The bar shown while a conversion runs.
    w_.Canceloperation1 = w_.ActionMainMenuBar2->addAction(en.line(18));
    // Its object name and actions_ key is CancelProcess1, not the name of the field.
    w_.Canceloperation1->setObjectName(QStringLiteral("CancelProcess1"));
    QObject::connect(w_.Canceloperation1, &QAction::triggered, this, [this] { w_.cancelCommand(); });
    w_.Saveinprogress1 = w_.ActionMainMenuBar2->addAction(en.line(2));
    w_.Saveinprogress1->setObjectName(QStringLiteral("Saveinprogress1"));
    QObject::connect(w_.Saveinprogress1, &QAction::triggered, this, [this] { w_.Saveinprogress1Click(); });
    actions_.insert(QStringLiteral("CancelProcess1"), w_.Canceloperation1);
    actions_.insert(QStringLiteral("Saveinprogress1"), w_.Saveinprogress1);

    // false picks the normal picture strip rather than the negative one.
    setMenuPictures(false);
}

// Replaces any earlier handler. An empty handler leaves the action disconnected and disabled, and
// the "connected" property records this for registerWindow.
void Commands::connectCommand(const QString& name, std::function<void()> handler) {
    QAction* a = actions_.value(name);
    if (!a) return;
    // Drops only the triggered connections that have this object as receiver, so a second call
    // does not run two handlers.
    QObject::disconnect(a, &QAction::triggered, this, nullptr);
    if (handler) QObject::connect(a, &QAction::triggered, this, [handler] { handler(); });
    const char* form = windowOf(name);
    // The action is enabled only when a handler is given and, if the command needs a window, an
    // entry for that window is already present in windows_.
    a->setEnabled(handler && (!form || windows_.value(QLatin1String(form))));
    a->setProperty("connected", bool(handler));
}

// Registering under a key that is already used replaces the old window. A null window disables the
// commands that need that key, and a real one enables those that have a handler.
void Commands::registerWindow(const QString& form, QWidget* window) {
    windows_.insert(form, window);
    for (auto it = actions_.begin(); it != actions_.end(); ++it)
        if (const char* f = windowOf(it.key()); f && form == QLatin1String(f))
            it.value()->setEnabled(window && it.value()->property("connected").toBool());
}

// An unregistered key gives null.
QWidget* Commands::window(const QString& form) const { return windows_.value(form).data(); }

// False when the key is not registered.
bool Commands::windowVisible(const QString& form) const {
    QWidget* w = window(form);
    return w && w->isVisible();
}

// Does nothing when the key is not registered; otherwise it shows the window, raises it and makes
// it active.
void Commands::showWindow(const QString& form) {
    QWidget* w = window(form);
    if (!w) return;
    w->show();
    w->raise();
    w->activateWindow();
}

// The strip is one row of square pictures: picture p is cut from x = p × s. With s = 16, picture 3
// comes from x = 48.
void Commands::setMenuPictures(bool negative) {
    // If the strip asset is missing, every command's icon is cleared.
    const toolkit::Bitmap* strip = w_.ctx.assets.find(negative ? "Form1.MenuImageListNegative" : "Form1.MenuImageList");
    const int s = assets::kMenuPictureSize;
    for (const CommandRow& row : CommandTable()) {
        // Skips separators and rows with no picture.
        if (!row.name || row.picture < 0) continue;
        QAction* a = action(QLatin1String(row.name));
        if (!a) continue;
        a->setIcon(strip ? QIcon(QPixmap::fromImage(strip->image().copy(row.picture * s, 0, s, s))) : QIcon());
    }
    if (strip && w_.Canceloperation1)
        w_.Canceloperation1->setIcon(
            QIcon(QPixmap::fromImage(strip->image().copy(assets::kMenuInterrupt * s, 0, s, s))));
    if (strip && w_.Saveinprogress1)
        w_.Saveinprogress1->setIcon(QIcon(QPixmap::fromImage(strip->image().copy(assets::kMenuSave * s, 0, s, s))));
    if (strip && language_) language_->setIcon(QIcon(QPixmap::fromImage(strip->image().copy(assets::kMenuLanguage * s, 0, s, s))));
    if (strip && style_) style_->setIcon(QIcon(QPixmap::fromImage(strip->image().copy(assets::kMenuWindowStyle * s, 0, s, s))));
}

// ---------------------------------------------------------------------------------------------
// The icon bar

void Commands::buildIconBar() {
    // Each label is a child of Panel1, sized kIconSize square at the given place, with a
    // see-through background.
    const toolkit::AssetSource& assets = w_.ctx.assets;
    auto label = [&](const QString& name, const char* picture, int left, int top) {
        auto* l = new QLabel(w_.Panel1);
        l->setObjectName(name);
        l->setPixmap(pictureOf(assets, picture));
        l->setGeometry(left, top, assets::kIconSize, assets::kIconSize);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    // The reflections lie under the icons, so they are made first.
    static const char* const kReflectionNames[9] = {"",
                                                    "Form1.Reflection1",
                                                    "Form1.reflection2",
                                                    "Form1.Reflection3",
                                                    "Form1.Reflection4",
                                                    "Form1.Reflection5",
                                                    "Form1.Reflection6",
                                                    "Form1.Reflection7",
                                                    "Form1.Reflection8"};
    // Index 0 is unused. Skipping the first 6 characters drops the "Form1." prefix, so the object
    // name is, for example, "Reflection1".
    for (int k = 1; k <= 8; ++k) {
        QLabel* r = label(QString::fromLatin1(kReflectionNames[k] + 6), kReflectionNames[k], 0,
                          kIconTop + assets::kIconSize);
        // Odd numbers take the left width and even numbers the right width; placeRightReflections
        // moves the even ones later.
        r->resize(k % 2 ? assets::kLeftReflectionWidth : assets::kRightReflectionWidth, assets::kReflectionHeight);
        r->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->setVisible(k == 5 || k == 6);  // Obsidian's pair, the style checked at creation
        // Only the pair 5 and 6 is visible at first.
        reflections[size_t(k)] = r;
    }
    // Icon k is placed at kIconLefts[k - 1]; icon 3, for example, stands at x = 81.
    for (int k = 1; k <= 14; ++k) {
        const QByteArray name = "Form1.icon" + QByteArray::number(k);
        icons[size_t(k)] = label(QStringLiteral("icon%1").arg(k), name.constData(), kIconLefts[size_t(k - 1)], kIconTop);
    }
    // The "off" labels stand on the same spots as icons 5 and 6; followUndoRedo shows exactly one
    // label of each pair.
    icon5off = label(QStringLiteral("icon5off"), "Form1.icon5off", kIconLefts[4], kIconTop);
    icon6off = label(QStringLiteral("icon6off"), "Form1.icon6off", kIconLefts[5], kIconTop);
    // Icons 15 to 17 are existing buttons of the main window, not labels created here.
    QToolButton* zoomIcons[3] = {w_.icon15, w_.icon16, w_.icon17};
    for (int i = 0; i < 3; ++i) {
        QToolButton* b = zoomIcons[i];
        // Clicks land on the highlight, which decodes them; the buttons only show the picture.
        b->removeEventFilter(&w_);
        const QByteArray name = "Form1.icon" + QByteArray::number(15 + i);
        const QPixmap pm = pictureOf(assets, name.constData());
        // When the picture asset is missing, the button keeps its text.
        if (!pm.isNull()) {
            b->setText(QString());
            b->setIcon(QIcon(pm));
            b->setIconSize(QSize(assets::kIconSize, assets::kIconSize));
        }
        b->setToolTip(QString());
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        icons[size_t(15 + i)] = b;
    }
    // Each icon gets the filter so that an Enter event over it shows its hint.
    for (int k = 1; k <= 17; ++k) icons[size_t(k)]->installEventFilter(this);
    icon5off->installEventFilter(this);
    icon6off->installEventFilter(this);

    // Created after the icons so that it lies above them and takes their clicks.
    highlight = new QLabel(w_.Panel1);
    highlight->setObjectName(QStringLiteral("highlight"));
    highlight->setPixmap(pictureOf(assets, "Form1.highlight"));
    // The y of -2 is the same one ShowIconHint uses when it moves the highlight.
    highlight->setGeometry(0, -2, assets::kHighlightSize, assets::kHighlightSize);
    highlight->setAttribute(Qt::WA_TranslucentBackground);
    // Mouse tracking gives the highlight Leave and move events with no button held.
    highlight->setMouseTracking(true);
    highlight->hide();
    highlight->installEventFilter(this);

    // Panel1's Leave event hides the highlight, and its Resize event places the right reflections
    // again.
    w_.Panel1->installEventFilter(this);
    followUndoRedo();
    // changed is emitted when an action's enabled state changes, so the icon pairs follow the two
    // commands.
    QObject::connect(w_.Annuler1, &QAction::changed, this, [this] { followUndoRedo(); });
    QObject::connect(w_.Rtablir1, &QAction::changed, this, [this] { followUndoRedo(); });
    placeRightReflections();
}

// Each icon and its "off" twin swap visibility, so highlightMouseDown can tell from icons[5] and
// icons[6] whether the command is available.
void Commands::followUndoRedo() {
    const bool undo = w_.Annuler1->isEnabled(), redo = w_.Rtablir1->isEnabled();
    icons[5]->setVisible(undo);
    icon5off->setVisible(!undo);
    icons[6]->setVisible(redo);
    icon6off->setVisible(!redo);
}

// The even (right) reflections follow icon15's x, with small offsets: -2 for number 2 and +1 for
// number 6.
void Commands::placeRightReflections() {
    const int left = w_.icon15->x();
    const int shift[9] = {0, 0, -2, 0, 0, 0, 1, 0, 0};
    for (int k = 2; k <= 8; k += 2) reflections[size_t(k)]->move(left + shift[k], kIconTop + assets::kIconSize);
    // lower() puts all eight under their siblings, so the icons are drawn over them.
    for (int k = 1; k <= 8; ++k) reflections[size_t(k)]->lower();
}

// An icon number outside 1 to 17 gives an empty hint, and showHintAt then shows nothing.
QString Commands::iconHint(int icon) const { return icon >= 1 && icon <= 17 ? IconHints[size_t(icon)] : QString(); }

void Commands::setIconHints(const languages::TextTable& table) {
    // A command's icon shows the command's caption as the menu has it, without the blanks that widen
    // the drop-down menus.
    for (int k = 1; k <= 17; ++k) IconHints[size_t(k)] = table.line(kIconRows[size_t(k)].line);
}

// Columns are 38 px wide. With icon15 at x = 600, a click at x = 100 gives (95 / 38) + 1 = 3 and
// one at x = 640 gives 40 / 38 + 15 = 16; callers drop results outside 1 to 17.
int Commands::iconAt(int x) const {
    const int left15 = w_.icon15->x();
    // Integer division toward zero, as the bar has always decoded its columns.
    return x <= left15 ? (x - 5) / 38 + 1 : (x - left15) / 38 + 15;
}

// Moving the hint left by half the text's width in the main window's font centres it on the
// cursor; it is shown for 2500 ms.
void Commands::showHintAt(QWidget* widget, const QPoint& globalPos, const QString& text) {
    if (text.isEmpty()) return;
    const int half = QFontMetrics(w_.font()).horizontalAdvance(text) / 2;
    QToolTip::showText(globalPos - QPoint(half, 0), text, widget, QRect(), 2500);
}

// Setting iconHints_ lets the highlight's own ToolTip events through eventFilter. The highlight
// stands 8 px left of the icon, so for icon 3 at x = 81 it sits at x = 73.
void Commands::ShowIconHint(int icon) {
    if (icon < 1 || icon > 17) return;
    iconHints_ = true;
    hoveredIcon_ = icon;
    const QWidget* target = icons[size_t(icon)];
    highlight->move(target->x() - 8, -2);
    highlight->show();
    highlight->raise();
    highlight->setToolTip(iconHint(icon));
    showHintAt(highlight, QCursor::pos(), highlight->toolTip());
}

// Clears the state that ShowIconHint set and hides any hint on screen.
void Commands::HideIconHint() {
    highlight->hide();
    iconHints_ = false;
    hoveredIcon_ = 0;
    QToolTip::hideText();
}

// Checks the cursor against Panel1's rectangle in global coordinates.
void Commands::idle() {
    if (!highlight->isVisible()) return;
    const QRect bar(w_.Panel1->mapToGlobal(QPoint(0, 0)), w_.Panel1->size());
    if (!bar.contains(QCursor::pos())) highlight->hide();
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

void Commands::buildPopups() {
    // Menu 1 belongs to the source view (ScrollBox1) and menu 2 to the result view; eventFilter
    // picks one by the view that was clicked.
    PopupActionBar1 = new ReadingMenu(&w_);
    PopupActionBar1->setObjectName(QStringLiteral("PopupActionBar1"));
    QObject::connect(PopupActionBar1, &QMenu::aboutToShow, this, [this] { PopupActionBar1Popup(); });
    PopupActionBar2 = new ReadingMenu(&w_);
    PopupActionBar2->setObjectName(QStringLiteral("PopupActionBar2"));
    // The pop-up items run the commands and show their captions without the blanks that widen the
    // drop-down menus, so they are items of their own.
    auto item = [this](QMenu* menu, const char* name, int line) {
        // The name must be present in actions_, because command is used without a check.
        QAction* command = action(QLatin1String(name));
        QAction* a = menu->addAction(command->icon(), QString());
        a->setEnabled(command->isEnabled());
        // The item follows the command's enabled state and icon. The connection has the item as
        // context, so it ends when the item is destroyed.
        QObject::connect(command, &QAction::changed, a, [a, command] {
            a->setEnabled(command->isEnabled());
            a->setIcon(command->icon());
        });
        // Triggering the item triggers the command, which runs the handler connected in
        // connectCommand.
        QObject::connect(a, &QAction::triggered, command, &QAction::trigger);
        // Stores the text line with the item so that setPopupCaptions can caption it again in
        // another language.
        popupItems_.push_back({a, command, line});
    };
    item(PopupActionBar1, "Openpicture1", 1);
    item(PopupActionBar1, "Colleruneimagedepuislepressepapier1", 15);
    item(PopupActionBar2, "Savepicture1", 2);
    item(PopupActionBar2, "Copierledessindanslepressepapier1", 14);
    item(PopupActionBar2, "Swap1", 217);
    setPopupCaptions(languages::EnglishText());
    // Views and pictures get the filter for right-click menus and for the pictures' mouse
    // handlers.
    for (QWidget* v : {static_cast<QWidget*>(w_.ScrollBox1), static_cast<QWidget*>(w_.ScrollBox2),
                       static_cast<QWidget*>(w_.Image1), static_cast<QWidget*>(w_.Image2)})
        v->installEventFilter(this);
    // The result's cursor and hint follow the pointer also without a button held.
    w_.Image2->setMouseTracking(true);
}

void Commands::setPopupCaptions(const languages::TextTable& table) {
    // The command's shortcut is shown after a tab, as the menu shows it for the command itself.
    for (const PopupItem& p : popupItems_) {
        // NativeText writes the shortcut the way the platform's menus do.
        const QString keys = p.command->shortcut().toString(QKeySequence::NativeText);
        p.item->setText(table.line(p.line) + (keys.isEmpty() ? QString() : QLatin1Char('\t') + keys));
    }
}

// The close is deferred with a zero timer because it runs from aboutToShow, before the menu is on
// screen.
void Commands::PopupActionBar1Popup() {
    // A menu that opened during a run closes again at once.
    if (w_.ctx.main.Busy) QTimer::singleShot(0, PopupActionBar1, [menu = PopupActionBar1] { menu->close(); });
}

// ---------------------------------------------------------------------------------------------
// Events

bool Commands::eventFilter(QObject* watched, QEvent* event) {
    // Only the type is read before any cast, because every event in the application passes through
    // here.
    const QEvent::Type t = event->type();
    // Null for objects that are not widgets, which all the widget branches then skip.
    auto* widget = qobject_cast<QWidget*>(watched);

    // Keys and the wheel anywhere in the main window reach its handlers first.
    if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && widget && widget->window() == &w_) {
        auto* k = static_cast<QKeyEvent*>(event);
        // An event that no widget takes travels up to the window, passing here at every step: only
        // its first stop counts.
        const bool passingUp = lastKey_.event == event && lastKey_.type == t && lastKey_.key == k->key() &&
                               lastKey_.timestamp == k->timestamp() && lastKey_.receiver &&
                               widget->isAncestorOf(lastKey_.receiver);
        // Remembers this stop. If the same event then reaches a parent of this widget, the
        // ancestor test marks it as passing up and the handlers are not called again.
        lastKey_ = {event, t, k->key(), k->timestamp(), widget};
        if (!passingUp) {
            if (t == QEvent::KeyPress)
                w_.FormKeyDown(k->key(), k->modifiers());
            else if (!k->isAutoRepeat())  // the window system repeats a held key as release and press
                w_.FormKeyUp(k->key(), k->modifiers());
        }
        // Returns false, so the widget still gets the key after the main window's handlers have
        // seen it.
        return false;
    }
    if (t == QEvent::Wheel && widget && widget->window() == &w_) {
        // Only the vertical delta goes on; the event is consumed, so no widget in the main window
        // scrolls by itself.
        w_.FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    // Hints stand centred under the cursor and go after 2.5 seconds, in every window.
    if (t == QEvent::ToolTip && widget) {
        // A widget with no tooltip text keeps Qt's default handling.
        const QString text = widget->toolTip();
        if (text.isEmpty()) return false;
        // The highlight's hint is held back unless ShowIconHint started it.
        if (widget == highlight && !iconHints_) return true;
        showHintAt(widget, static_cast<QHelpEvent*>(event)->globalPos(), text);
        // Consumed so that Qt does not also show its own tooltip.
        return true;
    }

    // Entering an icon, or the "off" twin of icon 5 or 6, shows that icon's hint; false lets the
    // Enter event go on.
    if (t == QEvent::Enter) {
        for (int k = 1; k <= 17; ++k)
            if (watched == icons[size_t(k)] || (k == 5 && watched == icon5off) || (k == 6 && watched == icon6off)) {
                ShowIconHint(k);
                return false;
            }
        // Entering either view hides the highlight.
        if (watched == w_.ScrollBox1 || watched == w_.ScrollBox2) highlight->hide();
    }
    // Most events here are no mouse events (polish, enter, leave): the type is looked at before each cast.
    if (watched == highlight) {
        // A double-click counts as another press. The x is mapped to main-window coordinates,
        // which iconAt compares with icon15's x.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(event);
            w_.highlightMouseDown(highlight->mapTo(&w_, me->position().toPoint()).x(), me->button());
            return true;
        }
        if (t == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            w_.highlightMouseUp(highlight->mapTo(&w_, me->position().toPoint()).x(), me->button());
            return true;
        }
        // Leaving the highlight ends the hint; other highlight events go on.
        if (t == QEvent::Leave) HideIconHint();
        return false;
    }
    // Panel1's events are only watched here, never consumed.
    if (watched == w_.Panel1) {
        if (t == QEvent::Leave) highlight->hide();
        if (t == QEvent::Resize) placeRightReflections();
        return false;
    }
    // The pictures' own mouse handlers, after the crop tool and the retouch brush have had their turn;
    // around a picture, the view opens its pop-up menu.
    if ((watched == w_.Image1 || watched == w_.Image2) && w_.viewToolEvent(watched == w_.Image2, event)) return true;
    // Only the left button calls the double-click handler, but the double-click is consumed for
    // every button.
    if (t == QEvent::MouseButtonDblClick && (watched == w_.Image1 || watched == w_.Image2)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == w_.Image1)
                w_.Image1DblClick();
            else
                w_.Image2DblClick();
        }
        return true;
    }
    // From here on, press, move and release on a picture go to the MainWindow handlers; only the
    // result picture is given the local position as well.
    const bool pictureMouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease;
    if (pictureMouse && (watched == w_.Image1 || watched == w_.Image2)) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint g = me->globalPosition().toPoint();
        const bool onResult = watched == w_.Image2;
        if (t == QEvent::MouseButtonPress) {
            if (onResult)
                w_.Image2MouseDown(me->button(), g, me->position().toPoint());
            else
                w_.Image1MouseDown(me->button(), g);
            // Press and release are consumed, while a move returns false so that the picture
            // widget still sees it.
            return true;
        }
        if (t == QEvent::MouseMove) {
            if (onResult)
                w_.Image2MouseMove(g, me->position().toPoint());
            else
                w_.Image1MouseMove(g);
            return false;
        }
        if (t == QEvent::MouseButtonRelease) {
            if (onResult)
                w_.Image2MouseUp();
            else
                w_.Image1MouseUp();
            return true;
        }
    }
    // A right press in a view, where the pictures have not taken it, opens that view's menu unless
    // a run is busy, and is consumed either way; other buttons pass on.
    if ((watched == w_.ScrollBox1 || watched == w_.ScrollBox2) && t == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::RightButton) return false;
        if (!w_.ctx.main.Busy)
            (watched == w_.ScrollBox1 ? PopupActionBar1 : PopupActionBar2)->popup(me->globalPosition().toPoint());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The main window's command handlers

void MainWindow::Quit1Click() { close(); }

// Each window-opening handler does nothing while a run is busy, and nothing if the window is not
// registered.
void MainWindow::About2Click() {
    if (ctx.main.Busy) return;
    commands_->showWindow(QStringLiteral("Form3"));
}

void MainWindow::Remerciements1Click() {
    if (ctx.main.Busy) return;
    commands_->showWindow(QStringLiteral("Form12"));
}

void MainWindow::Unpetitcaf1Click() {
    if (ctx.main.Busy) return;
    commands_->showWindow(QStringLiteral("Form8"));
}

// The same as clicking Unpetitcaf1, and so the same as icon 14.
void MainWindow::PayPal() { Unpetitcaf1Click(); }

void MainWindow::Ajoutdetexte1Click() {
    if (ctx.main.Busy) return;
    commands_->showWindow(QStringLiteral("Form9"));
}

void MainWindow::ModifySourceImage1Click() {
    if (ctx.main.Busy) return;
    // The window is placed beside the main window before it is shown.
    placeBeside(commands_->window(QStringLiteral("Form11")));
    commands_->showWindow(QStringLiteral("Form11"));
}

void MainWindow::Redimensionnerlimagesource1Click() {
    if (ctx.main.Busy) return;
    // Raising the abort flag and then processing events lets a running preview see the flag before
    // the window opens.
    ctx.flags.AbortRequested = true;  // a running preview stops
    QCoreApplication::processEvents();
    placeBeside(commands_->window(QStringLiteral("Form10")));
    commands_->showWindow(QStringLiteral("Form10"));
}

void MainWindow::Batchprocessing1Click() {
    if (ctx.main.Busy) return;
    // The panel is closed before the batch window is shown.
    if (panelVisible()) closePanel();
    if (QWidget* batch = commands_->window(QStringLiteral("Form2"))) batch->show();
}

void MainWindow::Script1Click() {
    if (ctx.main.Busy) return;
    // Sketchit1Click shows the panel first; the script window is then placed beside it.
    Sketchit1Click();
    // In front of the main window, which showing the panel has just raised.
    if (QWidget* script = commands_->window(QStringLiteral("Form14"))) {
        placeScriptBesidePanel(script);
        script->show();
        script->raise();
    }
}

void MainWindow::Sketchit1Click() {
    // The collapsed flag is cleared even when a run is busy, since this comes before the busy
    // check.
    ctx.panel.PanelCollapsed = false;
    if (ctx.main.Busy) return;
    // A visible Form9 window is closed first; while the batch window is visible the panel is not
    // shown.
    if (QWidget* text = commands_->window(QStringLiteral("Form9")); text && text->isVisible()) text->close();
    if (batchWindowVisible()) return;
    ctx.main.ReshowPanel = false;
    showPanel();
    // A shrunk panel gets Image8MouseEnter after its repaint.
    if (auto* p = qobject_cast<panel::ParameterPanel*>(commands_->window(QStringLiteral("Form4")))) {
        p->repaint();
        if (p->shrunk()) p->Image8MouseEnter();
    }
}

// The help page opens only if the question is answered with OK.
void MainWindow::Aideenligne1Click() {
    if (ctx.main.Busy) return;
    const platform::Answer a =
        platform::AskOkCancel(nullptr, QString(), languages::Texts().MsgOnlineHelp, platform::QuestionIcon::Question);
    if (a == platform::Answer::Ok) platform::OpenInBrowser(QUrl(QString::fromLatin1(languages::kHelpPage)));
}

void MainWindow::openWebSite() {
    const QString page = languages::HomePageAddress();
    // A message names the page when no browser could be started.
    if (!platform::OpenInBrowser(QUrl(page)))
        platform::ShowMessage(this, platform::Translated("No web browser could be started to open %1").arg(page));
}

// False until commands_ exists.
bool MainWindow::batchWindowVisible() const { return commands_ && commands_->windowVisible(QStringLiteral("Form2")); }

// Ignored while a run is busy; numbers outside 1 to 17 from iconAt are dropped.
void MainWindow::highlightMouseDown(int x, Qt::MouseButton button) {
    if (ctx.main.Busy) return;
    const int k = commands_->iconAt(x);
    if (k < 1 || k > 17) return;
    auto run = [this](const char* name) {
        if (QAction* a = commands_->action(QLatin1String(name)); a && a->isEnabled()) a->trigger();
    };
    switch (k) {
        case 1: Openpicture1Click(); break;
        case 2: Savepicture1Click(); break;
        case 3: Copierledessindanslepressepapier1Click(); break;
        case 4: Colleruneimagedepuislepressepapier1Click(); break;
        // Icons 5 and 6 act only while they are visible, which followUndoRedo ties to the
        // command's enabled state.
        case 5:
            if (commands_->icons[5]->isVisible()) Annuler1Click();
            break;
        case 6:
            if (commands_->icons[6]->isVisible()) Rtablir1Click();
            break;
        case 7:
            // cropStart is an optional callback; if it is empty the click does nothing.
            if (commands_->cropStart) commands_->cropStart();
            break;
        case 8: ModifySourceImage1Click(); break;
        case 9: Sketchit1Click(); break;
        case 10: Ajoutdetexte1Click(); break;
        // Goes through the action, so a disabled Imprimer1 (its window not registered) does
        // nothing.
        case 11: run("Imprimer1"); break;
        case 12: About2Click(); break;
        case 13: Aideenligne1Click(); break;
        case 14: PayPal(); break;
        case 15:
        case 17:
            // Direction 1 is for icon 15 and 3 for icon 17. Only a press with a button other than
            // the right one starts Timer3 at 10 ms; a right press only sets the direction.
            ZoomDirection = k == 15 ? 1 : 3;
            if (button != Qt::RightButton) {
                AccelTimer.setInterval(0);
                Timer3.setInterval(10);
            }
            break;
        // Icon 16 only resets AccelTimer on press; its work is done on release.
        case 16: AccelTimer.setInterval(0); break;
    }
}

// Ignored while a run is busy, like the press.
void MainWindow::highlightMouseUp(int x, Qt::MouseButton button) {
    if (ctx.main.Busy) return;
    // Any release ends the repeating zoom, wherever the press began.
    ZoomDirection = -1;
    ZoomRepeatCount = 1;
    Timer3.setInterval(0);
    const int k = commands_->iconAt(x);
    const int z = zoom();
    const toolkit::MainState& m = ctx.main;
    if (k == 15) {
        if (button == Qt::RightButton) {
            // A right release on icon 15 steps down by 100 above 100, else by 10 while zoom ≥ 15:
            // 250 goes to 150, 100 to 90, and 14 stays.
            if (z > 100)
                setZoom(z - 100);
            else if (z >= 15)
                setZoom(z - 10);
        }
        refreshViews();
    } else if (k == 17) {
        // Steps up by 100 while zoom ≤ 900, so a right release never takes zoom past 1000.
        if (button == Qt::RightButton && z <= 900) setZoom(z + 100);
        refreshViews();
    } else if (k == 16) {
        // A left release sets 100% and centres the pictures; a right release fits the picture of
        // the wider view.
        if (button == Qt::LeftButton) {
            setZoom(100);
            CenterImages();
        } else if (button == Qt::RightButton) {
            // Fit the picture of the wider view; its paint box fills the view.
            const bool sourceWider = ScrollBox1->width() > ScrollBox2->width();
            const PictureView* view = sourceWider ? ScrollBox1 : ScrollBox2;
            const int pw = std::max(1, sourceWider ? m.SourceWidth : m.ResultWidth);
            const int ph = std::max(1, sourceWider ? m.SourceHeight : m.ResultHeight);
            // The smaller ratio makes the whole picture fit: a 600×400 view with a 1200×600
            // picture gives min(50, 66) = 50%. The std::max(1, …) above keeps an empty picture
            // from dividing by zero.
            setZoom(std::min(view->width() * 100 / pw, view->height() * 100 / ph));
            CenterImages();
        }
    }
}

}  // namespace mainwindow
