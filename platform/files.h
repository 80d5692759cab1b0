// The user's files, read and written whole and safely: every reader of a file from outside (settings,
// parameter files, scripts, brushes, pictures) and every writer of one goes through these functions.
//
// Reading: only regular files are read. A pipe, a device, a socket or a folder is refused before it is
// opened, so nothing waits for a writer that never comes or reads a device without end; and no more
// than the limit and one byte are ever read, whatever size a file reports or however it grows meanwhile.
//
// Writing: the bytes go to a temporary file beside the target, which replaces it only once everything
// is written, so a failure never leaves a damaged file. A symbolic link is written through: the file it
// leads to gets the new contents in its own folder, and the link stays a link. Anything but a regular
// file at the end (a device, a pipe, a folder) is refused and nothing is written.
//
// Every failure is a FileError whose message names the file and the reason in the user's terms.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

// What went wrong, for the callers that word one case in their own way.
enum class FileFault { Missing, NotRegular, TooLarge, Other };

class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message, FileFault fault = FileFault::Other)
        : std::runtime_error(message.toStdString()), fault(fault) {}
    FileFault fault;
};

// Reads the whole regular file `path` of at most `maxBytes` bytes. Raises FileError.
QByteArray ReadSmallFile(const QString& path, qint64 maxBytes);

// Writes `bytes` as the file `path`, as above. On failure the old file (if any) is left as it was.
// Raises FileError.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// A regular file opened in place, for the few that change some bytes of an existing file or read
// only its start: the same refusals as the reader, and the descriptor is closed with the object.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens `path` for reading, or for reading and writing. Empty when it is open; otherwise the
    // reason, in the user's terms and without the file's name ("it is a folder, not a regular file").
    QString open(const QString& path, bool writable);
    int fd() const { return fd_; }
    qint64 size() const { return size_; }
    // Closes the file now; the reason when the system reports a failure (a delayed write error).
    QString close();

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

// The reason behind a system error number in the user's terms, with the system's own words after it
// ("the disk is full (No space left on device)").
QString SystemReason(int error);

}  // namespace platform
