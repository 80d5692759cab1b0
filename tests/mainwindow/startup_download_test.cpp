// A picture named by its address on the command line: the window appears while it downloads, it
// replaces the pictures when it arrives, and a slow or endless server ends in a message naming the
// address and the reason.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../support/fixtures.h"
#include "../support/http_server.h"
#include "mainwindow/application.h"
#include "platform/questions.h"

using fixtures::HttpServer;
using mainwindow::Application;

namespace {

// Each test builds its own Application with the address as its only argument, so the download
// begins at start-up; the DialogScript collects the messages the program would show.
class StartupDownload : public ::testing::Test {
protected:
    // The application and its window go before the other fields.
    void TearDown() override { app.reset(); }

    // Starts the program with the address as its argument; the deferred start-up has run and the
    // window is shown when this returns.
    void start(const QString& url, platform::HttpLimits limits) {
        Application::Options o;
        o.arguments = {url};
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        // The limits are set before AppIdle, the last step here, so they hold for the request that
        // the deferred start-up makes.
        w->DownloadLimits = limits;
        w->AppIdle();
        // Kept so the tests can count the history steps that an arriving picture adds.
        startPos = w->history().HistoryPos;
    }
    // Processes events for at most 20 seconds until the condition holds.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    // The middle pixel of the source tells the green sample apart from the red local picture.
    QColor centre() const {
        const toolkit::Bitmap& b = app->main.Image1;
        const toolkit::Rgb c = toolkit::pixel24(b.scanLine(b.height() / 2), b.width() / 2);
        return QColor(c.r, c.g, c.b);
    }

    const QByteArray png = fixtures::encode(fixtures::sample(120, 80, QColor(20, 200, 40)), "png");
    platform::DialogScript script;
    std::unique_ptr<Application> app;
    mainwindow::MainWindow* w = nullptr;
    int startPos = 0;
};

}  // namespace

// In Held mode the answer waits until release(), so the window and its status can be checked while
// the request is still open.
TEST_F(StartupDownload, ThePictureArrivesInBothViewsAfterTheWindowAppears) {
    HttpServer server(HttpServer::Mode::Held, HttpServer::head("200 OK", png.size()), png);
    start(server.url(), {5000, 5000, 1 << 20, true});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->downloading());
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Downloading ") + server.url());
    server.release();
    ASSERT_TRUE(waitFor([&] { return app->main.Image1.width() == 120; }));
    EXPECT_EQ(app->main.Image1.height(), 80);
    EXPECT_EQ(centre(), QColor(20, 200, 40));
    EXPECT_EQ(app->main.Image2.width(), 120);
    EXPECT_EQ(app->main.SourceWidth, 120);
    // Two history steps, one for each picture of the new pair.
    EXPECT_EQ(w->history().HistoryPos, startPos + 2);
    EXPECT_TRUE(w->Label1->text().startsWith(QStringLiteral("Artemor image - 120x80")));
    EXPECT_TRUE(script.messages().isEmpty());
}

