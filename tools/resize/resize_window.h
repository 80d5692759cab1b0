// The resize window (Form10): width and height in pixels and in percent with a scroll bar each, the
// keep-ratio and desktop-size boxes, OK and Cancel. A thin view over ResizeModel.
#pragma once

#include <QWidget>
#include <memory>

#include "tools/resize/resize.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace languages {
class TextTable;
}

namespace tools {

class ResizeForm : public QWidget {
    Q_OBJECT
public:
    ResizeForm(toolkit::StyleContext& ctx, std::unique_ptr<ResizeHost> host);
    ~ResizeForm() override;

    ResizeModel& model() { return model_; }
    void applyTexts(const languages::TextTable& table);
    void refreshFromModel();

    // Widgets, for tests and review.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    void focusMoved(QWidget* now);

    std::unique_ptr<ResizeHost> host_;
    ResizeModel model_;
    bool syncing_ = false;
};

}  // namespace tools
