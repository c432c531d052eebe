#include "import/csvimport.h"

#include "import/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace csvimport {

namespace {

const char CreateTableSql[] = "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)";
const char InsertSql[] = "INSERT INTO CODEVDT (id, CODE, NAME) VALUES (?, ?, ?)";

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// SQLite is left without syncing for speed; the file is flushed once here, before it is
// renamed into place, so that a crash cannot leave a half-written file under the target's name.
bool syncFile(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return _commit(file.handle()) == 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

void syncFolder([[maybe_unused]] const QString &path)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

QString sqliteMessage(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// Fills a fresh database file; returns an empty string or the engine's complaint.
QString fillDatabase(const QString &path, const std::vector<Entry> &entries)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        QString message = sqliteMessage(db, rc);
        sqlite3_close(db);
        return message;
    }

    sqlite3_stmt *insert = nullptr;
    QString error;
    auto check = [&](int code, int expected = SQLITE_OK) {
        if (code != expected && error.isEmpty())
            error = sqliteMessage(db, code);
        return error.isEmpty();
    };

    // No journal and no syncing: the file is nobody's database until it is renamed into place.
    // Neither setting is stored in the file, so it opens later as an ordinary rollback-journal one.
    if (check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr))
        && check(sqlite3_exec(db, CreateTableSql, nullptr, nullptr, nullptr))
        && check(sqlite3_prepare_v2(db, InsertSql, -1, &insert, nullptr))) {
        sqlite3_int64 id = 0;
        for (const Entry &entry : entries) {
            if (!check(sqlite3_bind_int64(insert, 1, ++id))
                || !check(sqlite3_bind_text(insert, 2, entry.code.data(), int(entry.code.size()), SQLITE_STATIC))
                || !check(sqlite3_bind_text(insert, 3, entry.name.data(), int(entry.name.size()), SQLITE_STATIC))
                || !check(sqlite3_step(insert), SQLITE_DONE) || !check(sqlite3_reset(insert)))
                break;
        }
    }
    sqlite3_finalize(insert);
    if (error.isEmpty())
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    rc = sqlite3_close(db);
    if (error.isEmpty() && rc != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    return error;
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

WriteResult writeDatabase(const std::vector<Entry> &entries, const QString &path, bool replace)
{
    const QFileInfo target(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!replace && (target.exists() || target.isSymLink()))
        return {WriteStatus::TargetExists,
                QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force").arg(quoted(shownPath))};

    // Folders that do not exist yet, outermost first; removed again if the import fails.
    const QString folder = target.absolutePath();
    QStringList createdFolders;
    for (QString dir = folder; !QFileInfo::exists(dir);) {
        createdFolders.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    auto removeCreatedFolders = [&createdFolders]() {
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        createdFolders.clear();
    };
    for (qsizetype i = 0; i < createdFolders.size(); ++i) {
        if (!QDir().mkdir(createdFolders[i])) {
            const QString dir = createdFolders[i];
            createdFolders.erase(createdFolders.begin() + i, createdFolders.end());
            removeCreatedFolders();
            return {WriteStatus::Failed,
                    QStringLiteral("не удаётся создать папку %1").arg(quoted(QDir::toNativeSeparators(dir)))};
        }
    }

    // A name of our own rather than QTemporaryFile's: the file must get the permissions of any
    // new file, and a name that cannot be made must fail here, not later.
    QString temporaryPath;
    for (int attempt = 0; attempt < 16 && temporaryPath.isEmpty(); ++attempt) {
        const QString candidate = folder + QLatin1String("/.") + target.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate64(), 36);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            temporaryPath = candidate;
        else if (!QFileInfo::exists(candidate))
            break;
    }
    if (temporaryPath.isEmpty()) {
        removeCreatedFolders();
        return {WriteStatus::Failed,
                QStringLiteral("не удаётся создать файл в папке %1: нет доступа на запись, нет места "
                               "или слишком длинное имя")
                    .arg(quoted(QDir::toNativeSeparators(folder)))};
    }

    auto failed = [&](const QString &message) {
        removeDatabaseFiles(temporaryPath);
        removeCreatedFolders();
        return WriteResult {WriteStatus::Failed, message};
    };

    const QString engineError = fillDatabase(temporaryPath, entries);
    if (!engineError.isEmpty())
        return failed(QStringLiteral("ошибка SQLite при записи базы %1: %2").arg(quoted(shownPath), engineError));

    if (!syncFile(temporaryPath))
        return failed(QStringLiteral("не удаётся сохранить на диск файл базы %1").arg(quoted(shownPath)));

    if (replace) {
        std::error_code error;
        std::filesystem::rename(fsPath(temporaryPath), fsPath(target.absoluteFilePath()), error);
        if (error)
            return failed(QFileInfo(target.absoluteFilePath()).isDir()
                              ? QStringLiteral("%1 — это папка, а не файл базы").arg(quoted(shownPath))
                              : QStringLiteral("не удаётся заменить файл %1").arg(quoted(shownPath)));
    } else if (!QFile::rename(temporaryPath, target.absoluteFilePath())) {
        // QFile::rename never overwrites, so a file that appeared meanwhile is kept.
        const bool appeared = QFileInfo::exists(target.absoluteFilePath());
        WriteResult result = failed(QStringLiteral("не удаётся записать файл %1").arg(quoted(shownPath)));
        if (appeared) {
            result.status = WriteStatus::TargetExists;
            result.message = QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force")
                                 .arg(quoted(shownPath));
        }
        return result;
    }
    syncFolder(folder);
    return {WriteStatus::Written, QString()};
}

QString entryCountText(std::size_t count)
{
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    QString word;
    if (lastTwo >= 11 && lastTwo <= 14)
        word = QStringLiteral("записей");
    else if (last == 1)
        word = QStringLiteral("запись");
    else if (last >= 2 && last <= 4)
        word = QStringLiteral("записи");
    else
        word = QStringLiteral("записей");
    return QStringLiteral("%1 %2").arg(QString::number(count), word);
}

ImportResult importFile(const QString &csvPath, const QString &dbPath, bool replace)
{
    ImportResult result;
    const QString shownCsv = quoted(QDir::toNativeSeparators(csvPath));

    // Checked before reading, so that a large file is not parsed for nothing.
    if (!replace && (QFileInfo::exists(dbPath) || QFileInfo(dbPath).isSymLink())) {
        result.exitCode = ExitCannotWrite;
        result.message = QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force")
                             .arg(quoted(QDir::toNativeSeparators(dbPath)));
        return result;
    }

    FileSource source;
    if (!source.open(csvPath, result.message)) {
        result.exitCode = ExitBadInput;
        return result;
    }
    const ParseResult parsed = readClassifier(source);
    result.encoding = parsed.encoding;
    if (!parsed.ok()) {
        result.exitCode = ExitBadInput;
        result.message = parsed.line > 0 ? QStringLiteral("%1, строка %2: %3")
                                               .arg(shownCsv, QString::number(parsed.line), parsed.message)
                                         : QStringLiteral("%1: %2").arg(shownCsv, parsed.message);
        return result;
    }

    const WriteResult written = writeDatabase(parsed.entries, dbPath, replace);
    if (!written.ok()) {
        result.exitCode = ExitCannotWrite;
        result.message = written.message;
        return result;
    }

    result.count = parsed.entries.size();
    result.message = QStringLiteral("Записано %1 из %2 (кодировка %3) в базу %4")
                         .arg(entryCountText(result.count), shownCsv, encodingName(result.encoding),
                              quoted(QDir::toNativeSeparators(dbPath)));
    return result;
}

} // namespace csvimport
