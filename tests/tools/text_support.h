// The add-text model on a headless context with a host that counts what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <memory>

#include "languages/text_table.h"
#include "toolkit/context.h"
#include "tools/text/text_model.h"

namespace texttest {

using toolkit::Bitmap;
using toolkit::Rgb;

struct CountingHost : tools::TextHost {
    int snapshots = 0;
    int shortcutsOff = 0, shortcutsOn = 0;
    void saveResultSnapshot() override { ++snapshots; }
    void setEditShortcuts(bool enabled) override { ++(enabled ? shortcutsOn : shortcutsOff); }
};

// A picture with detail everywhere, so a pixel put back in the wrong place shows.
inline Bitmap Detailed(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            toolkit::setPixel24(b.scanLine(y), x, Rgb{uint8_t(x * 7 + y), uint8_t(y * 5 + x / 3), uint8_t((x ^ y) * 3)});
    return b;
}

inline bool Same(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * 3) != 0) return false;
    return true;
}

inline QStringList PlacementRows() {
    QStringList rows;
    for (int k = 0; k < tools::TextModel::kPlacements; ++k)
        rows << languages::EnglishText().line(tools::TextModel::kFirstPlacementLine + k);
    return rows;
}

class TextModelTest : public ::testing::Test {
protected:
    // A result of w x h (the source as large, or smaller by `frame` on each axis).
    void result(Bitmap picture, int frame = 0) {
        toolkit::MainState& m = hc.main;
        m.Image2 = std::move(picture);
        m.ResultWidth = m.Image2.width();
        m.ResultHeight = m.Image2.height();
        m.SourceWidth = m.ResultWidth - frame;
        m.SourceHeight = m.ResultHeight - frame;
        m.Image1 = Bitmap(m.SourceWidth, m.SourceHeight);
    }
    void SetUp() override {
        result(Detailed(400, 300));
        model = std::make_unique<tools::TextModel>(hc.ctx, host);
        model->setPlacementTexts(PlacementRows());
    }
    // The window shows and activates, as opening it from the menu does.
    void open() {
        model->Visible = true;
        model->FormShow();
        model->FormActivate();
    }
    void close() {
        model->FormClose();
        model->Visible = false;
    }
    int x() const { return model->ScrollBar1.position; }
    int y() const { return model->ScrollBar2.position; }

    toolkit::HeadlessContext hc;
    CountingHost host;
    std::unique_ptr<tools::TextModel> model;
};

}  // namespace texttest
