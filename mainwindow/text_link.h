// The add-text window's side of the main window: creates the window, answers what it asks of the main
// window (history, shortcuts, repainting the result), registers it for its command and keeps its
// list's colours and arrow with the window style.
#pragma once

#include <memory>

#include "tools/text/text_model.h"

namespace tools {
class AddTextWindow;
}

namespace mainwindow {

class MainWindow;

class TextWindowLink : public tools::TextHost {
public:
    TextWindowLink(MainWindow& window, toolkit::StyleContext& ctx);
    ~TextWindowLink() override;
    tools::AddTextWindow& window() { return *form_; }

    void saveResultSnapshot() override;
    void setEditShortcuts(bool enabled) override;
    void resultAreaChanged(const QRect& area) override;
    void textWindowShown(bool shown) override;

private:
    MainWindow& main_;
    toolkit::StyleContext& ctx_;
    std::unique_ptr<tools::AddTextWindow> form_;
};

}  // namespace mainwindow
