#include "db/privatecopy.h"

#include "core/apperror.h"
#include "core/systemerror.h"
#include "db/sharedmainvfs.h"
#include "db/zerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a copy is tried again while another program keeps writing to the files, and how
// long it waits before each new try, asking every few milliseconds whether to stop.
constexpr int CopyAttempts = 5;
constexpr qint64 CopyRetryPauseMs = 100;
constexpr qint64 PauseStepMs = 10;

QString tr(const char *text)
{
    return QCoreApplication::translate("PrivateCopy", text);
}

QString logPath(const QString &database)
{
    return database + QStringLiteral("-wal");
}

QString journalPath(const QString &database)
{
    return database + QStringLiteral("-journal");
}

// The folders of copies are named so, and hold their lock in this file.
const QString FolderPrefix = QStringLiteral("tarlis-copy-");
const QString LockName = QStringLiteral(".lock");

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// Why a file could not be read, in Russian.
QString readFailure(const QString &file, int error)
{
    return tr("файл %1 не читается: %2").arg(file, systemErrorText(error));
}

} // namespace

// Copies one file; an absent source is no error, and copies nothing: whether it was absent
// before and after too is for the caller to see. A journal or a log comes and goes with the
// writes of other programs.
bool PrivateCopy::copyFile(const QString &from, const QString &to, QString &failure) const
{
    const Descriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0 && errno == ENOENT)
        return true;
    if (source.get() < 0) {
        failure = readFailure(from, errno);
        return false;
    }
    const Descriptor target(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.get() < 0) {
        failure = writeFailure(errno, QFileInfo(to).path());
        return false;
    }
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failure = readFailure(from, errno);
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(target.get(), buffer.data() + written, std::size_t(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                failure = writeFailure(put < 0 ? errno : ENOSPC, QFileInfo(to).path());
                return false;
            }
            written += put;
        }
        if (m_stopCheck && m_stopCheck())
            throw apperror::Cancelled();
    }
}

void PrivateCopy::pause() const
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (m_stopCheck && m_stopCheck())
            throw apperror::Cancelled();
        const qint64 left = CopyRetryPauseMs - waited.elapsed();
        if (left <= 0)
            return;
        QThread::msleep(std::min(left, PauseStepMs));
    }
}

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool usesWriteAheadLog(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than its header is read as if padded with zeros.
    const QByteArray header = file.read(20);
    static const QByteArray magic("SQLite format 3\0", 16);
    return header.size() == 20 && header.startsWith(magic) && header.at(19) == 2;
}

QString privateCopyRoot(const QString &original)
{
    // The database's folder as the system resolves it, links and all.
    const QString guarded = QFileInfo(QFileInfo(original).absolutePath()).canonicalFilePath();
    const auto outside = [&guarded](const QString &candidate) {
        const QString real = QFileInfo(candidate).canonicalFilePath();
        return !real.isEmpty()
            && (guarded.isEmpty() || (real != guarded && !real.startsWith(guarded + QLatin1Char('/'))));
    };
    const QString configured = qEnvironmentVariable("TMPDIR");
    const QFileInfo folder(configured);
    if (!configured.isEmpty() && folder.isAbsolute() && folder.isDir() && folder.isWritable() && outside(configured))
        return QDir::cleanPath(configured);
    for (const QString &fallback : { QStringLiteral("/tmp"), QStringLiteral("/var/tmp") }) {
        if (outside(fallback))
            return fallback;
    }
    return QString();
}

QString writeFailure(int error, const QString &folder)
{
    switch (error) {
    case ENOSPC:
        return tr("в папке %1 нет свободного места. Освободите место на этом диске или укажите в "
                  "переменной TMPDIR папку на другом")
            .arg(folder);
    case EDQUOT:
        return tr("в папке %1 исчерпана ваша квота. Освободите место или укажите в переменной TMPDIR "
                  "другую папку")
            .arg(folder);
    case EFBIG:
        return tr("файл больше, чем разрешено этой программе (ulimit -f). Снимите ограничение");
    case EACCES:
    case EPERM:
    case EROFS:
        return tr("в папку %1 писать нельзя. Укажите в переменной TMPDIR папку, доступную для записи").arg(folder);
    default:
        return tr("запись в папку %1 не удалась: %2").arg(folder, systemErrorText(error));
    }
}