// Read together, the cases show the meaning of the limits: 1000 in the first field gives "timed
// out after 1 second", 500 in the second "nothing for 0.5 seconds", and 4 << 20 = 4194304 bytes in
// the third "more than 4 MB".
TEST_F(StartupDownload, SlowEndlessAndUnusableAnswersEndInAMessageNamingTheAddress) {
    struct Case {
        const char* what;
        HttpServer::Mode mode;
        QByteArray head, body;
        platform::HttpLimits limits;
        QString reason;
    } cases[] = {
        {"a byte every 200 ms", HttpServer::Mode::Drip, HttpServer::head("200 OK"), "GIF89a", {1000, 5000, 1 << 20, true},
         QStringLiteral("The request timed out after 1 second.")},
        {"a server that stalls", HttpServer::Mode::Silent, {}, {}, {10000, 500, 1 << 20, true},
         QStringLiteral("The server sent nothing for 0.5 seconds.")},
        {"an answer without end", HttpServer::Mode::Endless, HttpServer::head("200 OK"), {}, {10000, 5000, 4 << 20, true},
         QStringLiteral("The server sent more than 4 MB.")},
        {"an error page", HttpServer::Mode::Whole, HttpServer::head("404 Not Found", 4), "gone", {5000, 5000, 1 << 20, true},
         QStringLiteral("The server answered with status 404 (Not Found).")},
        {"no picture", HttpServer::Mode::Whole, HttpServer::head("200 OK", 15), "<html></html>\r\n", {5000, 5000, 1 << 20, true},
         QStringLiteral("Unrecognized file format!")},
    };
    for (const Case& c : cases) {
        HttpServer server(c.mode, c.head, c.body, 200);
        // Messages from the case before are dropped, so each case checks only its own.
        script.asked.clear();
        start(server.url(), c.limits);
        EXPECT_TRUE(w->isVisible()) << c.what;
        ASSERT_TRUE(waitFor([&] { return !script.messages().isEmpty(); })) << c.what;
        EXPECT_EQ(script.messages(),
                  QStringList{QStringLiteral("The picture at %1 could not be opened. %2").arg(server.url(), c.reason)})
            << c.what;
        EXPECT_FALSE(w->downloading()) << c.what;
        EXPECT_EQ(w->history().HistoryPos, startPos) << c.what;
        EXPECT_FALSE(w->Label1->text().startsWith(QStringLiteral("Downloading"))) << c.what;
        // A fresh Application for each case; the server goes at the end of the loop body.
        app.reset();
    }
}

TEST_F(StartupDownload, APictureArrivingDuringAConversionWaitsAndOnesChangedMeanwhileAreKept) {
    HttpServer server(HttpServer::Mode::Held, HttpServer::head("200 OK", png.size()), png);
    start(server.url(), {5000, 5000, 1 << 20, true});
    // Busy is set as during a conversion, so the arrived picture must wait.
    app->main.Busy = true;
    server.release();
    ASSERT_TRUE(waitFor([&] { return !w->downloading(); }));
    QTest::qWait(300);  // a few of its looks again
    EXPECT_NE(app->main.Image1.width(), 120);  // not under a running conversion
    app->main.Busy = false;
    ASSERT_TRUE(waitFor([&] { return app->main.Image1.width() == 120; }));

    // With a picture opened from disk before the answer arrives, the download must not replace it.
    app.reset();
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.png"));
    fixtures::write(own, fixtures::encode(fixtures::sample(50, 40, QColor(200, 30, 30)), "png"));
    HttpServer late(HttpServer::Mode::Held, HttpServer::head("200 OK", png.size()), png);
    start(late.url(), {5000, 5000, 1 << 20, true});
    w->LoadImageFile(own);
    late.release();
    // The answer is looked at when the request ends: nothing is left for later.
    ASSERT_TRUE(waitFor([&] { return !w->downloading(); }));
    EXPECT_EQ(app->main.Image1.width(), 50);
    EXPECT_EQ(centre(), QColor(200, 30, 30));

    // A drawing made meanwhile keeps its pictures too, and the status no longer speaks of a download.
    app.reset();
    HttpServer afterDrawing(HttpServer::Mode::Held, HttpServer::head("200 OK", png.size()), png);
    start(afterDrawing.url(), {5000, 5000, 1 << 20, true});
    // A result step is saved while the request is held, as a drawing would save it; the download
    // then leaves the pictures as they are.
    w->SaveToHistory(2);
    afterDrawing.release();
    ASSERT_TRUE(waitFor([&] { return !w->downloading(); }));
    EXPECT_NE(app->main.Image1.width(), 120);
    EXPECT_FALSE(w->Label1->text().startsWith(QStringLiteral("Downloading"))) << w->Label1->text().toStdString();
    EXPECT_TRUE(script.messages().isEmpty());
}
