#include "db/sharedmainvfs.h"

#include "db/vfsforward.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char VfsName[] = "tarlis-shared-main";

QMutex &mapLock()
{
    static QMutex lock;
    return lock;
}

// Copy name (its folder canonical, as the engine names files) -> the main file it reads.
QHash<QString, QByteArray> &mainFiles()
{
    static QHash<QString, QByteArray> files;
    return files;
}

QString key(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// The main file as a copy reads it: the shared file, opened read-only through the engine's own
// VFS, with the log's index in this file's memory.
struct MainFile
{
    vfsforward::File file;
    std::vector<void *> *regions;
    // The shared file's name, followed by two more NULs (the engine looks for URI parameters
    // after a file's name): the engine's file keeps the pointer until it is closed, so each open
    // file owns its own.
    char *innerName;
};

MainFile *mainOf(sqlite3_file *file)
{
    return reinterpret_cast<MainFile *>(file);
}

void freeRegions(MainFile *main)
{
    if (!main->regions)
        return;
    for (void *region : *main->regions)
        std::free(region);
    main->regions->clear();
}

const sqlite3_io_methods &mainMethods()
{
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods shared = vfsforward::passingMethods();
        shared.xClose = [](sqlite3_file *file) {
            MainFile *main = mainOf(file);
            sqlite3_file *inner = main->file.inner;
            const int rc = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
            freeRegions(main);
            delete main->regions;
            main->regions = nullptr;
            std::free(main->innerName);
            main->innerName = nullptr;
            return rc;
        };
        // Other copies read the same file: nothing may ever be written to it.
        shared.xWrite = [](sqlite3_file *, const void *, int, sqlite3_int64) { return SQLITE_READONLY; };
        shared.xTruncate = [](sqlite3_file *, sqlite3_int64) { return SQLITE_READONLY; };
        shared.xSync = [](sqlite3_file *, int) { return SQLITE_OK; };
        // The log's index, for this one connection: plain memory, no locks to share.
        shared.xShmMap = [](sqlite3_file *file, int region, int regionSize, int extend, void volatile **mapped) {
            MainFile *main = mainOf(file);
            if (!main->regions)
                main->regions = new std::vector<void *>;
            std::vector<void *> &regions = *main->regions;
            if (std::size_t(region) >= regions.size()) {
                if (!extend) {
                    *mapped = nullptr;
                    return SQLITE_OK;
                }
                while (regions.size() <= std::size_t(region)) {
                    void *memory = std::calloc(1, std::size_t(regionSize));
                    if (!memory)
                        return SQLITE_NOMEM;
                    regions.push_back(memory);
                }
            }
            *mapped = regions[std::size_t(region)];
            return SQLITE_OK;
        };
        shared.xShmLock = [](sqlite3_file *, int, int, int) { return SQLITE_OK; };
        shared.xShmBarrier = [](sqlite3_file *) { std::atomic_thread_fence(std::memory_order_seq_cst); };
        shared.xShmUnmap = [](sqlite3_file *file, int) {
            freeRegions(mainOf(file));
            return SQLITE_OK;
        };
        shared.xFetch = [](sqlite3_file *, sqlite3_int64, int, void **pointer) {
            *pointer = nullptr;
            return SQLITE_OK;
        };
        shared.xUnfetch = [](sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; };
        return shared;
    }();
    return methods;
}

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    QByteArray mainFile;
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        const QMutexLocker locker(&mapLock());
        mainFile = mainFiles().value(key(QString::fromUtf8(name)));
    }
    if (mainFile.isEmpty()) {
        // The log and anything else: the engine's own VFS, in place.
        return vfsforward::engine()->xOpen(vfsforward::engine(), name, file, flags, outFlags);
    }
    vfsforward::prepare(file, sizeof(MainFile));
    MainFile *main = mainOf(file);
    main->innerName = static_cast<char *>(std::calloc(std::size_t(mainFile.size()) + 3, 1));
    if (!main->innerName)
        return SQLITE_NOMEM;
    std::memcpy(main->innerName, mainFile.constData(), std::size_t(mainFile.size()));
    const int innerFlags =
        (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI)) | SQLITE_OPEN_READONLY;
    const int rc =
        vfsforward::engine()->xOpen(vfsforward::engine(), main->innerName, main->file.inner, innerFlags, nullptr);
    if (rc != SQLITE_OK) {
        std::free(main->innerName);
        main->innerName = nullptr;
        return rc;
    }
    main->file.base.pMethods = &mainMethods();
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

} // namespace

namespace sharedmainvfs {

const char *name()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs = vfsforward::passingVfs(VfsName, sizeof(MainFile));
        vfs.xOpen = vfsOpen;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? VfsName : nullptr;
}

void share(const QString &copyName, const QString &mainFile)
{
    const QMutexLocker locker(&mapLock());
    mainFiles().insert(key(copyName), QFile::encodeName(mainFile));
}

void unshare(const QString &copyName)
{
    const QMutexLocker locker(&mapLock());
    mainFiles().remove(key(copyName));
}

} // namespace sharedmainvfs
