#include "platform/files.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/translated.h"

namespace platform {

QString SystemReason(int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    auto with = [&](const char* words) { return Translated(words) + QStringLiteral(" (") + system + QLatin1Char(')'); };
    switch (error) {
        case ENOENT: return with("it does not exist");
        case EACCES:
        case EPERM: return with("you have no permission for it");
        case ELOOP: return with("its symbolic links lead round in a loop");
        case ENOTDIR: return with("a part of its path is not a folder");
        case ENAMETOOLONG: return with("its name is too long");
        case EISDIR: return Translated("it is a folder, not a regular file");
        case EROFS: return with("the disk it is on is read-only");
        case ENOSPC: return with("the disk is full");
        case EDQUOT: return with("the disk quota is used up");
        case EFBIG: return with("it would be larger than the system allows");
        case EIO: return with("the disk could not be read or written");
        default: return system;
    }
}

namespace {

// What a file that is not a regular one is, as the user knows it.
QString notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return Translated("it is a folder, not a regular file");
    if (S_ISFIFO(mode)) return Translated("it is a named pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Translated("it is a device, not a regular file");
    if (S_ISSOCK(mode)) return Translated("it is a socket, not a regular file");
    return Translated("it is not a regular file");
}

struct Opened {
    int fd = -1;
    qint64 size = 0;
    int error = 0;           // the system's error number of a failed look or open
    bool irregular = false;  // it exists but is no regular file
    QString why;             // empty when open
};

// Opens a regular file without ever waiting. A pipe or a device is refused by a look at what the
// name leads to, before any open (opening a device can do things of its own); the open itself does
// not wait either, and what was opened is looked at again, as the name may lead elsewhere by then.
Opened openRegular(const QString& path, int mode) {
    Opened o;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (name.isEmpty()) {
        o.error = ENOENT;
    } else if (::stat(name.constData(), &st) != 0) {
        o.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        o.irregular = true;
        o.why = notRegular(st.st_mode);
        return o;
    } else if ((o.fd = ::open(name.constData(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) < 0) {
        o.error = errno;
    } else if (::fstat(o.fd, &st) != 0) {
        o.error = errno;
        ::close(o.fd);
        o.fd = -1;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(o.fd);
        o.fd = -1;
        o.irregular = true;
        o.why = notRegular(st.st_mode);
        return o;
    } else {
        o.size = qint64(st.st_size);
        return o;
    }
    o.why = SystemReason(o.error);
    return o;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

QByteArray ReadSmallFile(const QString& path, qint64 maxBytes) {
    const Opened file = openRegular(path, O_RDONLY);
    if (file.fd < 0) {
        if (file.error == ENOENT) {
            // A name that was not valid UTF-8 reaches us with replacement characters in it: no file
            // can have the name it now has, and "not found" alone would not say why.
            if (path.contains(QChar::ReplacementCharacter))
                throw FileError(Translated("Cannot open file \"%1\": its name is not valid UTF-8 text, so no file "
                                           "can be found under it.")
                                    .arg(path),
                                FileFault::Missing);
            throw FileError(Translated("File not found: \"%1\"").arg(path), FileFault::Missing);
        }
        throw FileError(Translated("Cannot open file \"%1\": %2.").arg(path, file.why),
                        file.irregular ? FileFault::NotRegular : FileFault::Other);
    }
    struct Closer {
        int fd;
        ~Closer() { closeQuietly(fd); }
    } closer{file.fd};
    const QString tooLarge =
        Translated("The file \"%1\" is too large to open (more than %2).")
            .arg(path, QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
    if (file.size > maxBytes) throw FileError(tooLarge, FileFault::TooLarge);
    // The size may change while the file is read, and some files tell none: at most one byte past the
    // limit is ever read, into a buffer that grows only as bytes arrive.
    QByteArray data;
    data.resize(qsizetype(std::min(file.size, maxBytes) + 1));
    qint64 done = 0;
    for (;;) {
        if (done == data.size()) {
            if (done > maxBytes) throw FileError(tooLarge, FileFault::TooLarge);
            data.resize(qsizetype(std::min(maxBytes + 1, std::max<qint64>(2 * done, 4096))));
        }
        const ssize_t n = ::read(file.fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(Translated("Cannot read file \"%1\": %2.").arg(path, SystemReason(errno)));
        if (n == 0) break;
        done += n;
    }
    data.resize(qsizetype(done));
    return data;
}

namespace {

QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0) return QByteArray(".");
    return slash == 0 ? QByteArray("/") : name.left(slash);
}

// The name a symbolic link leads to, relative to the link's own folder. Empty when it cannot be read
// (errno says why).
QByteArray linkTarget(const QByteArray& link) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (n >= target.size()) errno = ENAMETOOLONG;
    if (n <= 0 || n >= target.size()) return QByteArray();
    target.resize(n);
    if (target.startsWith('/')) return target;
    return folderOf(link) + '/' + target;
}

}  // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    static constexpr const char* kCannotCreate = "Cannot create file \"%1\": %2.";
    static constexpr const char* kCannotWrite = "Cannot write file \"%1\": %2.";
    auto fail = [&](const char* what, const QString& why, FileFault fault = FileFault::Other) {
        return FileError(Translated(what).arg(path, why), fault);
    };
    // Where the bytes go: links are followed to the file they lead to, which need not exist yet.
    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty()) throw fail(kCannotCreate, SystemReason(ENOENT));
    bool exists = false;
    mode_t mode = 0;
    for (int links = 0;;) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0) {
            if (errno == ENOENT) break;
            throw fail(kCannotWrite, SystemReason(errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) throw fail(kCannotWrite, SystemReason(ELOOP));
            const QByteArray next = linkTarget(target);
            if (next.isEmpty()) throw fail(kCannotWrite, SystemReason(errno));
            target = next;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            throw fail(kCannotWrite, notRegular(st.st_mode) + Translated("; nothing was written"),
                       FileFault::NotRegular);
        exists = true;
        mode = st.st_mode & 07777;
        break;
    }
    // A file the user may not change is not replaced behind its back, though its folder would allow it.
    if (exists && ::access(target.constData(), W_OK) != 0) throw fail(kCannotWrite, SystemReason(errno));

    const QByteArray folder = folderOf(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        const QString where = QFile::decodeName(folder);
        QString why = SystemReason(error);
        if (error == ENOENT) why = Translated("the folder \"%1\" does not exist").arg(where);
        if (error == EACCES || error == EPERM)
            why = Translated("you have no permission to write in the folder \"%1\" (%2)")
                      .arg(where, QString::fromLocal8Bit(std::strerror(error)));
        throw fail(kCannotCreate, why);
    }
    auto abandon = [&](int error) {
        closeQuietly(fd);
        ::unlink(temporary.constData());
        return fail(kCannotWrite, SystemReason(error));
    };
    if (exists && ::fchmod(fd, mode) != 0) throw abandon(errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        // A full disk first takes part of the bytes and refuses only the next write.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw abandon(n < 0 ? errno : EIO);
        done += n;
    }
    if (::fdatasync(fd) != 0) throw abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw abandon(errno);
    if (::rename(temporary.constData(), target.constData()) != 0) throw abandon(errno);
}

RegularFile::~RegularFile() { closeQuietly(fd_); }

QString RegularFile::open(const QString& path, bool writable) {
    closeQuietly(fd_);
    const Opened o = openRegular(path, writable ? O_RDWR : O_RDONLY);
    fd_ = o.fd;
    size_ = o.size;
    return o.why;
}

QString RegularFile::close() {
    if (fd_ < 0) return QString();
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? QString() : SystemReason(errno);
}

}  // namespace platform
