#include "db/zconnection.h"

#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/enginemessage.h"
#include "db/memorybudget.h"
#include "db/privatecopy.h"
#include "db/readonlyvfs.h"
#include "db/zerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>

namespace {

// A writer holding the file locked makes the engine wait this long before it reports the lock,
// short enough that the window never seems to hang.
constexpr int BusyTimeoutMs = 500;
// The engine reports on long work every so many of its instructions.
constexpr int ProgressInstructions = 1000;
// Work is reported this often, from its start: short enough that the window never seems to hang.
constexpr qint64 ReportEveryMs = 40;

LongWorkObserver *observer()
{
    return EngineActivity::instance().longWorkObserver();
}

// Engine work asked for from events let through inside other work: its caller should have gone
// through EngineActivity::whenIdle(). A programming error, which ends a debug or checked build
// at once; a release build refuses the call without a word.
[[noreturn]] void refuseReentry()
{
#if !defined(QT_NO_DEBUG) || defined(TARLIS_CHECKED_BUILD)
    qFatal("the engine was called from events let through inside engine work");
#else
    throw apperror::Cancelled();
#endif
}

// The engine's own memory is held to a share of what the rows may take, so that no statement can
// make the process grow without bound: past it, the engine reports that it is out of memory.
void limitEngineMemory()
{
    static const bool limited = [] {
        const std::size_t limit =
            std::clamp<std::size_t>(rowMemoryBudget() / 4, std::size_t(256) << 20, std::size_t(2) << 30);
        sqlite3_hard_heap_limit64(sqlite3_int64(limit));
        return true;
    }();
    Q_UNUSED(limited);
}

QString encodedPath(const QString &path)
{
    QString encoded;
    encoded.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('%') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            encoded += c;
    }
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") + encoded : QStringLiteral("file:") + encoded;
}

// The engine opens files lazily; reading the schema tells at once whether a file is a database.
int readSchema(sqlite3 *db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// The one way a file is opened where it lies: read-only, through the VFS that refuses every
// write, delete and log beside it, with the engine's temporary files kept in memory (the VFS
// refuses those too).
int openInPlace(const QString &path, sqlite3 **db)
{
    const QByteArray uri = readOnlyDatabaseUri(path).toUtf8();
    const int rc = sqlite3_open_v2(uri.constData(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, readonlyvfs::name());
    if (rc == SQLITE_OK)
        sqlite3_exec(*db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    return rc;
}

// What keeps the path from being opened as a database file before anything opens it, in a
// sentence: not a regular file, or a folder on the way that may not be read. Empty for a regular
// file, and for nothing there at all, which `missing` then says.
QString obstacleAt(const QString &path, bool &missing)
{
    struct stat info = {};
    missing = false;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == EACCES)
            return TZConnection::tr("Файл нельзя найти: папку, в которой он лежит, этой учётной записи читать "
                                    "нельзя. Попросите администратора дать право читать эту папку и файл.");
        missing = !QFileInfo(path).isSymLink();
        return QString();
    }
    if (S_ISREG(info.st_mode))
        return QString();
    if (S_ISDIR(info.st_mode))
        return TZConnection::tr("Это папка, а не файл.");
    if (S_ISFIFO(info.st_mode))
        return TZConnection::tr("Это именованный канал (FIFO), а не файл базы данных.");
    if (S_ISSOCK(info.st_mode))
        return TZConnection::tr("Это сокет, а не файл базы данных.");
    return TZConnection::tr("Это устройство, а не файл базы данных.");
}

} // namespace

QString readOnlyDatabaseUri(const QString &path)
{
    return encodedPath(path) + QStringLiteral("?mode=ro");
}

TZConnection::TZConnection(QObject *parent)
    : QObject(parent)
{
    limitEngineMemory();
}

TZConnection::~TZConnection()
{
    Disconnect();
}

