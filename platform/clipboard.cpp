/*
 * Reads a picture from the system clipboard, preferring encoded bytes over a decoded image, and
 * puts images on it.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

ClipboardPicture ClipboardImage() {
    ClipboardPicture p;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return p;
    // Encoded forms first, so that their size is checked before any pixels exist.
    static const std::pair<const char*, const char*> kTypes[] = {
        {"image/png", "png"}, {"image/bmp", "bmp"}, {"image/x-bmp", "bmp"}, {"image/jpeg", "jpeg"}};
    for (const auto& [mimeType, format] : kTypes) {
        const QString type = QString::fromLatin1(mimeType);
        if (mime->hasFormat(type)) {
            p.data = mime->data(type);
            p.format = format;
            // A type that is present but empty falls through to the next type in the list.
            if (!p.data.isEmpty()) return p;
        }
    }
    // Cleared so that a type with empty bytes never leaves a format behind without data.
    p.data.clear();
    p.format.clear();
    // The decoded image is taken only when no encoded form yielded bytes.
    if (mime->hasImage()) p.image = qvariant_cast<QImage>(mime->imageData());
    return p;
}

void SetClipboardImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

}  // namespace platform
