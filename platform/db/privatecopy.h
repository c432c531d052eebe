#pragma once

#include <QString>

#include <functional>
#include <memory>

// What tells one state of a file on disk from another: the file itself (device and inode) and
// when and how much it was last written.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size
            && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
    }
    friend bool operator!=(const FileStamp &a, const FileStamp &b) { return !(a == b); }
};

[[nodiscard]] FileStamp stampOf(const QString &path);

// Whether the engine reads the file through a write-ahead log: it does whenever the header's read
// version is 2, and a reader of such a file writes the log's index beside it.
[[nodiscard]] bool usesWriteAheadLog(const QString &path);

// The folder private copies of `original` go into: $TMPDIR when that names a folder the program
// may write in, else /tmp, else /var/tmp; never the current folder, and never the folder the
// original is in or one below it, whatever links lead there. Empty when every candidate is.
[[nodiscard]] QString privateCopyRoot(const QString &original);

// Why a file could not be written, in Russian, from the system's error number, with what to do.
[[nodiscard]] QString writeFailure(int error, const QString &folder);

// A database file copied, with its write-ahead log or rollback journal, into a folder of the
// program's own outside the folder it is in, for the cases where the engine could read the
// committed data only by writing beside the file. The copy is taken while no other program
// writes: it is made again while the files change under it. The folder goes with the object.
// While it exists its folder holds a lock (flock) that the process keeps: a folder of this naming
// whose lock nobody holds was left by a program that ended without cleaning up.
//
// A database in WAL mode is copied in two parts: its main file into a folder of its own, and its
// log beside the copy's name. A copy of a later state made while the original's main file is
// unchanged (another program only appended to the log) shares the earlier copy's main file and
// copies only the log; it is read through sharedmainvfs (see vfs()). The main file is copied
// again once another program has checkpointed the log into it.
class PrivateCopy
{
public:
    // Removes the copies of `original` that programs which have ended left behind (killed,
    // crashed), in the folder its copies go into; copies that running programs hold are kept.
    // Returns how many were removed.
    static int removeAbandoned(const QString &original);

    // Asked after each piece of the copy; true stops it (apperror::Cancelled is thrown).
    using StopCheck = std::function<bool()>;

    // Throws EZDatabaseError (context as given) when no consistent copy can be made. `previous`,
    // a copy of an earlier state of the same file, lends its main file where it still can.
    PrivateCopy(const QString &original, const QString &failureContext, StopCheck stopCheck = {},
                const PrivateCopy *previous = nullptr);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // What the engine opens, through the VFS vfs() names (null: the engine's own).
    [[nodiscard]] QString path() const { return m_copy; }
    [[nodiscard]] const char *vfs() const;
    // Whether the main file was lent by an earlier copy.
    [[nodiscard]] bool sharesMainFileOf(const PrivateCopy &other) const;
    // Whether another program has written to the original or its log since the copy was taken.
    [[nodiscard]] bool originalChanged() const;
    // Whether another file now stands at the original's path, or none.
    [[nodiscard]] bool originalReplaced() const;

private:
    class Folder;
    struct SharedMain;

    void make(const QString &failureContext, const PrivateCopy *previous);
    bool copyFile(const QString &from, const QString &to, QString &failure) const;
    // Waits before the copy is taken again, asking meanwhile whether to stop, so that the window
    // keeps answering.
    void pause() const;

    QString m_original;
    StopCheck m_stopCheck;
    std::unique_ptr<Folder> m_folder;
    std::shared_ptr<const SharedMain> m_sharedMain;
    QString m_copy;
    FileStamp m_database;
    FileStamp m_log;
};
