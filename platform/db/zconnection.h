#pragma once

#include <QList>
#include <QObject>
#include <QString>

struct sqlite3;
class TDataSet;

// A read-only connection to one SQLite database file. The file is opened as it is: never
// created, never written, and no journal or shared-memory file is made beside it.
class TZConnection : public QObject
{
    Q_OBJECT

public:
    explicit TZConnection(QObject *parent = nullptr);
    ~TZConnection() override;

    [[nodiscard]] QString protocol() const { return m_protocol; }
    void setProtocol(const QString &protocol) { m_protocol = protocol; }

    // The database file, relative to the current directory or absolute, used as written.
    [[nodiscard]] QString database() const { return m_database; }
    void setDatabase(const QString &database);

    // Where the engine library would be loaded from. The engine is linked into the program, so
    // the location is kept for the record and has no effect.
    [[nodiscard]] QString libraryLocation() const { return m_libraryLocation; }
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }

    void Connect();
    // Closes every dataset on the connection, then the file. Does nothing when not connected.
    void Disconnect();
    [[nodiscard]] bool Connected() const { return m_handle != nullptr; }

    // The engine's handle while connected; throws when not connected.
    [[nodiscard]] sqlite3 *handle() const;

    // The file as the user should read it in a message: the path as given and, when that is
    // relative, where it points to.
    [[nodiscard]] QString fileLabel() const;
    // The engine's message for the last failed call on this connection.
    [[nodiscard]] QString lastEngineMessage() const;

    // Fails when the file has been deleted, or replaced by another, since the connection opened
    // it: the connection would otherwise go on reading the old file without a word.
    void checkFileUnchanged() const;

signals:
    void connectedChanged(bool connected);

private:
    friend class TDataSet;
    void attach(TDataSet *dataSet);
    void detach(TDataSet *dataSet);
    void closeDatabase();

    QString m_protocol = QStringLiteral("sqlite-3");
    QString m_database;
    QString m_libraryLocation;
    QString m_connectionName;
    sqlite3 *m_handle = nullptr;
    QList<TDataSet *> m_dataSets;
};

// The URI the engine is given for a path: read-only, and immutable when the file is in WAL mode
// with no log beside it, because the engine would otherwise create the log and its index even
// for a reader.
[[nodiscard]] QString readOnlyDatabaseUri(const QString &path);
