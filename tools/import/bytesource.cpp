/*
 * Supplies bytes to the classifier reader from two kinds of ByteSource: MemorySource hands out a
 * view it was given and shrinks it with each read, while FileSource reads a descriptor it opens
 * itself and closes when destroyed. FileSource::open must succeed before read is called.
 */
#include "import/csvreader.h"

#include "import/messages.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace csvimport {

std::ptrdiff_t MemorySource::read(char *buffer, std::size_t capacity)
{
    // Copies at most what is left, so once the view is empty every call returns 0, the end of
    // input.
    const std::size_t n = std::min(capacity, m_bytes.size());
    if (n > 0)
        std::memcpy(buffer, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return std::ptrdiff_t(n);
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSource::open(const QString &path, QString &problem)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        problem = error == ENOENT
            ? QStringLiteral("файл %1 не найден").arg(shownPath(path))
            : QStringLiteral("не удаётся открыть файл %1: %2").arg(shownPath(path), systemErrorText(error));
        return false;
    }
    struct stat info = {};
    // A directory can be opened read-only, and reading it would fail only later, so it is refused
    // here with its own message; a failing fstat is not treated as a fault.
    if (::fstat(m_fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        problem = QStringLiteral("%1 — это папка, а не CSV-файл").arg(shownPath(path));
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

std::ptrdiff_t FileSource::read(char *buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, capacity);
        // A read interrupted by a signal is retried; any other result, -1 with errno included,
        // goes back to the caller.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace csvimport
