// The script window (Form14): the grid of steps with its header, the window menu (new, load, save,
// clear), the pop-up menu of row fillers and line commands, the Run button and the clear button.
// A thin view over ScriptModel.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>

#include "tools/script/script.h"

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolButton;

namespace panel {
class ModelTimer;
}

namespace tools {

// The grid as the table view sees it: the header row is the view's header, rows 1 on its rows.
class ScriptGridModel : public QAbstractTableModel {
public:
    explicit ScriptGridModel(const ScriptGrid& grid, QObject* parent = nullptr) : QAbstractTableModel(parent), grid_(grid) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The grid changed: its size (a reset) or only its texts.
    void refresh();

private:
    const ScriptGrid& grid_;
    int rows_ = -1, cols_ = -1;
};

class ScriptWindow : public QWidget {
public:
    ScriptWindow(toolkit::StyleContext& ctx, std::unique_ptr<ScriptHost> host);
    ~ScriptWindow() override;

    ScriptModel& model() { return model_; }
    ScriptHost& host() { return *host_; }

    void applyTexts(const languages::TextTable& table);
    void refreshFromModel();

    // Told when the window moved while it is the active window (the panel follows it).
    std::function<void()> onMovedWhileActive;

    // Widgets, for tests and review.
    QMenuBar* MainMenu1 = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QToolButton* ClearButton = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* action(const QString& name) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    void setColumnWidths();

    std::unique_ptr<ScriptHost> host_;
    ScriptModel model_;
    ScriptGridModel* gridModel_ = nullptr;
    std::unique_ptr<panel::ModelTimer> timer1_, timer2_;
    std::vector<QAction*> actions_;
    bool syncing_ = false;
};

}  // namespace tools
