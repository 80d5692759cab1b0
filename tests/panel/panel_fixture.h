// A parameter panel on a headless context, with a main-window link that records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "panel/main_link.h"
#include "panel/parameter_panel.h"
#include "toolkit/context.h"

namespace paneltest {

struct FakeLink : panel::MainWindowLink {
    std::vector<int> armed;
    std::vector<int> applied;
    int skin = 3;
    bool batch = false;
    int framesShown = 0;
    void armConversionTimer(int ms) override { armed.push_back(ms); }
    QWidget* mainWidget() override { return nullptr; }
    bool batchWindowVisible() const override { return batch; }
    int skinNumber() const override { return skin; }
    void applyWindowStyle(int s) override {
        applied.push_back(s);
        skin = s;
    }
    void showFramesWindow() override { ++framesShown; }
};

// Pixel (x, y) of the source says where it came from: red = x, green = y, blue = (x + y) / 4.
inline toolkit::Bitmap MappingPicture(int w, int h) {
    toolkit::Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w; ++x) toolkit::setPixel24(row, x, toolkit::Rgb{uint8_t(x), uint8_t(y), uint8_t((x + y) / 4)});
    }
    return b;
}

// Ten 256 x 256 paper tiles, five to a row; tile n is filled with grey 20 n + 10.
inline toolkit::Bitmap TileSheet() {
    toolkit::Bitmap sheet(1280, 512);
    for (int y = 0; y < 512; ++y) {
        uint8_t* row = sheet.scanLine(y);
        for (int x = 0; x < 1280; ++x) {
            const uint8_t g = uint8_t(20 * ((y / 256) * 5 + x / 256) + 10);
            toolkit::setPixel24(row, x, toolkit::Rgb{g, g, g});
        }
    }
    return sheet;
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        hc.main.Image1 = MappingPicture(600, 400);
        hc.main.Image2.assign(hc.main.Image1);
        hc.assets.add(QStringLiteral("Form4ImageList1"), TileSheet());
        p = std::make_unique<panel::ParameterPanel>(nullptr, hc.ctx, link);
        p->leftButtonDown = [this] { return buttonDown; };
    }
    void TearDown() override { p.reset(); }

    // Shows the panel, runs its first activation and lets the idle moment clear the stop request.
    void showPanel() {
        p->show();
        if (p->FirstActivation()) p->FormActivate();
        idle();
    }
    // What the main window's idle handler does between events.
    void idle() {
        hc.flags.AbortRequested = false;
        hc.main.Busy = false;
        hc.panel.PreviewStyle = 0;
    }
    void chooseRow(int row) {
        p->setItemIndex(row);
        p->ListBox1Click();
    }
    std::array<int, 5> sliders() const {
        std::array<int, 5> v{};
        for (int c = 0; c < 5; ++c) v[size_t(c)] = hc.panel.sliders[size_t(c)].position;
        return v;
    }

    toolkit::HeadlessContext hc;
    FakeLink link;
    bool buttonDown = false;
    std::unique_ptr<panel::ParameterPanel> p;
};

}  // namespace paneltest
