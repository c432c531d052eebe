#include "db/sharedmainvfs.h"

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

sqlite3_vfs *underlying()
{
    static sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// The main file as a copy reads it: the shared file, opened read-only through the engine's own
// VFS, with the log's index in this file's memory.
struct MainFile
{
    sqlite3_file base;
    std::vector<void *> *regions;
    sqlite3_file *inner;
    // The shared file's name, followed by two more NULs (the engine looks for URI parameters
    // after a file's name): the engine's file keeps the pointer until it is closed, so each open
    // file owns its own.
    char *innerName;
};

sqlite3_file *inner(sqlite3_file *file)
{
    return reinterpret_cast<MainFile *>(file)->inner;
}

int mainClose(sqlite3_file *file)
{
    auto *main = reinterpret_cast<MainFile *>(file);
    const int rc = main->inner->pMethods ? main->inner->pMethods->xClose(main->inner) : SQLITE_OK;
    if (main->regions) {
        for (void *region : *main->regions)
            std::free(region);
        delete main->regions;
        main->regions = nullptr;
    }
    std::free(main->innerName);
    main->innerName = nullptr;
    return rc;
}

int mainRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return inner(file)->pMethods->xRead(inner(file), buffer, amount, offset);
}

// Other copies read the same file: nothing may ever be written to it.
int mainWrite(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int mainTruncate(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int mainSync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int mainFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return inner(file)->pMethods->xFileSize(inner(file), size);
}

int mainLock(sqlite3_file *file, int level)
{
    return inner(file)->pMethods->xLock(inner(file), level);
}

int mainUnlock(sqlite3_file *file, int level)
{
    return inner(file)->pMethods->xUnlock(inner(file), level);
}

int mainCheckReservedLock(sqlite3_file *file, int *reserved)
{
    return inner(file)->pMethods->xCheckReservedLock(inner(file), reserved);
}

int mainFileControl(sqlite3_file *file, int operation, void *argument)
{
    return inner(file)->pMethods->xFileControl(inner(file), operation, argument);
}

int mainSectorSize(sqlite3_file *file)
{
    return inner(file)->pMethods->xSectorSize(inner(file));
}

int mainDeviceCharacteristics(sqlite3_file *file)
{
    return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}

// The log's index, for this one connection: plain memory, no locks to share.
int mainShmMap(sqlite3_file *file, int region, int regionSize, int extend, void volatile **mapped)
{
    auto *main = reinterpret_cast<MainFile *>(file);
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
}

int mainShmLock(sqlite3_file *, int, int, int)
{
    return SQLITE_OK;
}

void mainShmBarrier(sqlite3_file *)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int mainShmUnmap(sqlite3_file *file, int)
{
    auto *main = reinterpret_cast<MainFile *>(file);
    if (main->regions) {
        for (void *region : *main->regions)
            std::free(region);
        main->regions->clear();
    }
    return SQLITE_OK;
}

int mainFetch(sqlite3_file *, sqlite3_int64, int, void **pointer)
{
    *pointer = nullptr;
    return SQLITE_OK;
}

int mainUnfetch(sqlite3_file *, sqlite3_int64, void *)
{
    return SQLITE_OK;
}

const sqlite3_io_methods MainMethods = {
    3,
    mainClose,
    mainRead,
    mainWrite,
    mainTruncate,
    mainSync,
    mainFileSize,
    mainLock,
    mainUnlock,
    mainCheckReservedLock,
    mainFileControl,
    mainSectorSize,
    mainDeviceCharacteristics,
    mainShmMap,
    mainShmLock,
    mainShmBarrier,
    mainShmUnmap,
    mainFetch,
    mainUnfetch,
};

std::size_t innerOffset()
{
    constexpr std::size_t align = alignof(std::max_align_t);
    return (sizeof(MainFile) + align - 1) / align * align;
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
        return underlying()->xOpen(underlying(), name, file, flags, outFlags);
    }
    auto *main = reinterpret_cast<MainFile *>(file);
    std::memset(main, 0, sizeof(MainFile));
    main->inner = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + innerOffset());
    std::memset(main->inner, 0, std::size_t(underlying()->szOsFile));
    main->innerName = static_cast<char *>(std::calloc(std::size_t(mainFile.size()) + 3, 1));
    if (!main->innerName)
        return SQLITE_NOMEM;
    std::memcpy(main->innerName, mainFile.constData(), std::size_t(mainFile.size()));
    const int innerFlags =
        (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI)) | SQLITE_OPEN_READONLY;
    const int rc = underlying()->xOpen(underlying(), main->innerName, main->inner, innerFlags, nullptr);
    if (rc != SQLITE_OK) {
        main->inner->pMethods = nullptr;
        std::free(main->innerName);
        main->innerName = nullptr;
        return rc;
    }
    main->base.pMethods = &MainMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return underlying()->xDelete(underlying(), name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return underlying()->xAccess(underlying(), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return underlying()->xFullPathname(underlying(), name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return underlying()->xDlOpen(underlying(), name);
}

void vfsDlError(sqlite3_vfs *, int size, char *message)
{
    underlying()->xDlError(underlying(), size, message);
}

void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return underlying()->xDlSym(underlying(), handle, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *handle)
{
    underlying()->xDlClose(underlying(), handle);
}

int vfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return underlying()->xRandomness(underlying(), size, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return underlying()->xSleep(underlying(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *now)
{
    return underlying()->xCurrentTime(underlying(), now);
}

int vfsGetLastError(sqlite3_vfs *, int size, char *message)
{
    return underlying()->xGetLastError(underlying(), size, message);
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return underlying()->xCurrentTimeInt64(underlying(), now);
}

} // namespace

namespace sharedmainvfs {

const char *name()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs = {};
        vfs.iVersion = 2;
        vfs.szOsFile = int(innerOffset()) + underlying()->szOsFile;
        vfs.mxPathname = underlying()->mxPathname;
        vfs.zName = VfsName;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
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
