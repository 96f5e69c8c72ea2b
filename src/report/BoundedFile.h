#pragma once
// Reading a file a template names (a picture) or a template itself, which anyone
// may have put in the template folder: only a regular file, and only up to a
// limit, so that /dev/zero, a pipe or a huge file cannot stall the program or
// use up its memory.

#include <QByteArray>
#include <QString>

namespace report {

enum class FileRead
{
    Ok,
    Missing,
    NotRegular,
    TooLarge,
    Failed
};

// The whole file in *bytes when it is a regular file of at most `limit` bytes;
// for Missing and Failed *reason says why (the system's words).
FileRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason = nullptr);

} // namespace report
