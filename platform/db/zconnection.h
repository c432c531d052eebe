#pragma once

#include "db/privatecopy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

struct sqlite3;

// What a long piece of engine work is shown with, so that the window keeps answering: told every
// few tens of milliseconds while the work runs, and when it ends. The program installs one for the
// whole run.
class LongWorkObserver
{
public:
    virtual ~LongWorkObserver() = default;
    // Lets events through, shows the work once it has run a while, and returns whether to stop
    // it: the user asked to, where it can be stopped, or a window is to close.
    virtual bool progress(const QString &what, bool cancellable, qint64 elapsedMs) = 0;
    virtual void finished() = 0;

    // Work shorter than this is never shown.
    static constexpr qint64 ShowAfterMs = 500;
};

// A read-only connection to one SQLite database file. Nothing is ever created or changed in the
// file's folder: where the engine could read the committed data only by writing beside the file
// (a write-ahead log, or the journal of an interrupted write), the connection reads a private copy
// made outside it.
//
// No read transaction stays open while the program waits for the user: a query reads its whole
// result at once, and a table's reading in the background lets go of the file after each slice
// (rows read ahead of it on demand are let go of with its next slice, moments later). A table
// without row ids is the exception: it cannot be taken up again where it stopped, so its
// statement stays open until every row is read.
class TZConnection : public QObject
{
    Q_OBJECT

public:
    // What another program has done to the database since the connection opened it.
    enum class DiskChange { None, Changed, Replaced, Lost };

    explicit TZConnection(QObject *parent = nullptr);
    ~TZConnection() override;

    // One of the connection's published settings; the engine is always SQLite here, and nothing on
    // this platform reads it.
    [[nodiscard]] QString protocol() const { return m_protocol; }
    void setProtocol(const QString &protocol) { m_protocol = protocol; }

    // The database file, relative to the current directory or absolute, used as written.
    [[nodiscard]] QString database() const { return m_database; }
    void setDatabase(const QString &database) { m_database = database; }

    // Where the engine library would be loaded from: one of the connection's published settings.
    // The engine is linked into the program, so nothing on this platform reads it.
    [[nodiscard]] QString libraryLocation() const { return m_libraryLocation; }
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }

    // What the user is told to do when the database file does not exist, after the engine's words.
    void setMissingFileAdvice(const QString &advice) { m_missingFileAdvice = advice; }

    void Connect();
    // Reading the file again, as after another program changed or replaced it, goes in two
    // steps, so that nothing shown is let go of before the new state has been opened and tried.
    // First the file is opened anew in a connection of its own, with this one's settings, beside
    // this one (throws when it cannot be opened, leaving this one as it was); the datasets can be
    // tried on it. Then this connection takes it over: it tells its datasets to close, lets go of
    // its own state and reads the new one from then on; the other is left unconnected.
    [[nodiscard]] std::unique_ptr<TZConnection> openBeside() const;
    void takeOver(TZConnection &beside);
    // Tells the datasets to close, then closes the file. Does nothing when not connected.
    void Disconnect();
    [[nodiscard]] bool Connected() const { return m_handle != nullptr; }
    // Whether the file is read from a private copy.
    [[nodiscard]] bool readsCopy() const { return m_copy != nullptr; }

    // The engine's handle while connected; throws when not connected.
    [[nodiscard]] sqlite3 *handle() const;

    // The file as the user should read it in a message: the path as given and, when that is
    // relative, where it points to.
    [[nodiscard]] QString fileLabel() const;
    // The engine's message for the last failed call on this connection.
    [[nodiscard]] QString lastEngineMessage() const;

    // Looks, cheaply and without waiting for any lock, whether another program has changed the
    // database since the last look: a change is told at the first look that finds it, and again
    // only once the files have changed once more, so that a look which finds the file quiet tells
    // that a burst of changes is over. Lost, at every look while it lasts: the file is gone, or
    // what now stands at its path cannot be read (lostFileMessage() says why).
    [[nodiscard]] DiskChange diskChange();
    // Whether the connection reads a private copy and the file has changed since the copy was
    // made: the copy no longer holds what the file holds. Cheap enough to ask between slices.
    [[nodiscard]] bool copiedFileChanged() const;
    // The engine's count of commits by other connections, to tell whether the file changed
    // between two pieces of work; -1 when the engine cannot say now.
    [[nodiscard]] qint64 dataVersion() const;
    [[nodiscard]] QString lostFileMessage() const { return m_lostMessage; }
    // Throws the error that says the file was deleted or replaced since it was opened.
    [[noreturn]] void throwFileLost() const;

    // One piece of engine work on this connection, from its first call into the engine to its
    // last. While it runs long, the installed observer keeps the window answering. Nothing that
    // comes in through the events it lets through may start work: it waits for the end of this
    // one through EngineActivity::whenIdle().
    class Work
    {
    public:
        // When the work starts letting events through: at once, or only once it has run long
        // enough to be shown (work done while a window paints must not paint it again).
        enum class Events { AtOnce, OnceShown };

        Work(TZConnection &connection, const QString &what, bool cancellable = false, Events events = Events::AtOnce);
        ~Work();
        Work(const Work &) = delete;
        Work &operator=(const Work &) = delete;

    private:
        TZConnection &m_connection;
        bool m_outermost;
    };
    // One read of the file, held from the first statement after it until it ends, so that every
    // statement meanwhile reads the same state of the file; it holds the file's read lock all the
    // while, so it is only ever held around work that runs without a pause. The handle may pass to
    // another connection meanwhile (takeOver()). Should the engine refuse it, statements read as
    // they would without it.
    class ReadHold
    {
    public:
        explicit ReadHold(TZConnection &connection);
        ~ReadHold();
        ReadHold(const ReadHold &) = delete;
        ReadHold &operator=(const ReadHold &) = delete;

    private:
        sqlite3 *m_handle;
    };
    // Lets events through now, as the engine's reports do every few tens of milliseconds, between
    // two long steps of a piece of work that run outside the engine. A stop asked for meanwhile
    // is noted (workCancelled()).
    void letEventsThrough();
    // Whether the user stopped the current piece of work; the engine then reports an interrupt.
    [[nodiscard]] bool workCancelled() const { return m_cancelled; }

