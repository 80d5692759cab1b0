// The whole application started offscreen, with every question answered by a script and the fixed
// waits run as bare event pumps; and pictures put into both views as a command would find them.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "mainwindow/application.h"
#include "platform/questions.h"

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        mainwindow::Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<mainwindow::Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        beforeFirstIdle();
        w->AppIdle();
        app->flags.AbortRequested = false;
    }
    void TearDown() override { app.reset(); }
    // What a test sets up once the windows exist and before the deferred start-up runs (a stored
    // setting, say).
    virtual void beforeFirstIdle() {}

    // Both views show these pictures at zoom 100, with the recorded sizes following them.
    void showPictures(const toolkit::Bitmap& source, const toolkit::Bitmap& result) {
        toolkit::MainState& m = app->main;
        w->setZoom(100);
        w->followPictureSize();
        m.Image1.assign(source);
        m.Image2.assign(result);
        w->Image1->pictureChanged();
        w->Image2->pictureChanged();
        m.SourceWidth = source.width();
        m.SourceHeight = source.height();
        m.ResultWidth = result.width();
        m.ResultHeight = result.height();
        w->Image1->setAutoSize(false);
        w->Image2->setAutoSize(false);
        w->CenterImages();
    }
    int historyPos() { return w->history().HistoryPos; }

    QTemporaryDir dir;
    platform::DialogScript script;
    std::unique_ptr<mainwindow::Application> app;
    mainwindow::MainWindow* w = nullptr;
};
