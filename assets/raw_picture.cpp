// Turns a stored picture into its raw form at build time:
//   artemor_raw_picture INPUT.png OUTPUT.raw alpha|opaque
// The picture is decoded exactly as the repository decodes a PNG, so both forms give the same pixels.
#include <QImage>
#include <QSaveFile>
#include <cstdio>

#include "assets/stored.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT.png OUTPUT.raw alpha|opaque\n", argv[0]);
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray raw = assets::EncodeRawPicture(assets::StoredToBitmap(image, QByteArray(argv[3]) == "alpha"));
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
