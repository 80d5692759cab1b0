#include "platform/files.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    // Unbuffered, so that a failing write reports itself here with the system's reason and not
    // later in a flush whose error commit() would overlook.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    qint64 done = 0;
    while (done < bytes.size()) {
        // A full disk first takes part of the bytes and refuses only the next write.
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = f.errorString();
            f.cancelWriting();
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, why));
        }
        done += n;
    }
    if (!f.commit()) throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

QByteArray ReadSmallFile(const QString& path, qint64 maxBytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    if (f.size() > maxBytes)
        throw FileError(QStringLiteral("The file \"%1\" is too large (%2 bytes).").arg(path).arg(f.size()));
    QByteArray bytes = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    if (bytes.size() > maxBytes)
        throw FileError(QStringLiteral("The file \"%1\" is too large.").arg(path));
    return bytes;
}

}  // namespace platform
