// The main window's commands: the action table behind the menu bars, the icon bar with its highlight,
// hints and click decoding, the two pop-up menus of the views, the application's hint settings, and
// the key preview that routes keys and the wheel to the main window.
//
// A command whose handler or window is not connected yet stays in the table, disabled; the windows and
// commands that later parts of the program add connect themselves through connectCommand() and
// registerWindow().
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;

namespace platform {
class IdleHook;
}
namespace languages {
class TextTable;
}

namespace mainwindow {

class MainWindow;

// One row of the command table.
struct CommandRow {
    const char* name;     // the action's name, as the rest of the program refers to it
    int menu;             // text-table line of its menu: 0 File, 7 Edit, 22 Help
    int line;             // text-table line of its caption; -1 for a separator
    QKeySequence keys;
    int picture;          // index in the menu image lists, -1 for none
};

// The rows of the first action bar, in menu order.
const std::vector<CommandRow>& CommandTable();

class Commands : public QObject {
public:
    explicit Commands(MainWindow& window);
    ~Commands() override;

    // The action of a command by its name (nullptr for an unknown name).
    QAction* action(const QString& name) const { return actions_.value(name); }
    // Connects a command to its work and enables it.
    void connectCommand(const QString& name, std::function<void()> handler);
    // A window that a command opens ("Form2" batch, "Form3" About, "Form5" frames, "Form6" print
    // preview, "Form8" donation, "Form9" add text, "Form10" resize, "Form11" modification, "Form12"
    // credits, "Form13" retouch brush, "Form14" script, "Form16" thumbnail pop-up). The commands that
    // open it become available; the window styles keep it on top.
    void registerWindow(const QString& form, QWidget* window);
    QWidget* window(const QString& form) const;
    bool windowVisible(const QString& form) const;
    // Shows a registered window and brings it to the front.
    void showWindow(const QString& form);

    // The menus.
    QMenu* fileMenu() const { return file_; }
    QMenu* editMenu() const { return edit_; }
    QMenu* helpMenu() const { return help_; }
    QMenu* languageMenu() const { return language_; }
    QMenu* styleMenu() const { return style_; }
    QMenu* PopupActionBar1 = nullptr;  // source view: Open, Paste
    QMenu* PopupActionBar2 = nullptr;  // result view: Save, Copy, Swap
    void PopupActionBar1Popup();
    void setPopupCaptions(const languages::TextTable& table);

    // The icon bar.
    std::array<QWidget*, 18> icons{};  // icons[1..17]; 15 to 17 are the main window's own buttons
    QLabel* icon5off = nullptr;
    QLabel* icon6off = nullptr;
    QLabel* highlight = nullptr;
    std::array<QLabel*, 9> reflections{};  // [1..8]
    // The hints of icons 1..17: the unpadded captions of the commands they carry, or lines of their own.
    std::array<QString, 18> IconHints{};
    void setIconHints(const languages::TextTable& table);
    void ShowIconHint(int icon);
    void HideIconHint();
    bool iconHintsOn() const { return iconHints_; }
    // The number of the icon under x (main window client coordinates), as the highlight decodes clicks.
    int iconAt(int x) const;
    void placeRightReflections();

    // The window-style menu: the classic items that record the style and the visible actions.
    QAction* Carbon1 = nullptr;
    QAction* Slate1 = nullptr;
    QAction* Obsidian1 = nullptr;
    QAction* Light1 = nullptr;
    QAction* Carbon2 = nullptr;
    QAction* Slate2 = nullptr;
    QAction* Obsidian2 = nullptr;
    QAction* Light2 = nullptr;
    // Gives every command its picture from the normal or the negative list.
    void setMenuPictures(bool negative);
    // Called with the new style after every style change, for the windows that change pictures with it.
    std::vector<std::function<void(int)>> styleListeners;
    // Arms the crop tool (icon 7), once it exists.
    std::function<void()> cropStart;
    // The retouch brush size (the retouch window's slider), once that window exists.
    std::function<int()> brushSize;
    std::function<void(int)> setBrushSize;

    // The Help › Language submenu (language_menu.cpp): the action of a language key, and its twin item
    // of the classic menu, which nothing shows (nullptr for Slovenian).
    QAction* languageAction(const QString& key) const;
    QAction* classicLanguageItem(const QString& key) const;
    // The main window's captions, hints and menus from a text table (main_translation.cpp).
    void applyTexts(const languages::TextTable& table, const QString& language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildIconBar();
    void buildPopups();
    void buildLanguageMenu();
    void bindTranslations();
    void followUndoRedo();
    void idle();
    QString iconHint(int icon) const;
    void showHintAt(QWidget* widget, const QPoint& globalPos, const QString& text);

    MainWindow& w_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QPointer<QWidget>> windows_;
    QMenu* file_ = nullptr;
    QMenu* edit_ = nullptr;
    QMenu* help_ = nullptr;
    QMenu* language_ = nullptr;
    QMenu* style_ = nullptr;
    QActionGroup* classicStyles_ = nullptr;
    QActionGroup* languageGroup_ = nullptr;
    QActionGroup* classicLanguageGroup_ = nullptr;
    QHash<QString, QAction*> languageActions_, classicLanguages_;
    struct PopupItem {
        QAction* item;
        QAction* command;
        int line;  // the caption's text-table line
    };
    std::vector<PopupItem> popupItems_;
    std::unique_ptr<platform::IdleHook> idle_;
    struct LastKey {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    } lastKey_;
    bool iconHints_ = false;
    int hoveredIcon_ = 0;
};

}  // namespace mainwindow
