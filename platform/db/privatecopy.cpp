#include "db/privatecopy.h"

#include "db/zerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace {

// How often a copy is tried again while another program keeps writing to the files.
constexpr int CopyAttempts = 5;
constexpr int CopyRetryPauseMs = 100;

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

// Copies one file; an absent source is no error, as long as it is absent before and after.
bool copyFile(const QString &from, const QString &to, QString &failure)
{
    if (!QFileInfo::exists(from))
        return true;
    QFile source(from);
    if (!source.copy(to)) {
        failure = source.errorString();
        return false;
    }
    return true;
}

} // namespace

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat info {};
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

PrivateCopy::PrivateCopy(const QString &original, const QString &failureContext)
    : m_original(original)
    , m_folder(std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tarlis-XXXXXX"))))
{
    const QString why = tr("Справочник не пишет в папку базы данных, а эту базу (в режиме WAL или после "
                           "прерванной записи) можно прочитать только с записью рядом с ней, поэтому он "
                           "читает её копию во временной папке %1.")
                            .arg(QDir::toNativeSeparators(QDir::tempPath()));
    if (!m_folder->isValid())
        throw EZDatabaseError(failureContext + QLatin1Char(' ') + why,
                              tr("Временную папку создать не удалось: %1").arg(m_folder->errorString()));
    m_copy = m_folder->filePath(QFileInfo(original).fileName());
    QString failure;
    for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(CopyRetryPauseMs);
        const FileStamp database = stampOf(original);
        const FileStamp log = stampOf(logPath(original));
        const FileStamp journal = stampOf(journalPath(original));
        for (const QString &made : { m_copy, logPath(m_copy), journalPath(m_copy) })
            QFile::remove(made);
        if (!copyFile(original, m_copy, failure) || !copyFile(logPath(original), logPath(m_copy), failure)
            || !copyFile(journalPath(original), journalPath(m_copy), failure)) {
            throw EZDatabaseError(failureContext + QLatin1Char(' ') + why,
                                  tr("Копию сделать не удалось: %1").arg(failure));
        }
        if (stampOf(original) == database && stampOf(logPath(original)) == log
            && stampOf(journalPath(original)) == journal) {
            m_database = database;
            m_log = log;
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
