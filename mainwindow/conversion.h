// The main window's side of a full-size conversion: what the dispatcher and the run methods ask of
// the window (zoom, layout, history, messages).
#pragma once

#include "conversion/dispatcher.h"

namespace mainwindow {

class MainWindow;

class WindowConversionHost : public conversion::ConversionHost {
public:
    WindowConversionHost(toolkit::StyleContext& ctx, MainWindow& window) : conversion::ConversionHost(ctx), window_(window) {}
    void prepareNaturalSize() override;
    void centerImages() override;
    void showMessage(const QString& text) override;
    void disarmConversionTimer() override;
    int viewZoom() const override;
    void setViewZoom(int zoom) override;
    void refreshViews() override;
    void saveResultSnapshot() override;
    void setResultLabel(const QString& text) override;
    QString styleName() const override;
    bool batchVisible() const override;
    void addText() override;  // text_link.cpp

private:
    MainWindow& window_;
};

}  // namespace mainwindow