int PrivateCopy::removeAbandoned(const QString &original)
{
    int removed = 0;
    const QString rootPath = privateCopyRoot(original);
    if (rootPath.isEmpty())
        return 0;
    const QDir root(rootPath);
    const QStringList folders =
        root.entryList({ FolderPrefix + QStringLiteral("??????") }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : folders) {
        QDir folder(root.filePath(name));
        const Descriptor lock(
            ::open(QFile::encodeName(folder.filePath(LockName)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A folder without its lock is being made this moment, or not this program's: left alone.
        if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (folder.removeRecursively())
            ++removed;
    }
    return removed;
}

// A folder of copies under the temporary folder, locked by this process while it exists; it goes
// with the object, and with it everything in it.
class PrivateCopy::Folder
{
public:
    // Throws EZDatabaseError with the context given when the folder cannot be made.
    Folder(const QString &root, const QString &context)
        : m_dir(QDir(root).filePath(FolderPrefix + QStringLiteral("XXXXXX")))
    {
        if (!m_dir.isValid())
            throw EZDatabaseError(context,
                                  tr("Временную папку создать не удалось: %1.").arg(writeFailure(errno, root)));
        m_lock = ::open(QFile::encodeName(m_dir.filePath(LockName)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (m_lock >= 0)
                ::close(m_lock);
            m_dir.remove();
            throw EZDatabaseError(context, tr("Копию сделать не удалось: %1.").arg(writeFailure(error, m_dir.path())));
        }
    }
    ~Folder()
    {
        m_dir.remove();
        ::close(m_lock);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};

// A copy of the original's main file, and the state of the original it was taken from.
struct PrivateCopy::SharedMain
{
    std::unique_ptr<Folder> folder;
    QString path;
    FileStamp original;
};

PrivateCopy::~PrivateCopy()
{
    if (m_sharedMain)
        sharedmainvfs::unshare(m_copy);
}

PrivateCopy::PrivateCopy(const QString &original, const QString &failureContext, StopCheck stopCheck,
                         const PrivateCopy *previous)
    : m_original(original)
    , m_stopCheck(std::move(stopCheck))
{
    // Nothing of a copy that could not be made stays behind: its folders go with their objects.
    make(failureContext, previous);
}

const char *PrivateCopy::vfs() const
{
    return m_sharedMain ? sharedmainvfs::name() : nullptr;
}

bool PrivateCopy::sharesMainFileOf(const PrivateCopy &other) const
{
    return m_sharedMain && m_sharedMain == other.m_sharedMain;
}

void PrivateCopy::make(const QString &failureContext, const PrivateCopy *previous)
{
    const QString root = privateCopyRoot(m_original);
    if (root.isEmpty())
        throw EZDatabaseError(
            failureContext,
            tr("Справочник не пишет в папку базы данных, а эту базу (в режиме WAL или после прерванной "
               "записи) можно прочитать только с записью рядом с ней. Копию сделать негде: и "
               "TMPDIR, и /tmp, и /var/tmp ведут в папку базы данных. Укажите в переменной TMPDIR "
               "папку вне её."));
    const QString why = tr("Справочник не пишет в папку базы данных, а эту базу (в режиме WAL или после "
                           "прерванной записи) можно прочитать только с записью рядом с ней, поэтому он "
                           "читает её копию во временной папке %1.")
                            .arg(QDir::toNativeSeparators(root));
    const QString context = failureContext + QLatin1Char(' ') + why;
    m_folder = std::make_unique<Folder>(root, context);
    const QString name = QFileInfo(m_original).fileName();
    m_copy = m_folder->filePath(name);
    // A journal to roll back is rolled back into the copy's main file, which is then its own.
    const bool splitLog = usesWriteAheadLog(m_original) && !QFileInfo::exists(journalPath(m_original));
    QString failure;
    // A try again copies the main file only if it has changed since it was last copied: while
    // other programs only add to the log or the journal, that is all there is to copy again.
    std::shared_ptr<const SharedMain> main;
    FileStamp copiedMain;
    for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
        if (attempt > 0)
            pause();
        const FileStamp database = stampOf(m_original);
        const FileStamp log = stampOf(logPath(m_original));
        const FileStamp journal = stampOf(journalPath(m_original));
        for (const QString &made : { logPath(m_copy), journalPath(m_copy) })
            QFile::remove(made);
        bool copied = true;
        if (splitLog) {
            if (!main || main->original != database) {
                if (previous && previous->m_sharedMain && previous->m_sharedMain->original == database) {
                    main = previous->m_sharedMain;
                } else {
                    main.reset();
                    auto made = std::make_shared<SharedMain>();
                    made->folder = std::make_unique<Folder>(root, context);
                    made->path = made->folder->filePath(name);
                    made->original = database;
                    copied = copyFile(m_original, made->path, failure);
                    main = std::move(made);
                }
            }
            copied = copied && copyFile(logPath(m_original), logPath(m_copy), failure);
            // An empty file under the copy's own name: the engine gives the log the rights of
            // its database file, and reads the main file from the shared copy instead.
            QFile placeholder(m_copy);
            if (copied && !placeholder.open(QIODevice::WriteOnly)) {
                failure = writeFailure(placeholder.error() == QFileDevice::ResourceError ? ENOSPC : EACCES,
                                       QFileInfo(m_copy).path());
                copied = false;
            }
        } else {
            if (!copiedMain.exists || copiedMain != database) {
                QFile::remove(m_copy);
                copiedMain = FileStamp();
                copied = copyFile(m_original, m_copy, failure);
                if (copied)
                    copiedMain = database;
            }
            copied = copied && copyFile(logPath(m_original), logPath(m_copy), failure)
                && copyFile(journalPath(m_original), journalPath(m_copy), failure);
        }
        if (!copied)
            throw EZDatabaseError(context, tr("Копию сделать не удалось: %1.").arg(failure));
        if (stampOf(m_original) == database && stampOf(logPath(m_original)) == log
            && stampOf(journalPath(m_original)) == journal) {
            m_database = database;
            m_log = log;
            m_sharedMain = std::move(main);
            if (m_sharedMain)
                sharedmainvfs::share(m_copy, m_sharedMain->path);
            return;
        }
    }
    throw EZDatabaseError(failureContext + QLatin1Char(' ') + why,
                          tr("Другая программа всё время пишет в базу, и целую копию снять не удалось. "
                             "Повторите попытку позже."));
}

bool PrivateCopy::originalChanged() const
{
    return stampOf(m_original) != m_database || stampOf(logPath(m_original)) != m_log;
}

bool PrivateCopy::originalReplaced() const
{
    const FileStamp now = stampOf(m_original);
    return !now.exists || now.device != m_database.device || now.inode != m_database.inode;
}
