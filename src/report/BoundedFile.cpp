/*
 * Opens a file, checks its type and size on the open descriptor, then reads it in a loop that
 * trusts the actual byte count over the reported size. The buffer holds data only when the result
 * is Ok.
 */
#include "report/BoundedFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

FileRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason)
{
    bytes->clear();
    // Takes its words from errno, so it has to follow the failed system call closely.
    const auto failed = [&](FileRead result) {
        if (reason) *reason = qt_error_string(errno);
        return result;
    };
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed);
    // Declared only after a successful open, so it closes a valid descriptor on every later
    // return.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st;
    // Asking the descriptor rather than the path means the file checked is the one read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return failed(FileRead::Failed);
    if (!S_ISREG(st.st_mode)) return FileRead::NotRegular;
    if (st.st_size > limit) return FileRead::TooLarge;

    // The file may grow while it is read: never more than the limit and one byte.
    bytes->resize(static_cast<qsizetype>(st.st_size));
    qsizetype have = 0;
    for (;;) {
        // With limit 100 and a reported size of 40, the full buffer grows to 101 bytes. A read of
        // 0 then ends at 40; if the file has grown and fills all 101, it is too large.
        if (have == bytes->size()) {
            if (have > limit) {
                bytes->clear();
                return FileRead::TooLarge;
            }
            bytes->resize(std::min<qsizetype>(have + 65536, limit + 1));
        }
        const ssize_t n = ::read(fd, bytes->data() + have, static_cast<size_t>(bytes->size() - have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes->clear();
            return failed(FileRead::Failed);
        }
        if (n == 0) break;
        have += n;
    }
    // Cuts off the spare room added to look for the end.
    bytes->resize(have);
    return FileRead::Ok;
}

} // namespace report
