/*
 * Manages the hidden file an import fills and renames over its target, with the flock-based rule
 * that tells a file in use from one a killed import left behind. A process-wide Cleanup record
 * keeps the temporary path, the created folders and the closing message as plain bytes for the
 * signal handler. arm fills it before the file exists, and disarm clears the flag once the file is
 * renamed or removed, so the handler deletes only what is still pending. handleInterruptions runs
 * once at start; then create, writes, sync, and finally moveTo or remove, which the destructor
 * also calls.
 */
#include "import/tempfile.h"

#include "import/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace csvimport {

namespace {

// Marker followed by RandomDigits lowercase hex digits ends every temporary name; create builds it
// and isTemporaryFileName checks the same layout.
const QString Marker = QStringLiteral(".tarlis-import-");
constexpr int RandomDigits = 16;
constexpr int InterruptingSignals[] = { SIGINT, SIGTERM, SIGHUP };

// What the signal handler works with: plain bytes, all in place before it is armed.
constexpr std::size_t PathBytes = 4096;
constexpr int MaxFolders = 16;
// Fixed char arrays because the handler may only read memory it need not allocate; QString is
// never touched there.
struct Cleanup
{
    char head[128]; // "tarlis-import: прервано ("
    char temporary[PathBytes];
    char folders[MaxFolders][PathBytes]; // outermost first
    int folderCount;
    // Twice PathBytes because the tail holds a quoted target path besides its own text.
    char tail[2 * PathBytes]; // "): база «…» не записана, …\n"
};
Cleanup g_cleanup;
// Read by the handler to decide whether the Cleanup arrays hold a complete set to delete.
volatile std::sig_atomic_t g_armed = 0;

// Fails when the bytes plus the terminator do not fit: with size 4096, a 4095-byte path fits and a
// 4096-byte one does not.
bool copyInto(char *to, std::size_t size, const QByteArray &from)
{
    if (std::size_t(from.size()) >= size)
        return false;
    std::memcpy(to, from.constData(), std::size_t(from.size()));
    to[from.size()] = '\0';
    return true;
}

// Loops because write may take only part of the text; retries on EINTR and gives up silently on
// any other error or a zero write.
void writeToStderr(const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= std::size_t(written);
    }
}

