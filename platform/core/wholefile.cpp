/*
 * Replaces a file whole: the bytes go into a hidden temporary in the target's folder, which takes
 * the target's mode, is flushed with fsync and then renamed over it, so a reader sees either the
 * old file or the complete new one.
 */
#include "core/wholefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permissions a new file gets from the process's umask.
mode_t newFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and restored on the next line; a
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, std::size_t(left));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that puts nothing would loop forever, so it is reported as a full disk.
        if (put == 0)
            return ENOSPC;
        data += put;
        left -= put;
    }
    return 0;
}

} // namespace

int writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo given(path);
    // A link that resolves is replaced at its final target and the link itself stays; a dangling
    // link does not exist for QFileInfo, so the link is what gets replaced.
    const QString target = given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    const QFileInfo info(target);
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return errno;

    struct stat existing = {};
    const QByteArray targetName = QFile::encodeName(target);
    const mode_t mode = ::stat(targetName.constData(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), targetName.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.constData());
    return error;
}
