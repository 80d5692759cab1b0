// The print preview window (Form6): the printer with its set-up button, the orientation, the
// placement and scale of the picture, the page thumbnail with its shadow, OK and Cancel. A thin view
// over PrintPreviewModel; the thumbnail stands where the model places it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "tools/print/print_preview.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace languages {
class TextTable;
}

namespace tools {

// A pair of arrows that steps a position within a range, as the offset and scale controls use it.
class UpDownArrows : public QWidget {
public:
    UpDownArrows(int minimum, int maximum, int position, QWidget* parent);
    int position() const { return position_; }
    void setPosition(int position);
    // A click on an arrow: the new position (held within the range).
    std::function<void(int)> onClick;
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;

private:
    void step(int delta);
    int minimum_, maximum_, position_;
};

// A box that paints a plain colour, or a picture at its own size.
class PaintedBox : public QWidget {
public:
    explicit PaintedBox(QWidget* parent) : QWidget(parent) {}
    void setColour(const QColor& c);
    void setPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_{Qt::white};
    QImage picture_;
};

class PrintPreviewForm : public QWidget {
public:
    PrintPreviewForm(toolkit::StyleContext& ctx, std::unique_ptr<PrintHost> host,
                     std::unique_ptr<platform::Printer> printer);
    ~PrintPreviewForm() override;

    PrintPreviewModel& model() { return model_; }
    void applyTexts(const languages::TextTable& table);
    void refreshFromModel();

    // Widgets, for tests and review.
    QLabel* Label6 = nullptr;
    QLineEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    UpDownArrows* UpDown2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    UpDownArrows* UpDown3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDownArrows* UpDown1 = nullptr;
    PaintedBox* Image1 = nullptr;
    PaintedBox* Shape1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    // Fixes the window's size so that the thumbnail, centred right of the 180-pixel column the page
    // arithmetic assumes, always clears the controls.
    void fitWindow();

    std::unique_ptr<PrintHost> host_;
    PrintPreviewModel model_;
    QWidget* controls_ = nullptr;
    bool syncing_ = false;
    bool refitQueued_ = false;
};

}  // namespace tools
