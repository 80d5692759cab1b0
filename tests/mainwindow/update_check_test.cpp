// The update check against a local HTTP server that each test starts: what each answer makes the manual
// and the quiet check say, the time-out while the windows stay responsive, and the check in the program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

#include "conversion/settings.h"
#include "languages/text_table.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/update_check.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/questions.h"
#include "toolkit/random.h"

using namespace mainwindow;
using namespace conversion;

namespace {

// Answers every request with `body` (unless `answers` is off: it then keeps the connection open and
// says nothing). Listens on the loopback address only.
class LocalHttpServer {
public:
    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n") || !answers) return;
                    ++requests;
                    s->write("HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/currentversion.txt").arg(server_.serverPort()); }
    // A port where nothing listens: the connection is refused.
    QString refusedUrl() {
        const QString u = url();
        server_.close();
        return u;
    }
    QByteArray request() const { return request_; }

    QByteArray body;
    QByteArray status = "200 OK";
    bool answers = true;
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray request_;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        languages::ApplySharedTexts(languages::EnglishText());
        check.address = server.url();
        check.onFinished = [this] { ++finished; };
    }
    // Runs one check to its end, the event loop turning meanwhile.
    void run(bool manual) {
        const int before = finished;
        check.start(manual);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished > before; }, 15000));
    }

    LocalHttpServer server;
    platform::DialogScript script;
    platform::BrowserScript browser;
    UpdateCheck check{nullptr};
    int finished = 0;
};

}  // namespace

TEST_F(UpdateCheckTest, TheSameVersionIsUpToDateForTheManualCheckAndSilentForTheQuietOne) {
    server.body = "3.95\r\n";
    run(true);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_TRUE(script.asked[0].message);
    EXPECT_EQ(script.asked[0].text, languages::EnglishText().line(181));
    run(false);
    EXPECT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(server.requests, 2);
    EXPECT_TRUE(server.request().startsWith("GET /currentversion.txt HTTP/1.1"));
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(UpdateCheckTest, AnyOtherVersionAsksAndOkOpensTheDownloadPage) {
    server.body = "3.94";  // an older one asks all the same
    script.answers = {platform::Answer::Cancel, platform::Answer::Ok};
    run(false);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_FALSE(script.asked[0].message);
    EXPECT_TRUE(script.asked[0].caption.isEmpty());
    EXPECT_EQ(script.asked[0].text, languages::EnglishText().line(182) + " 3.94 ?");
    EXPECT_TRUE(browser.opened.isEmpty());  // Cancel
    server.body = "4.01 and more text after the version";
    run(true);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].text, DownloadQuestion("4.01"));
    EXPECT_EQ(browser.opened, QStringList{QString::fromLatin1(kDownloadPage)});
}

TEST_F(UpdateCheckTest, ShortAnswersErrorsAndRefusalsAreSilentInTheQuietCheckAndSaidInTheManualOne) {
    server.body = "3.9";
    run(false);
    EXPECT_TRUE(script.asked.empty());
    run(true);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0],
              "The check for a newer version at \"" + check.address + "\" failed. The answer was too short.");

    // A missing page is no version, whatever its text.
    server.status = "404 Not Found";
    server.body = "<html>not here</html>";
    run(false);
    EXPECT_EQ(script.asked.size(), 1u);
    run(true);
    EXPECT_EQ(script.messages().size(), 2);

    check.address = server.refusedUrl();
    run(false);
    EXPECT_EQ(script.asked.size(), 2u);
    run(true);
    ASSERT_EQ(script.messages().size(), 3);
    // In the user's terms, not the network library's own words.
    EXPECT_TRUE(script.messages()[2].endsWith("\" failed. The server refused the connection."))
        << script.messages()[2].toStdString();
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersEndsInTheTimeOutWhileEventsGoOn) {
    EXPECT_EQ(kUpdateTimeoutMs, 10000);
    server.answers = false;
    check.timeoutMs = 400;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    check.start(true);
    EXPECT_LT(clock.elapsed(), 200);  // the command returns at once
    EXPECT_TRUE(check.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 350);
    // The event loop kept turning all along: a check that blocked it would let at most one tick
    // through; a loaded machine may drop some of the twenty or so.
    EXPECT_GE(ticks, 5);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("timed out")) << script.messages()[0].toStdString();
    EXPECT_FALSE(check.running());

    check.start(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 5000));
    EXPECT_EQ(script.messages().size(), 1);  // the quiet check says nothing
}

TEST_F(UpdateCheckTest, AtMostTenBytesAreTakenOfALongAnswer) {
    server.body = "3.95" + QByteArray(1 << 20, 'x');
    platform::HttpAnswer got;
    bool done = false;
    platform::HttpFetch fetch(server.url(), {5000, 0, kUpdateMaxBytes, false}, [&](const platform::HttpAnswer& a) {
        got = a;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.body, "3.95xxxxxx");
    EXPECT_EQ(PublishedVersion(got.body), "3.95");
    EXPECT_EQ(PublishedVersion("3.9"), "");
}

// ---------------------------------------------------------------------------------------------
// In the program

namespace {

class UpdateCheckProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        app.reset();
        toolkit::SetClockSeed(std::nullopt);
    }
    // Starts the program with the quiet check allowed, pointed at the local server; the clock's seed
    // decides the one start in four.
    void start(uint32_t seed, QStringList arguments = {}) {
        Application::Options o;
        o.arguments = std::move(arguments);
        o.splash = false;
        o.realDelays = false;
        o.startUpdateCheck = true;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        w->updateCheck().address = server.url();
        w->updateCheck().onFinished = [this] { ++finished; };
        toolkit::SetClockSeed(seed);
        w->AppIdle();
    }

    LocalHttpServer server;
    platform::DialogScript script;
    platform::BrowserScript browser;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
    int finished = 0;
};

}  // namespace

TEST_F(UpdateCheckProgramTest, TheQuietCheckRunsAtOneStartInFourAndOnlyOnce) {
    if (!platform::InternetConnected()) GTEST_SKIP() << "the system reports no connection";
    server.body = "3.96";
    // Seed 0: the first draw of 0..3 is 0.
    start(0);
    EXPECT_EQ(w->updateCheck().checksStarted(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 15000));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, DownloadQuestion("3.96"));
    w->AppIdle();
    EXPECT_EQ(w->updateCheck().checksStarted(), 1);

    // Seed 8: the draw is 1, no check.
    start(8);
    EXPECT_EQ(w->updateCheck().checksStarted(), 0);
    EXPECT_TRUE(w->CheckForUpdates);  // no settings file: the default is on
    // Never in a silent run.
    start(0, {QStringLiteral("-silent")});
    EXPECT_EQ(w->updateCheck().checksStarted(), 0);
    // The stored setting off: no check, whatever the draw.
    start(8);
    w->CheckForUpdates = false;
    ASSERT_TRUE(w->writeIniFile());
    start(0);
    EXPECT_EQ(w->updateCheck().checksStarted(), 0);
    QFile::remove(SettingsFilePath());
}

TEST_F(UpdateCheckProgramTest, TheCommandIsConnectedAndTheCaptionEndsInTheVersion) {
    server.body = "3.95";
    start(8);
    QAction* a = w->commands().action(QStringLiteral("Checkforupdate"));
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 15000));
    EXPECT_EQ(script.messages(), QStringList{languages::EnglishText().line(181)});
    EXPECT_TRUE(w->windowTitle().endsWith(QLatin1String(kProgramVersion)));
}
