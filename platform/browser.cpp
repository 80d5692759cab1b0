/*
 * Opens web pages with the desktop's open action, or records them in the BrowserScript that
 * currently lives.
 */
#include "platform/browser.h"

#include <QDesktopServices>

namespace platform {

namespace {
BrowserScript* gScript = nullptr;
}

BrowserScript::BrowserScript() { gScript = this; }
BrowserScript::~BrowserScript() {
    // Only the most recently built script is current; destroying an older one leaves the newer one
    // in place.
    if (gScript == this) gScript = nullptr;
}
BrowserScript* BrowserScript::current() { return gScript; }

bool OpenInBrowser(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The address is checked before any script sees it, so a refused address is never recorded.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
    if (gScript) {
        gScript->opened << url.toString();
        return !gScript->refuse;
    }
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
