// Writing a whole file so that a failure never leaves a damaged one: the bytes go to a temporary file
// beside it, which replaces the old file only once everything is written.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes `bytes` as the file `path`. On failure the old file (if any) is left as it was and FileError
// says which file and why.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// Reads at most `maxBytes` of a file. FileError when it cannot be opened or read, or is larger.
QByteArray ReadSmallFile(const QString& path, qint64 maxBytes);

}  // namespace platform
