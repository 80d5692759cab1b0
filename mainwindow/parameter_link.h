// The main window's side of the panel's parameter files: the paths they record and the pictures they
// reload, through the main window's own commands.
#pragma once

#include <memory>

#include "panel/parameter_files.h"

namespace mainwindow {

class MainWindow;

class ParameterFileLink : public panel::ParameterFileHost {
public:
    ParameterFileLink(MainWindow& window, toolkit::StyleContext& ctx, panel::ParameterPanel& panel,
                      panel::CustomBrushWindow* brushes);
    panel::ParameterFiles& files() { return files_; }

    QString picturePath() const override;
    QString savedPath() const override;
    void loadImageFile(const QString& path) override;
    void undo() override;
    void centerImages() override;

private:
    MainWindow& window_;
    panel::ParameterFiles files_;
};

}  // namespace mainwindow
