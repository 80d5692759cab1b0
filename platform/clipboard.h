// The clipboard, pictures only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// What the clipboard holds as a picture: either encoded bytes with their type ("png", "bmp", "jpeg"),
// which the caller decodes with its own size checks, or a decoded image handed over within this
// process. Both empty when the clipboard holds no picture.
struct ClipboardPicture {
    QByteArray data;
    QByteArray format;
    QImage image;
    bool empty() const { return data.isEmpty() && image.isNull(); }
};

ClipboardPicture ClipboardImage();
void SetClipboardImage(const QImage& image);

}  // namespace platform
