// The batch window (Form2): the list of files to convert, the output folder, the overwrite box and
// the buttons that add files, cancel and start. A thin view over BatchModel.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <memory>

#include "tools/batch/batch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace languages {
class TextTable;
}

namespace panel {
class ModelTimer;
}

namespace tools {

// The file list, which takes dropped files.
class BatchFileList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
signals:
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class BatchForm : public QWidget {
    Q_OBJECT
public:
    // `owner` is the main window the window is centred on; the host is kept for the window's life.
    BatchForm(toolkit::StyleContext& ctx, std::unique_ptr<BatchHost> host, QWidget* owner);
    ~BatchForm() override;

    BatchModel& model() { return model_; }

    // Captions from a text table, by line number.
    void applyTexts(const languages::TextTable& table);
    // Shows the model in the widgets.
    void refreshFromModel();

    // Handlers the buttons run.
    void Button1Click();  // add files
    void Button2Click();  // choose the output folder

    // Widgets, for tests and review.
    BatchFileList* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;  // "Remove selected file(s)": hidden, without function
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    void centreOnOwner();

    toolkit::StyleContext& ctx_;
    std::unique_ptr<BatchHost> host_;
    BatchModel model_;
    QWidget* owner_;
    std::unique_ptr<panel::ModelTimer> timer1_;
    bool syncing_ = false;
};

}  // namespace tools
