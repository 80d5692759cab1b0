// A file system of 64 KB mounted on an empty folder while the object lives (tmpfs; needs root).
// mounted() is false where it cannot be mounted, and error() then says why (the test skips).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : at_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", at_.constData(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Makes it read-only; returns an empty text, or why it could not.
    std::string makeReadOnly() {
        if (::mount("tmpfs", at_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0) return {};
        return std::strerror(errno);
    }

private:
    QByteArray at_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace testsupport
