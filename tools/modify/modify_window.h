// The source-image modification window (Form11): five sliders with their captions and values, the
// draggable 150 x 150 preview, the vibrancy button, Reset values, Cancel and OK. A thin view over
// ModifyModel.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "tools/modify/modify.h"

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace languages {
class TextTable;
}

namespace panel {
class ModelTimer;
class PictureView;
}  // namespace panel

namespace tools {

class ModifyForm : public QWidget {
    Q_OBJECT
public:
    ModifyForm(toolkit::StyleContext& ctx, std::unique_ptr<ModifyHost> host);
    ~ModifyForm() override;

    ModifyModel& model() { return model_; }
    void applyTexts(const languages::TextTable& table);
    void refreshFromModel();

    // Widgets, for tests and review (index 1..5; 0 unused).
    std::array<QSlider*, 6> TrackBar{};
    std::array<QLabel*, 6> ValueLabel{};    // Label1..Label5
    std::array<QLabel*, 6> CaptionLabel{};  // Label7..Label11
    panel::PictureView* Image1 = nullptr;
    QToolButton* Vibrance = nullptr;
    QPushButton* Button1 = nullptr;  // Cancel
    QPushButton* Button2 = nullptr;  // OK
    QPushButton* Button3 = nullptr;  // Reset values

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    // Runs a handler; an error inside an image operation is shown and leaves the window usable.
    template <typename Fn>
    void guarded(Fn fn);

    toolkit::StyleContext& ctx_;
    std::unique_ptr<ModifyHost> host_;
    ModifyModel model_;
    std::unique_ptr<panel::ModelTimer> timer1_, timer2_;
    bool syncing_ = false;
};

}  // namespace tools
