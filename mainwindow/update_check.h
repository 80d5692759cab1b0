// The update check: the program's version compared with the four characters published on the
// product's web site; when they differ, an offer to open the download page. The manual form ("Check for
// update") also says when the version is current or the check failed; the quiet form at start-up speaks
// only when the versions differ. The request runs while the windows stay responsive.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "languages/web_site.h"

class QWidget;

namespace platform {
class HttpFetch;
struct HttpAnswer;
}

namespace mainwindow {

// The program's version: the end of the main window's caption and what the check compares.
inline constexpr char kProgramVersion[] = "3.95";
// Where the version is published, and the page that offers the download.
using languages::kDownloadPage;
using languages::kVersionAddress;
inline constexpr int kUpdateTimeoutMs = 10000;
inline constexpr int kUpdateMaxBytes = 10;

// The published version: the first four bytes received, each taken as one character; empty when
// fewer than four arrived.
QString PublishedVersion(const QByteArray& received);
// The question offering the download of `published` (text-table line 182, a blank, the version, " ?").
QString DownloadQuestion(const QString& published);

class UpdateCheck {
public:
    explicit UpdateCheck(QWidget* owner);
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts a check: the manual one (true) or the quiet one. A check asked for while one runs joins
    // it; a manual request makes the running check speak.
    void start(bool manual);
    bool running() const { return fetch_ != nullptr; }
    int checksStarted() const { return started_; }

    QString address = QString::fromLatin1(kVersionAddress);  // tests point it at a local server
    int timeoutMs = kUpdateTimeoutMs;
    // Told after each check has given its answer (tests wait for it).
    std::function<void()> onFinished;

private:
    void answered(const platform::HttpAnswer& answer);

    QWidget* owner_;
    std::unique_ptr<platform::HttpFetch> fetch_;
    bool manual_ = false;
    int started_ = 0;
};

}  // namespace mainwindow