signals:
    void connectedChanged(bool connected);
    // Sent before the file is closed; every dataset on the connection closes on it.
    void aboutToDisconnect();

private:
    // What a look at the disk found, and the files as they were when it looked.
    struct Look
    {
        DiskChange change = DiskChange::None;
        // Whether what it found stays so until the file is read again (a copy that no longer
        // holds what the file holds, a file replaced), rather than being seen once (a commit the
        // engine counted).
        bool lasting = false;
        FileStamp database;
        FileStamp log;
        FileStamp journal;

        [[nodiscard]] bool sameAs(const Look &other) const;
    };

    // A handle on the file, with the private copy it reads where it needs one.
    struct Opened
    {
        sqlite3 *handle = nullptr;
        std::unique_ptr<PrivateCopy> copy;
    };

    static int onProgress(void *connection);
    // Shows long work as going on, once it has run long enough; returns whether to stop it.
    bool reportWork(bool now = false);
    [[nodiscard]] std::unique_ptr<PrivateCopy> makeCopy(const QString &failureContext);
    // The file in place when `copy` is empty, else the private copy at that path, through `vfs`.
    [[nodiscard]] sqlite3 *open(const QString &copy, const QString &context, const QString &advice = QString(),
                                const char *vfs = nullptr);
    // The one way the file is opened, at the start and again after a change: nothing of the
    // connection is touched, so that a failure leaves the open state as it was.
    [[nodiscard]] Opened openFile();
    void adopt(Opened opened);
    void closeHandle();
    [[nodiscard]] bool readableAt(const QString &path, QString &engineMessage) const;
    // How the file differs from the state read, whatever an earlier look told.
    [[nodiscard]] Look lookAtDisk();
    // PRAGMA data_version on the open handle; -1, and the engine's error in `failure`, when it
    // cannot be read now.
    [[nodiscard]] qint64 readDataVersion(int *failure = nullptr) const;

    QString m_protocol = QStringLiteral("sqlite-3");
    QString m_database;
    QString m_libraryLocation;
    QString m_missingFileAdvice;
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<PrivateCopy> m_copy;
    // While a connection opened beside another makes its copy: the other's, which may lend it
    // its main file.
    const PrivateCopy *m_lendingCopy = nullptr;
    qint64 m_dataVersion = -1;
    Look m_lastLook;
    QString m_lostMessage;

    int m_workDepth = 0;
    QString m_workWhat;
    bool m_workCancellable = false;
    Work::Events m_workEvents = Work::Events::AtOnce;
    bool m_cancelled = false;
    bool m_observed = false;
    qint64 m_lastReport = 0;
    QElapsedTimer m_workTimer;
};

// The URI the engine is given for a file it reads in place: read-only, never created.
[[nodiscard]] QString readOnlyDatabaseUri(const QString &path);
