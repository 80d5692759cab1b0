// How the embedded pictures are stored and turned into bitmaps.
//
// Most pictures are PNG (or JPEG) and are decoded when first asked for. The few that every run asks
// for at start are stored as raw rows instead, in exactly the layout a bitmap holds them: handing one
// out wraps the program's own read-only bytes, and the system reads them in only when a row is first
// touched. A writer that changes such a picture gets a copy of its own, as with any shared bitmap.
#pragma once

#include <QByteArray>
#include <QImage>

#include "toolkit/bitmap.h"

namespace assets {

// A decoded stored picture as the repository hands it out: 32-bit with alpha, or 24-bit.
toolkit::Bitmap StoredToBitmap(const QImage& image, bool alpha);

// The raw form: a 16-byte header ("ARAW", width, height, bytes per pixel, little-endian 32-bit) and
// the rows with the bitmap's own padding to 4 bytes.
QByteArray EncodeRawPicture(const toolkit::Bitmap& picture);
// The picture in raw bytes, or an empty bitmap when they are not one. The bitmap uses `data` in place
// when it is 4-byte aligned (it must then stay valid and unchanged for the bitmap's life), and a copy
// otherwise.
toolkit::Bitmap DecodeRawPicture(const uchar* data, qsizetype size);

}  // namespace assets
