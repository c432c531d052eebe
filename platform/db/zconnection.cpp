#include "db/zconnection.h"

#include "db/tdataset.h"
#include "db/zerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace {

// A writer holding the file locked makes the engine wait this long before it reports the lock,
// short enough that the window never seems to hang.
constexpr int BusyTimeoutMs = 500;

bool isWalWithoutLog(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The engine opens the log whenever the read version (byte 19) is 2, whatever the write
    // version says, and reads a file shorter than its 100-byte header as if padded with zeros.
    const QByteArray header = file.read(20);
    static const QByteArray magic("SQLite format 3\0", 16);
    return header.size() == 20 && header.startsWith(magic) && header.at(19) == 2
        && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

} // namespace

QString readOnlyDatabaseUri(const QString &path)
{
    QString encoded;
    encoded.reserve(path.size());
    for (const QChar c : path) {
        if (c == QLatin1Char('%') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            encoded += c;
    }
    QString uri = path.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") + encoded
                                                    : QStringLiteral("file:") + encoded;
    uri += QStringLiteral("?mode=ro");
    if (isWalWithoutLog(path))
        uri += QStringLiteral("&immutable=1");
    return uri;
}

TZConnection::TZConnection(QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("tarlis-%1").arg(quintptr(this), 0, 16))
{
}

TZConnection::~TZConnection()
{
    Disconnect();
    for (TDataSet *dataSet : std::as_const(m_dataSets))
        dataSet->m_connection = nullptr;
}

void TZConnection::setDatabase(const QString &database)
{
    m_database = database;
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
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString();
}

sqlite3 *TZConnection::handle() const
{
    if (!m_handle)
        throw EZDatabaseError(tr("Нет соединения с базой данных %1.").arg(fileLabel()), QString());
    return m_handle;
}

void TZConnection::checkFileUnchanged() const
{
    int moved = 0;
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved)
        return;
    // The engine's word on the file as it now stands at the path, if it has one.
    QString message;
    sqlite3 *probe = nullptr;
    const QByteArray uri = readOnlyDatabaseUri(m_database).toUtf8();
    if (sqlite3_open_v2(uri.constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK
        || sqlite3_exec(probe, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        message = QString::fromUtf8(sqlite3_errmsg(probe));
    sqlite3_close(probe);
    throw EZDatabaseError(tr("Файл базы данных %1 удалён или заменён другим после того, как справочник его открыл. "
                             "Закройте справочник и откройте его снова.")
                              .arg(fileLabel()),
                          message);
}

void TZConnection::Connect()
{
    if (Connected())
        return;
    QString context = tr("Не удалось открыть базу данных %1.").arg(fileLabel());
    if (QFileInfo(m_database).isDir())
        context += tr(" Это папка, а не файл.");
    if (m_database.isEmpty())
        throw EZDatabaseError(tr("Не указан файл базы данных."), QString());

    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        if (!db.isValid()) {
            failure = db.lastError().text();
        } else {
            db.setDatabaseName(readOnlyDatabaseUri(m_database));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(BusyTimeoutMs));
            if (!db.open()) {
                failure = db.lastError().databaseText();
                if (failure.isEmpty())
                    failure = db.lastError().text();
            } else {
                const QVariant handle = db.driver()->handle();
                if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                    m_handle = *static_cast<sqlite3 *const *>(handle.constData());
                if (!m_handle) {
                    db.close();
                    failure = tr("Драйвер SQLite не отдал дескриптор соединения.");
                }
            }
        }
    }
    if (!m_handle) {
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EZDatabaseError(context, failure);
    }

    // The engine opens files lazily; reading the schema now tells at once whether this is a
    // database at all, so the message names the file and not some later step.
    const int rc = sqlite3_exec(m_handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = lastEngineMessage();
        closeDatabase();
        throw EZDatabaseError(context, message);
    }
    emit connectedChanged(true);
}

void TZConnection::Disconnect()
{
    if (!Connected())
        return;
    const QList<TDataSet *> dataSets = m_dataSets;
    for (TDataSet *dataSet : dataSets)
        dataSet->closeCursor();
    for (TDataSet *dataSet : dataSets)
        dataSet->Close();
    closeDatabase();
    emit connectedChanged(false);
}

void TZConnection::closeDatabase()
{
    m_handle = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TZConnection::attach(TDataSet *dataSet)
{
    if (!m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TZConnection::detach(TDataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}
