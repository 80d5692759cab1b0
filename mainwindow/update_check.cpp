/*
 * Runs the version check. start opens at most one HTTP request at a time, and answered, called
 * back by that request, compares the first four received bytes with kProgramVersion. A differing
 * version offers the download page. A manual check also reports a failure or an up-to-date
 * version, while a quiet one stays silent in those cases. The manual flag persists until an answer
 * arrives, so a manual request merged into a running quiet check still reports its result.
 */
#include "mainwindow/update_check.h"

#include <QApplication>
#include <QUrl>

#include "languages/text_table.h"
#include "mainwindow/main_window.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/questions.h"
#include "platform/translated.h"

namespace mainwindow {

QString PublishedVersion(const QByteArray& received) {
    // For example, a body of "3.96\n" gives "3.96"; a body of "3." gives an empty text, which
    // counts as a failed check.
    if (received.size() < 4) return QString();
    return QString::fromLatin1(received.left(4));
}

QString DownloadQuestion(const QString& published) {
    return languages::Texts().MsgDownloadVersion + QLatin1Char(' ') + published + QStringLiteral(" ?");
}

UpdateCheck::UpdateCheck(QWidget* owner) : owner_(owner) {}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::start(bool manual) {
    // A request only raises the flag, so a quiet start never silences a pending manual one.
    manual_ = manual_ || manual;
    // While a fetch exists, a second start joins it and does not open another request.
    if (fetch_) return;
    ++started_;
    // Only the first bytes matter: a longer answer is cut, not refused.
    const platform::HttpLimits limits{timeoutMs, 0, kUpdateMaxBytes, false};
    fetch_ = std::make_unique<platform::HttpFetch>(address, limits, [this](const platform::HttpAnswer& a) { answered(a); });
}

void UpdateCheck::answered(const platform::HttpAnswer& answer) {
    // The request is over before any box opens; it goes once the event loop is back.
    if (fetch_) fetch_.release()->deleteLater();
    const bool manual = manual_;
    // The flag is cleared before any dialog, so a start made while a box is open begins a fresh
    // quiet check.
    manual_ = false;
    const QString published = answer.ok ? PublishedVersion(answer.body) : QString();
    if (published.isEmpty()) {
        if (manual) {
            const QString why = answer.ok ? platform::Translated("The answer was too short.") : answer.error;
            platform::ShowMessage(owner_,
                                  platform::Translated("The check for a newer version at \"%1\" failed. %2").arg(address, why));
        }
    } else if (published != QLatin1String(kProgramVersion)) {
        // The question is parented to the active window if there is one, so it opens over whatever
        // the user is looking at.
        QWidget* active = QApplication::activeWindow();
        if (platform::AskOkCancel(active ? active : owner_, QString(), DownloadQuestion(published),
                                  platform::QuestionIcon::Question) == platform::Answer::Ok)
            platform::OpenInBrowser(QUrl(QString::fromLatin1(kDownloadPage)));
    } else if (manual) {
        platform::ShowMessage(owner_, languages::Texts().MsgUpToDate);
    }
    // Called on every path, including failures and the up-to-date case.
    if (onFinished) onFinished();
}

// ---------------------------------------------------------------------------------------------
// The main window's side

void MainWindow::CheckforupdateClick() { Check4Update(); }

void MainWindow::Check4Update() { updateCheck_->start(true); }

void MainWindow::Check4Update2() { updateCheck_->start(false); }

}  // namespace mainwindow