QString TZConnection::fileLabel() const
{
    QString label = QStringLiteral("«%1»").arg(QDir::toNativeSeparators(m_database));
    if (QFileInfo(m_database).isRelative())
        label += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(m_database)));
    return label;
}

QString TZConnection::lastEngineMessage() const
{
    return m_handle ? engineMessage(m_handle) : QString();
}

sqlite3 *TZConnection::handle() const
{
    if (!m_handle)
        throw EZDatabaseError(tr("Нет соединения с базой данных %1.").arg(fileLabel()), QString());
    return m_handle;
}

sqlite3 *TZConnection::open(const QString &copy, const QString &context, const QString &advice, const char *vfs)
{
    sqlite3 *db = nullptr;
    const int rc = copy.isEmpty()
        ? openInPlace(m_database, &db)
        : sqlite3_open_v2(encodedPath(copy).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, vfs);
    if (rc != SQLITE_OK) {
        const QString message = db ? engineMessage(db) : engineMessage(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        throw EZDatabaseError(context, message, advice);
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_progress_handler(db, ProgressInstructions, &TZConnection::onProgress, this);
    return db;
}

void TZConnection::closeHandle()
{
    sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    m_copy.reset();
}

TZConnection::Opened TZConnection::openFile()
{
    if (m_database.isEmpty())
        throw EZDatabaseError(tr("Не указан файл базы данных."), QString());
    const QString context = tr("Не удалось открыть базу данных %1.").arg(fileLabel());
    // What is not a regular file is refused before anything opens it: a FIFO would hold the
    // program in open() until another program writes to it.
    bool missing = false;
    if (const QString obstacle = obstacleAt(m_database, missing); !obstacle.isEmpty())
        throw EZDatabaseError(context + QLatin1Char(' ') + obstacle, QString());
    const QString advice = missing ? m_missingFileAdvice : QString();
    // Copies that a program killed or crashed could not remove go before another is made.
    PrivateCopy::removeAbandoned(m_database);

    // Closes the handle when the opening fails half way.
    struct Handle
    {
        sqlite3 *db = nullptr;
        ~Handle() { sqlite3_close_v2(db); }
        [[nodiscard]] QString message() const { return engineMessage(db); }
    };
    Opened opened;
    Handle handle;
    if (usesWriteAheadLog(m_database)) {
        opened.copy = makeCopy(context);
    } else {
        handle.db = open(QString(), context, advice);
        if (readSchema(handle.db) != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(handle.db);
            const QString message = handle.message();
            sqlite3_close_v2(handle.db);
            handle.db = nullptr;
            // The journal of an interrupted write must be rolled back before the file can be read,
            // and rolling back writes; a file switched to WAL meanwhile needs its log's index:
            // both are read from a copy.
            if (code != SQLITE_READONLY_ROLLBACK && !usesWriteAheadLog(m_database))
                throw EZDatabaseError(context, message);
            opened.copy = makeCopy(context);
        }
    }
    if (opened.copy) {
        handle.db = open(opened.copy->path(), context, QString(), opened.copy->vfs());
        // The copy's log is never folded into its main file, which a later copy may share.
        sqlite3_db_config(handle.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (readSchema(handle.db) != SQLITE_OK)
            throw EZDatabaseError(context, handle.message());
    }
    opened.handle = handle.db;
    handle.db = nullptr;
    return opened;
}

void TZConnection::adopt(Opened opened)
{
    m_handle = opened.handle;
    // The engine reports long work to the connection that reads the handle now.
    sqlite3_progress_handler(m_handle, ProgressInstructions, &TZConnection::onProgress, this);
    m_copy = std::move(opened.copy);
    m_dataVersion = -1;
    m_lostMessage.clear();
    std::ignore = lookAtDisk();
    // What differs already from the state read (a commit since the copy was made) is told at the
    // next look.
    m_lastLook = Look();
}

void TZConnection::Connect()
{
    if (Connected())
        return;
    adopt(openFile());
    emit connectedChanged(true);
}

std::unique_ptr<TZConnection> TZConnection::openBeside() const
{
    auto beside = std::make_unique<TZConnection>();
    beside->m_protocol = m_protocol;
    beside->m_database = m_database;
    beside->m_libraryLocation = m_libraryLocation;
    beside->m_missingFileAdvice = m_missingFileAdvice;
    beside->m_lendingCopy = m_copy.get();
    beside->Connect();
    beside->m_lendingCopy = nullptr;
    return beside;
}

void TZConnection::takeOver(TZConnection &beside)
{
    Opened opened;
    opened.handle = beside.handle(); // throws when the other is not connected
    beside.m_handle = nullptr;
    opened.copy = std::move(beside.m_copy);
    const bool wasConnected = Connected();
    if (wasConnected) {
        emit aboutToDisconnect();
        closeHandle();
    }
    adopt(std::move(opened));
    if (!wasConnected)
        emit connectedChanged(true);
}

void TZConnection::Disconnect()
{
    if (!Connected())
        return;
    emit aboutToDisconnect();
    closeHandle();
    emit connectedChanged(false);
}

bool TZConnection::readableAt(const QString &path, QString &engineMessage) const
{
    if (usesWriteAheadLog(path))
        return true; // it will be read from a copy, which is made when it is opened
    sqlite3 *probe = nullptr;
    const bool readable = openInPlace(path, &probe) == SQLITE_OK && readSchema(probe) == SQLITE_OK;
    if (!readable)
        engineMessage = ::engineMessage(probe);
    sqlite3_close_v2(probe);
    return readable;
}

bool TZConnection::Look::sameAs(const Look &other) const
{
    // Compared by what a write changes, not by the change time, which a change of a file's
    // owner or permissions alone moves.
    const auto written = [](const FileStamp &a, const FileStamp &b) {
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size
            && a.modifiedNs == b.modifiedNs;
    };
    return change == other.change && lasting == other.lasting && written(database, other.database)
        && written(log, other.log) && written(journal, other.journal);
}

TZConnection::DiskChange TZConnection::diskChange()
{
    if (!m_handle)
        return DiskChange::None;
    const Look look = lookAtDisk();
    // A change that lasts until the file is read again, found with the files as the last look
    // found them, was told then: the file has been quiet since.
    const bool told = look.lasting && look.sameAs(m_lastLook);
    m_lastLook = look;
    return told ? DiskChange::None : look.change;
}

TZConnection::Look TZConnection::lookAtDisk()
{
    // The files first: whatever changes after them is found again at the next look.
    Look look;
    look.database = stampOf(m_database);
    look.log = stampOf(m_database + QStringLiteral("-wal"));
    look.journal = stampOf(m_database + QStringLiteral("-journal"));
    bool replaced = false;
    if (m_copy) {
        replaced = m_copy->originalReplaced();
        if (!replaced) {
            look.lasting = true;
            look.change = m_copy->originalChanged() ? DiskChange::Changed : DiskChange::None;
            return look;
        }
    } else {
        int moved = 0;
        replaced = sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
        // Switched to WAL by another program: from now on it can only be read from a copy.
        if (!replaced && usesWriteAheadLog(m_database)) {
            look.lasting = true;
            look.change = DiskChange::Changed;
            return look;
        }
    }
    if (replaced) {
        QString message;
        if (!readableAt(m_database, message)) {
            m_lostMessage = message;
            look.change = DiskChange::Lost;
            return look;
        }
        look.lasting = true;
        look.change = DiskChange::Replaced;
        return look;
    }

    // Another connection's commit changes the version; asking takes a shared lock for a moment,
    // and a writer holding the file is no reason to wait: the next look will tell.
    sqlite3_busy_timeout(m_handle, 0);
    int failure = SQLITE_OK;
    const qint64 read = readDataVersion(&failure);
    sqlite3_busy_timeout(m_handle, BusyTimeoutMs);
    // A writer killed mid-write since the file was opened has left a journal that must be rolled
    // back before the file can be read, which a reader in place cannot do: read it from a copy.
    if (read < 0 && failure == SQLITE_READONLY_ROLLBACK) {
        look.lasting = true;
        look.change = DiskChange::Changed;
        return look;
    }
    const qint64 version = read < 0 ? m_dataVersion : read;
    const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    look.change = changed ? DiskChange::Changed : DiskChange::None;
    return look;
}

bool TZConnection::copiedFileChanged() const
{
    return m_copy && m_copy->originalChanged();
}

qint64 TZConnection::dataVersion() const
{
    return m_handle ? readDataVersion() : -1;
}

qint64 TZConnection::readDataVersion(int *failure) const
{
    sqlite3_stmt *statement = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(m_handle, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    else if (failure)
        *failure = sqlite3_extended_errcode(m_handle);
    sqlite3_finalize(statement);
    return version;
}

void TZConnection::throwFileLost() const
{
    throw EZDatabaseError(tr("Файл базы данных %1 удалён или заменён другим после того, как справочник его открыл. "
                             "Справочник показывает то, что успел прочитать, и перечитает базу, когда на этом "
                             "месте снова будет база данных.")
                              .arg(fileLabel()),
                          m_lostMessage);
}

TZConnection::Work::Work(TZConnection &connection, const QString &what, bool cancellable, Events events)
    : m_connection(connection)
    , m_outermost(connection.m_workDepth == 0)
{
    if (EngineActivity::instance().inEvents())
        refuseReentry();
    ++connection.m_workDepth;
    EngineActivity::instance().workStarted();
    if (!m_outermost)
        return;
    connection.m_workWhat = what;
    connection.m_workCancellable = cancellable;
    connection.m_workEvents = events;
    connection.m_cancelled = false;
    connection.m_observed = false;
    connection.m_lastReport = 0;
    connection.m_workTimer.start();
}

TZConnection::Work::~Work()
{
    --m_connection.m_workDepth;
    if (m_outermost) {
        if (m_connection.m_observed && observer())
            observer()->finished();
        m_connection.m_observed = false;
    }
    EngineActivity::instance().workEnded();
}

TZConnection::ReadHold::ReadHold(TZConnection &connection)
    : m_handle(connection.handle())
{
    if (sqlite3_exec(m_handle, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        m_handle = nullptr;
}

TZConnection::ReadHold::~ReadHold()
{
    if (m_handle && !sqlite3_get_autocommit(m_handle))
        sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
}

int TZConnection::onProgress(void *connection)
{
    return static_cast<TZConnection *>(connection)->reportWork() ? 1 : 0;
}

void TZConnection::letEventsThrough()
{
    std::ignore = reportWork(true);
}

bool TZConnection::reportWork(bool now)
{
    EngineActivity &activity = EngineActivity::instance();
    if (m_workDepth == 0 || activity.inEvents() || !observer())
        return false;
    const qint64 elapsed = m_workTimer.elapsed();
    if ((elapsed - m_lastReport < ReportEveryMs && !now)
        || (m_workEvents == Work::Events::OnceShown && elapsed < LongWorkObserver::ShowAfterMs))
        return false;
    m_lastReport = elapsed;
    m_observed = true;
    activity.eventsStarted();
    bool stop = false;
    try {
        stop = observer()->progress(m_workWhat, m_workCancellable, elapsed);
    } catch (...) {
        // Nothing may unwind through the engine.
    }
    activity.eventsEnded();
    // The user stopped work that can be stopped, or the program is being closed.
    if (stop)
        m_cancelled = true;
    return stop;
}

std::unique_ptr<PrivateCopy> TZConnection::makeCopy(const QString &failureContext)
{
    // A large file takes a while to copy: the window keeps answering meanwhile, under the same
    // gate as any long work, and a close request stops the copy.
    const Work work(*this, tr("Копирование базы данных во временную папку…"));
    return std::make_unique<PrivateCopy>(
        m_database, failureContext, [this] { return reportWork(); }, m_lendingCopy);
}
