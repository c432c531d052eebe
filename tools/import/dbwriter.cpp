/*
 * Builds the import's database in a temporary file and moves it into place only once it is
 * complete. checkTarget and databaseNameProblem vet the target path. DatabaseWriter is then driven
 * by begin, any number of add calls and commit, in that order; add and commit return false while
 * no insert statement is prepared. Every failure goes through fail, which stores the status and
 * message in m_result and calls discard, removing the temporary file and the folders that begin
 * created. The destructor does the same for a write that was never committed.
 */
#include "import/dbwriter.h"

#include "data/databasepath.h"
#include "import/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace csvimport {

namespace {

const char CreateTableSql[] = "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)";
const char InsertSql[] = "INSERT INTO CODEVDT (id, CODE, NAME) VALUES (?, ?, ?)";

QString targetExistsMessage(const QString &path)
{
    return QStringLiteral("файл %1 уже существует; чтобы заменить его, добавьте --force").arg(shownPath(path));
}

QString folderMessage(const QString &path)
{
    return QStringLiteral("%1 — это папка, а не файл базы").arg(shownPath(path));
}

QString brokenLinkMessage(const QString &folder, const QString &target)
{
    return QStringLiteral("папка %1 — битая символическая ссылка: она ведёт на %2, а его нет; исправьте ссылку или "
                          "укажите для базы другую папку")
        .arg(shownPath(folder), shownPath(target));
}

bool sameFile(const QString &first, const QString &second)
{
    // Two paths name the same file when device and inode match, which also catches hard and
    // symbolic links. If either path cannot be stat'ed, as with a target not yet made, they are
    // taken as different.
    struct stat a = {};
    struct stat b = {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
        && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString writeFailure(const QString &target, int error)
{
    QString message = QStringLiteral("не удаётся записать базу %1: %2").arg(shownPath(target), systemErrorText(error));
    // The advice appended depends on errno: a file-size limit, a full disk or quota, or no write
    // permission. Other errors get only the system's text.
    switch (error) {
    case EFBIG:
        return message + QStringLiteral("; снимите ограничение и запустите загрузку снова");
    case ENOSPC:
    case EDQUOT:
        return message + QStringLiteral("; освободите место и запустите загрузку снова");
    case EACCES:
    case EPERM:
    case EROFS:
        return message + QStringLiteral("; укажите для базы папку, куда можно писать");
    default:
        return message;
    }
}

} // namespace

QString databaseNameProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("пустое имя файла базы");
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash, or whose last part is "." or "..", names a folder; any other
    // non-empty path is accepted here.
    if (!path.endsWith(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String(".."))
        return QString();
    // The suggestion appends the default database's file name to the given path; cleanPath removes
    // the doubled slash that "out/" would leave.
    const QString example =
        QDir::cleanPath(path + QLatin1Char('/') + QFileInfo(QLatin1String(DatabasePath)).fileName());
    return QStringLiteral("%1 — это имя папки, а не файла базы; укажите файл, например %2")
        .arg(shownPath(path), shownPath(example));
}

WriteResult checkTarget(const QString &path, bool replace, const QString &inputPath)
{
    // This is tested first, since writing the database over the input would destroy the data being
    // read.
    if (!inputPath.isEmpty() && sameFile(inputPath, path))
        return { WriteStatus::Failed,
                 QStringLiteral("файл базы %1 — это тот же файл, что и загружаемый %2: база записалась бы "
                                "поверх него; укажите для базы другой файл")
                     .arg(shownPath(path), shownPath(inputPath)) };
    const QFileInfo target(path);
    // exists follows links and is false for a link that points to nothing, so isSymLink makes a
    // dangling link at the target count as existing too.
    if (!replace && (target.exists() || target.isSymLink()))
        return { WriteStatus::TargetExists, targetExistsMessage(path) };
    if (target.isDir())
        return { WriteStatus::Failed, folderMessage(path) };
    return {};
}

DatabaseWriter::~DatabaseWriter()
{
    discard();
}

bool DatabaseWriter::begin(const QString &path, bool replace)
{
    m_target = path;
    m_replace = replace;
    // No input path is passed here, so only the existence and folder checks apply.
    m_result = checkTarget(path, replace);
    if (!m_result.ok())
        return false;

    const QString folder = QFileInfo(path).absolutePath();
    // Walks up from the target's folder to the first ancestor that exists, prepending each missing
    // folder so that the list runs outermost first, the order mkdir needs.
    for (QString dir = folder; !QFileInfo::exists(dir);) {
        // mkdir would only say that the name is taken.
        if (const QFileInfo link(dir); link.isSymLink()) {
            m_createdFolders.clear();
            return fail(WriteStatus::Failed, brokenLinkMessage(dir, link.symLinkTarget()));
        }
        m_createdFolders.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        // At the filesystem root the parent is the folder itself, so the walk ends there.
        if (parent == dir)
            break;
        dir = parent;
    }
    for (qsizetype i = 0; i < m_createdFolders.size(); ++i) {
        if (::mkdir(QFile::encodeName(m_createdFolders[i]).constData(), 0777) != 0) {
            const int error = errno;
            const QString dir = m_createdFolders[i];
            // Folders from i on were not created, so they leave the list, and discard removes only
            // the folders that were made.
            m_createdFolders.erase(m_createdFolders.begin() + i, m_createdFolders.end());
            return fail(WriteStatus::Failed,
                        QStringLiteral("не удаётся создать папку %1: %2").arg(shownPath(dir), systemErrorText(error)));
        }
    }

    // A nonzero result is a system error code, shown through systemErrorText.
    if (const int error = m_file.create(path, m_createdFolders))
        return fail(
            WriteStatus::Failed,
            QStringLiteral("не удаётся создать файл в папке %1: %2").arg(shownPath(folder), systemErrorText(error)));
    const int opened =
        sqlite3_open_v2(QFile::encodeName(m_file.path()).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK)
        return failOnEngine(opened);
    // No journal and no syncing: the file is nobody's database until it is renamed into place.
    // Neither setting is stored in the file, so it opens later as an ordinary rollback-journal one.
    for (const char *sql : { "PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "BEGIN", CreateTableSql }) {
        if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return failOnEngine(rc);
    }
    if (const int rc = sqlite3_prepare_v2(m_db, InsertSql, -1, &m_insert, nullptr); rc != SQLITE_OK)
        return failOnEngine(rc);
    return true;
}

bool DatabaseWriter::add(std::string_view code, std::string_view name)
{
    if (!m_insert)
        return false;
    // ids run 1, 2, 3 in the order entries are added.
    int rc = sqlite3_bind_int64(m_insert, 1, ++m_rows);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(m_insert, 2, code.data(), int(code.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(m_insert, 3, name.data(), int(name.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(m_insert);
        if (rc == SQLITE_DONE)
            rc = sqlite3_reset(m_insert);
    }
    // A failure discards the whole write and leaves no statement, so every later add returns
    // false.
    return rc == SQLITE_OK || failOnEngine(rc);
}

bool DatabaseWriter::commit()
{
    if (!m_insert)
        return false;
    // The statement is finalized before COMMIT and close, since an open statement keeps
    // sqlite3_close from succeeding.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return failOnEngine(rc);
    const int closed = sqlite3_close(m_db);
    m_db = nullptr;
    if (closed != SQLITE_OK)
        return fail(WriteStatus::Failed,
                    QStringLiteral("ошибка SQLite при записи базы %1: %2")
                        .arg(shownPath(m_target), QString::fromUtf8(sqlite3_errstr(closed))));
    // SQLite was left without syncing; the file is flushed once here, so that a crash cannot leave
    // a half-written file under the target's name.
    if (const int error = m_file.sync())
        return fail(WriteStatus::Failed, writeFailure(m_target, error));
    if (const int error = m_file.moveTo(QFileInfo(m_target).absoluteFilePath(), m_replace)) {
        if (error == EEXIST && !m_replace) // it appeared meanwhile
            return fail(WriteStatus::TargetExists, targetExistsMessage(m_target));
        if (error == EISDIR)
            return fail(WriteStatus::Failed, folderMessage(m_target));
        return fail(WriteStatus::Failed,
                    QStringLiteral("не удаётся поставить новую базу на место файла %1: %2")
                        .arg(shownPath(m_target), systemErrorText(error)));
    }
    m_createdFolders.clear(); // they hold the database now
    // result() now reports the write as done.
    m_result = {};
    return true;
}

void DatabaseWriter::discard()
{
    closeDatabase();
    m_file.remove();
    // Folders go innermost first, the reverse of their creation; rmdir leaves any folder that is
    // not empty.
    for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
    m_createdFolders.clear();
}

bool DatabaseWriter::fail(WriteStatus status, const QString &message)
{
    m_result = { status, message };
    discard();
    return false;
}

// The system's own reason where there is one: a full disk or a file-size limit says more than
// "disk I/O error" does.
bool DatabaseWriter::failOnEngine(int code)
{
    // This is read first, because fail calls discard, which closes the handle.
    int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
    // The low byte is the primary result code, so extended codes such as the specific I/O errors
    // fall into these cases.
    switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
        // The engine does not always keep the reason of a failed write; the file is about to be
        // removed, so a write of our own may fail again and tell it.
        if (systemError == 0)
            systemError = m_file.tryWrite();
        // A full disk that gives no recorded reason is reported as ENOSPC.
        if (systemError == 0 && (code & 0xFF) == SQLITE_FULL)
            systemError = ENOSPC;
        [[fallthrough]];
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        // Open and permission failures use the system's text only when it gave a reason; otherwise
        // the engine's message below is used.
        if (systemError != 0)
            return fail(WriteStatus::Failed, writeFailure(m_target, systemError));
        break;
    default:
        break;
    }
    // After a failed open there may be no handle, so the generic text for the code is used
    // instead.
    const QString engine = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    return fail(WriteStatus::Failed,
                QStringLiteral("ошибка SQLite при записи базы %1: %2").arg(shownPath(m_target), engine));
}

void DatabaseWriter::closeDatabase()
{
    // sqlite3_finalize and sqlite3_close accept null, so this does nothing when nothing is open,
    // and discard can run more than once.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
}

} // namespace csvimport
