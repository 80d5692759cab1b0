// A script host for tests: records what the script asks of the panel and the main window.
#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "styles/registry.h"
#include "tests/styles/graphic_support.h"
#include "tools/script/script.h"

// Gives googletest a quoted printout of QString values in the failure messages of the script
// tests.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace script_test {

using graphic_test::Context;
using namespace tools;

// Records what the script asks of the panel and the main window. "Draw!" converts nothing; a test
// that needs a conversion sets `onDraw`.
struct FakeHost : ScriptHost {
    explicit FakeHost(Context& c) : c(c) {}
    Context& c;
    // Each input box takes the front answer, and nullopt stands for a cancelled box. Once the
    // queue is empty, every further box is cancelled.
    std::deque<std::optional<QString>> typed;  // the input boxes' answers, in order
    QStringList prompts, calls;
    // listRow_ starts at 1. scriptOpacity 255 and saveInProgress true are the states the runner
    // tests expect back after a run.
    int listRow_ = 1, draws = 0, pauses = 0, snapshots1 = 0, snapshots2 = 0, scriptOpacity = 255;
    bool saveInProgress = true;
    // stopText starts as "100", the value the stop box is expected to hold again once a stop step
    // has been used.
    QString stopText = QStringLiteral("100"), sourceLabel, openFile;
    // Run at the end of each draw, after the erase flag and stop text for that draw have been
    // captured.
    std::function<void()> onDraw;
    // One entry per draw, in order: the erase flag and the stop text in force at that draw.
    std::vector<bool> eraseAtDraw;
    QStringList stopAtDraw;

    std::optional<QString> inputBox(const QString&, const QString& prompt, const QString& value) override {
        // Each prompt is recorded with its proposed value appended, such as "x = 300", even when
        // no answer is queued.
        prompts << prompt + value;
        if (typed.empty()) return std::nullopt;
        auto t = typed.front();
        typed.pop_front();
        return t;
    }
    int listRow() const override { return listRow_; }
    void setListRow(int row) override {
        listRow_ = row;
        calls << QStringLiteral("row %1").arg(row);
    }
    void listClick() override {
        calls << QStringLiteral("click");
        // Only list rows 0 to 36 are mapped to a style; any other row leaves StyleIndex unchanged.
        if (listRow_ >= 0 && listRow_ < 37) c.panel.StyleIndex = styles::StyleOfListRow(listRow_);
    }
    void draw() override {
        ++draws;
        // The erase flag is the inverse of the panel's erase checkbox at the moment of drawing.
        c.main.EraseBackground = !c.panel.EraseBkCheckBox;
        eraseAtDraw.push_back(c.main.EraseBackground);
        stopAtDraw << stopText;
        calls << QStringLiteral("draw");
        if (onDraw) onDraw();
    }
    int pause(int) override {
        ++pauses;
        // Returns at once with a fixed value, so no time passes in tests.
        return 127;
    }
    void setStopPercentText(const QString& t) override { stopText = t; }
    void placeStopMarker() override { calls << QStringLiteral("marker ") + stopText; }
    void setScriptOpacity(int v) override { scriptOpacity = v; }
    void setSaveInProgressEnabled(bool e) override { saveInProgress = e; }
    // Kind 1 counts in snapshots1, and every other kind counts in snapshots2.
    void saveToHistory(int kind) override { ++(kind == 1 ? snapshots1 : snapshots2); }
    void beforePictureChange() override { calls << QStringLiteral("before"); }
    void afterPictureChange() override { calls << QStringLiteral("after"); }
    void setSourceLabel(const QString& name) override { sourceLabel = name; }
    QString pictureName() const override { return QStringLiteral("photo"); }
    QString openDialogFileName() const override { return openFile; }
    // Really swaps the two pictures, so a step that swaps them changes what later steps see.
    void swapimages() override { std::swap(c.main.Image1, c.main.Image2); }
    void rotateLeft() override { calls << QStringLiteral("rotate left"); }
    void rotateRight() override { calls << QStringLiteral("rotate right"); }
    void negativeImages() override { calls << QStringLiteral("negative"); }
};

}  // namespace script_test
