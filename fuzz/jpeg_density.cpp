// Fuzz target: the JFIF resolution reader, on bytes and on a file, and the patch the save commands
// write. Whatever the bytes, the resolution stays within 72..2400 (300 by default), both readers agree,
// and a patched file reads back the density written into it (where that lies within the 50 bytes the
// reader looks at) with nothing but the five patched bytes changed.
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "pictures/picture_io.h"

namespace {

QString scratchFile() {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("artemor-fuzz-density-%1.jpg").arg(qint64(::getpid())));
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int wanted = 72 + ((data[0] << 8) | data[1]) % 2329;  // 72..2400
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const int density = pictures::JpegDensityFromBytes(bytes);
    if (density != 300 && (density < 72 || density > 2400)) std::abort();

    const QString path = scratchFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    }
    if (pictures::ReadJpegDensity(path) != density) std::abort();
    bool patched = false;
    try {
        patched = pictures::WriteJpegDensity(path, wanted);
    } catch (const pictures::PictureError&) {
        std::abort();  // a regular file of ours can always be patched
    }
    const QByteArray after = readAll(path);
    if (after.size() != bytes.size()) std::abort();
    if (!patched) {
        if (after != bytes) std::abort();
    } else {
        // The reader looks at 50 bytes only: a density the patch wrote past them reads as missing.
        const qsizetype tag = bytes.left(50).indexOf(QByteArray("JFIF\0", 5));
        if (tag + 10 <= 50 && pictures::ReadJpegDensity(path) != wanted) std::abort();
        int changed = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) changed += after[i] != bytes[i];
        if (changed > 5) std::abort();
    }
    return 0;
}
