// Paths that no reader of the user's files may wait on or read without end, made in a test's folder:
// a named pipe (opening it would wait for a writer), a link to /dev/zero (a device that reports size 0
// and never ends), a folder, and a link that leads to itself.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct HostileFile {
    QString path;
    QString says;  // what the message says of it
};

inline bool makeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// One of each in `folder`, named "pipe", "zero", "folder" and "loop", each followed by `suffix`
// (".atq", ".png"...).
inline std::vector<HostileFile> MakeHostileFiles(const QString& folder, const QString& suffix) {
    const QDir dir(folder);
    std::vector<HostileFile> out;
    auto at = [&](const char* stem) { return dir.filePath(QLatin1String(stem) + suffix); };
    if (::mkfifo(QFile::encodeName(at("pipe")).constData(), 0600) == 0) out.push_back({at("pipe"), "named pipe"});
    if (makeLink(QStringLiteral("/dev/zero"), at("zero"))) out.push_back({at("zero"), "device"});
    if (dir.mkpath(at("folder"))) out.push_back({at("folder"), "folder"});
    if (makeLink(at("loop"), at("loop"))) out.push_back({at("loop"), "loop"});
    return out;
}

// A character device of our own with the null device's numbers: writing to it loses the bytes,
// harmlessly. Making one needs root; false when it is not permitted.
inline bool MakeNullDevice(const QString& path) {
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline bool IsCharacterDevice(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// How long `f` took, in milliseconds.
inline qint64 Took(const std::function<void()>& f) {
    QElapsedTimer clock;
    clock.start();
    f();
    return clock.elapsed();
}

}  // namespace testsupport
