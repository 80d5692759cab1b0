// Opening a web page in the user's browser. Only web addresses (http and https) are opened; a test
// can record the requests instead.
#pragma once

#include <QStringList>
#include <QUrl>

namespace platform {

// Opens the page with the system's "open" action; false when the address is not a web address or
// nothing could open it.
bool OpenInBrowser(const QUrl& url);

// While one lives, pages are recorded here instead of being opened.
class BrowserScript {
public:
    BrowserScript();
    ~BrowserScript();
    BrowserScript(const BrowserScript&) = delete;
    BrowserScript& operator=(const BrowserScript&) = delete;
    QStringList opened;
    bool refuse = false;  // as when no browser can be started: the page is recorded, the call fails
    static BrowserScript* current();
};

}  // namespace platform