// Deletes the file, then the created folders innermost first (the array is outermost first), since
// rmdir removes only empty folders; then restores the default action and raises the signal again
// so the process ends by that same signal.
void onInterruption(int signalNumber)
{
    writeToStderr(g_cleanup.head);
    writeToStderr(signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
    if (g_armed) {
        ::unlink(g_cleanup.temporary);
        for (int i = g_cleanup.folderCount; i-- > 0;)
            ::rmdir(g_cleanup.folders[i]);
        writeToStderr(g_cleanup.tail);
    } else {
        writeToStderr(")\n");
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The fence keeps the compiler from moving later rewrites of Cleanup before the flag is cleared,
// so the handler never acts on half-changed arrays.
void disarm()
{
    g_armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Stays disarmed when the temporary path does not fit; the folder list is cut at the first that
// does not fit, keeping the outer ones; if the tail with the target is too long, a dash replaces
// the path.
void arm(const QString &temporary, const QStringList &folders, const QString &target)
{
    disarm();
    if (!copyInto(g_cleanup.temporary, PathBytes, QFile::encodeName(temporary)))
        return; // too long to keep: left for the next import to remove
    g_cleanup.folderCount = 0;
    for (const QString &folder : folders) {
        if (g_cleanup.folderCount == MaxFolders
            || !copyInto(g_cleanup.folders[g_cleanup.folderCount], PathBytes, QFile::encodeName(folder)))
            break;
        ++g_cleanup.folderCount;
    }
    const QString tail = QStringLiteral("): база %1 не записана, временный файл удалён; запустите загрузку снова\n");
    if (!copyInto(g_cleanup.tail, sizeof g_cleanup.tail, tail.arg(shownPath(target)).toUtf8()))
        copyInto(g_cleanup.tail, sizeof g_cleanup.tail, tail.arg(QStringLiteral("—")).toUtf8());
    // Every byte must be in place before the handler can see the flag set.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_armed = 1;
}

// Holds the interrupting signals back for its lifetime; one that arrives meanwhile comes after.
class SignalsHeld
{
public:
    // Blocks the three signals in this thread and saves the previous mask; the destructor restores
    // it, and a signal that arrived meanwhile is delivered then.
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : InterruptingSignals)
            sigaddset(&held, signalNumber);
        pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t m_previous;
};

// Imports into one folder take turns at clearing leftovers and creating their files, so that none
// removes a file another has created but not yet locked. Where the lock is not supported, or held
// by something else for long, the folder is used without it.
class FolderLock
{
public:
    // Tries a non-blocking exclusive lock up to 200 times, 10 ms apart (about 2 s), stops early on
    // success or on any error other than EWOULDBLOCK, and goes on in every case; closing the
    // descriptor releases the lock.
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        for (int attempt = 0; m_fd >= 0 && attempt < 200; ++attempt) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                return;
            ::usleep(10000);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

// The fsync of the folder records the rename on disk; a folder that cannot be opened is skipped.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The name needs a leading '.', at least one more character before the marker, and 16 lowercase
// hex digits after it: ".x" + Marker + 16 digits, 33 characters, places the marker at 2 and
// passes.
bool isTemporaryFileName(const QString &fileName)
{
    const qsizetype markerAt = fileName.size() - RandomDigits - Marker.size();
    if (!fileName.startsWith(QLatin1Char('.')) || markerAt < 2
        || QStringView(fileName).mid(markerAt, Marker.size()) != Marker)
        return false;
    const QStringView digits = QStringView(fileName).right(RandomDigits);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// O_NOFOLLOW keeps symlinks from being opened and O_NONBLOCK keeps a FIFO from blocking the open;
// names that cannot be opened are skipped. The lstat check makes sure the name still points to the
// locked file.
int removeLeftoverFiles(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isTemporaryFileName(name))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {};
        struct stat named = {};
        // A lock held means an import is still writing it. The name must still be the file that
        // was locked, and nothing but a plain file is ever removed.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

// Each handler's mask holds all three signals, so one of them cannot interrupt the handler of
// another.
void handleInterruptions(const char *programName)
{
    std::snprintf(g_cleanup.head, sizeof g_cleanup.head, "%s: прервано (", programName);
    struct sigaction action = {};
    action.sa_handler = onInterruption;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : InterruptingSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : InterruptingSignals) {
        // A signal the program was started with ignored (nohup, a background job) stays ignored.
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signalNumber, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

TemporaryFile::~TemporaryFile()
{
    remove();
}

// The folder lock is held through the sweep, the creation and the flock on the new file, so
// another import's sweep cannot remove it in between. An EEXIST collision tries a new random name,
// up to 16 times; any other error is returned at once.
int TemporaryFile::create(const QString &target, const QStringList &createdFolders)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const FolderLock lock(folder);
    removeLeftoverFiles(folder);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Hex digits padded on the left: 0xabc becomes 13 zeros and "abc", the 16 digits
        // isTemporaryFileName expects.
        const QString candidate = folder + QLatin1String("/.") + info.fileName() + Marker
            + QString::number(QRandomGenerator::system()->generate64(), 16)
                  .rightJustified(RandomDigits, QLatin1Char('0'));
        // Armed before it exists, so that no moment is left when it exists and would stay.
        arm(candidate, createdFolders, target);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            m_fd = fd;
            m_path = candidate;
            return 0;
        }
        // Saved before disarm so the returned error is the open's.
        const int error = errno;
        disarm();
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int TemporaryFile::sync()
{
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

// Writing a 4096-byte zero page at the current end shows a full disk or a size limit (EFBIG, since
// SIGXFSZ is ignored) as an errno; with no file open, or if fstat fails, it returns 0.
int TemporaryFile::tryWrite()
{
    struct stat info = {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    static const char zeros[4096] = {};
    return ::pwrite(m_fd, zeros, sizeof zeros, info.st_size) == ssize_t(sizeof zeros) ? 0 : errno;
}

int TemporaryFile::moveTo(const QString &target, bool replace)
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(target);
    int error = 0;
    {
        // With the signals held, the rename and the disarm form one step for the handler: it runs
        // either before them and deletes the temporary file, or after them with nothing armed.
        const SignalsHeld held;
        if (replace) {
            error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
        } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            error = errno;
            if (error == EINVAL || error == ENOSYS) { // a file system without it: a new link never replaces either
                error = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
                if (error == 0)
                    ::unlink(from.constData());
            }
        }
        // Closing the descriptor also releases the file's flock.
        if (error == 0) {
            disarm();
            ::close(m_fd);
            m_fd = -1;
            m_path.clear();
        }
    }
    // Done after the signals are released, since only the rename's durability depends on it.
    if (error == 0)
        syncFolder(QFileInfo(target).absolutePath());
    return error;
}

// Does nothing once the file is renamed or removed; the name is unlinked before the close, so as
// long as it exists the file stays locked.
void TemporaryFile::remove()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    disarm();
}

} // namespace csvimport
