// The add-text window (Form9): a thin view over TextModel. It shows the model in its controls and
// forwards every control's event to the model's handler of the same name, then shows the model again.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "tools/text/text_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;

namespace languages {
class TextTable;
}
namespace panel {
class ClickLabel;
class OwnerDrawnList;
}

namespace tools {

class AddTextWindow : public QWidget {
public:
    AddTextWindow(QWidget* parent, toolkit::StyleContext& ctx, TextHost& host);
    ~AddTextWindow() override;

    TextModel& model() { return model_; }
    const TextModel& model() const { return model_; }

    // The activation handler: the model's, then the controls show it (the finishing step calls it too).
    void FormActivate();
    // OK: commits the text and closes the window. Cancel: closes it (which wipes the preview).
    void Button1Click();
    void Button3Click();
    // The font and colour buttons: the window steps aside for the dialog and comes back.
    void BitBtn1Click();
    void BitBtn2Click();
    // Closes the window whether it shows or not (the finishing step closes a window it never showed).
    void closeWindow();

    // The main window's text drag: the scroll bars move to (x, y); the placement becomes user-defined.
    void moveTextTo(int x, int y);
    void grabText();

    // Captions and list rows from a text table (lines 137..152).
    void applyTexts(const languages::TextTable& table);
    // The window style: the list colours and the drop-down arrow picture.
    void applyWindowStyle(int skinNumber, const QImage& arrow);
    int skinNumber() const { return skin_; }

    // Seams for the two dialogs (tests replace them): the chosen font or colour, nothing on Cancel.
    std::function<std::optional<toolkit::Font>(const toolkit::Font&)> chooseFont;
    std::function<std::optional<toolkit::Rgb>(toolkit::Rgb)> chooseColour;

    // The controls, for tests and screenshots.
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLineEdit* TextLocEdit = nullptr;
    panel::ClickLabel* DownArrow = nullptr;
    panel::OwnerDrawnList* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Shows the model in every control.
    void refreshFromModel();
    void Edit1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void showList();
    void hideList();

    TextModel model_;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* TransparencyImage = nullptr;
    int skin_ = 3;
    bool syncing_ = false;     // controls are being set from the model
    bool placed_ = false;      // centred on the main window at the first showing
    // The text when the R or L key went down: the box received the letter itself when it changed.
    QString textAtPress_;
    bool pressSeen_ = false;
};

}  // namespace tools
