/*
 * Helpers for test fixtures: SQLite files written through the C API, a Python writer, folder
 * snapshots, key-by-key typing, answering message boxes, and two scoped guards. A setup failure
 * ends the whole run with qFatal. Each guard saves the state in its constructor and restores it in
 * its destructor.
 */
#include "common/fixture.h"

#include "import/csvimport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fixture {

namespace {

// Int and LongLong are bound as 64-bit integers, byte arrays as their raw bytes, and anything else
// as the UTF-8 of its string form. SQLITE_TRANSIENT makes SQLite copy the bytes, because the local
// array is gone when the branch ends.
void bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

sqlite3 *openForWriting(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // The error text is read before sqlite3_close frees the handle, which SQLite can return
        // even when the open fails.
        const QByteArray message = sqlite3_errmsg(db);
        sqlite3_close(db);
        qFatal("cannot create fixture %s: %s", qPrintable(path), message.constData());
    }
    return db;
}

void check(sqlite3 *db, int rc, const char *what)
{
    // SQLITE_DONE and SQLITE_ROW also count as success, so the same check serves sqlite3_step.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("fixture %s failed: %s", what, sqlite3_errmsg(db));
}

} // namespace

QString runWriter(const QString &path, const QString &script)
{
    QProcess writer;
    // The script runs after a line importing os, sqlite3 and sys, and it gets the database path as
    // sys.argv[1]. A run longer than 60 seconds, a crash or a non-zero exit is fatal.
    writer.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"), QStringLiteral("import os, sqlite3, sys\n") + script, path });
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        qFatal("the writer failed: %s", writer.readAllStandardError().constData());
    return QString::fromUtf8(writer.readAllStandardOutput()).trimmed();
}

void execute(const QString &path, const QStringList &statements)
{
    sqlite3 *db = openForWriting(path);
    for (const QString &statement : statements)
        check(db, sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr), "statement");
    sqlite3_close(db);
}

void createClassifier(const QString &path, const QList<Entry> &entries, const QString &createStatement)
{
    sqlite3 *db = openForWriting(path);
    check(db, sqlite3_exec(db, createStatement.toUtf8().constData(), nullptr, nullptr, nullptr), "create");
    // All inserts run in one transaction, and the prepared statement is reset and reused for each
    // row.
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt *insert = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO CODEVDT (id, CODE, NAME) VALUES (?, ?, ?)", -1, &insert, nullptr),
          "prepare");
    for (const Entry &entry : entries) {
        bind(insert, 1, entry.id);
        bind(insert, 2, entry.code);
        bind(insert, 3, entry.name);
        check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
}

QString officialCsvPath()
{
    return QStringLiteral(TARLIS_CLASSIFIER_CSV);
}

void importOfficial(const QString &databasePath)
{
    const QString csv = officialCsvPath();
    const csvimport::ImportResult result = csvimport::importFile(csv, databasePath, true);
    if (result.exitCode != csvimport::ExitSuccess)
        qFatal("cannot import %s: %s", qPrintable(csv), qPrintable(result.message));
}

QString folderState(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Paths are taken relative to the folder and the lines are sorted at the end, so the text
        // depends neither on where the folder is nor on the order of the walk.
        QString line = QDir(folder).relativeFilePath(path);
        if (info.isFile()) {
            QFile file(path);
            QByteArray hash;
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash sha(QCryptographicHash::Sha256);
                sha.addData(&file);
                // Only the first 16 hex digits of the SHA-256 are kept. A file that cannot be
                // opened still gets its size but an empty checksum.
                hash = sha.result().toHex().left(16);
            }
            line += QStringLiteral(" %1 %2").arg(info.size()).arg(QString::fromLatin1(hash));
        } else if (info.isDir()) {
            line += QStringLiteral("/");
        }
        lines << line;
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const QString character(c);
        const int upper = c.toUpper().unicode();
        // Printable ASCII is sent with its upper-case character as the key code, which is how Qt
        // numbers those keys: 'a' gives Qt::Key_A with the text "a". Any other character, Cyrillic
        // included, goes as Qt::Key_unknown carrying the character as text.
        const auto key = Qt::Key((upper >= 0x20 && upper < 0x7f) ? upper : int(Qt::Key_unknown));
        QTest::sendKeyEvent(QTest::Press, widget, key, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, character, Qt::NoModifier);
    }
}

QList<MessageBoxSeen> answerMessageBoxes(const std::function<void()> &action)
{
    QList<MessageBoxSeen> seen;
    QTimer watcher;
    watcher.setInterval(10);
    // The timer polls every 10 ms, so it runs inside the nested loop of a box opened with exec().
    // Closing the box lets the action continue; a box with no default button is closed with
    // done(0).
    QObject::connect(&watcher, &QTimer::timeout, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        MessageBoxSeen record;
        record.title = box->windowTitle();
        record.text = box->text();
        record.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            record.buttons << button->text();
        seen << record;
        QPointer<QMessageBox> guard(box);
        if (QAbstractButton *button = box->defaultButton())
            button->click();
        else
            box->done(0);
    });
    watcher.start();
    action();
    // A box may have been opened from a queued event after the action returned.
    QTest::qWait(20);
    return seen;
}

namespace {

constexpr unsigned FileAccessOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setEffective(unsigned effective)
{
    // Only the first of the two data words is changed; it holds capabilities 0 to 31, where both
    // file access ones sit. The permitted and inheritable sets are written back as they were read.
    __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective = effective;
    return ::syscall(SYS_capset, &header, data) == 0;
}

unsigned effectiveNow()
{
    __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] = {};
    // A failed capget reads as an empty set, so the constructor then drops nothing.
    return ::syscall(SYS_capget, &header, data) == 0 ? data[0].effective : 0;
}

} // namespace

WithoutFileAccessOverride::WithoutFileAccessOverride()
    : m_effective(effectiveNow())
{
    // The capabilities are dropped, and later restored, only when one of the two is present. A
    // failure to drop them is fatal.
    if ((m_effective & FileAccessOverride) != 0 && !setEffective(m_effective & ~FileAccessOverride))
        qFatal("the thread's capabilities could not be changed");
}

WithoutFileAccessOverride::~WithoutFileAccessOverride()
{
    if ((m_effective & FileAccessOverride) != 0)
        setEffective(m_effective);
}

// SIGXFSZ is ignored before the limit is lowered, so a write past the limit returns EFBIG instead
// of killing the process.
FileSizeLimit::FileSizeLimit(rlim_t bytes)
    : m_signalBefore(std::signal(SIGXFSZ, SIG_IGN))
{
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    rlimit limit = m_before;
    // Only the soft limit changes; the hard limit stays as it was read.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signalBefore);
}

} // namespace fixture
