#include "db/readonlyvfs.h"

#include "db/vfsforward.h"

#include <cstring>

#include <sys/stat.h>

namespace {

const char VfsName[] = "tarlis-read-only";

bool endsWith(const char *name, const char *suffix)
{
    const std::size_t length = std::strlen(name);
    const std::size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

// Only a regular file is opened: a FIFO would hold the program in open() for as long as nobody
// writes to it, and a device or a socket is no database.
bool isRegularFile(const char *name)
{
    struct stat info = {};
    return ::stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

int keepOwner(int, uid_t, gid_t)
{
    return 0;
}

const sqlite3_io_methods &readOnlyMethods()
{
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods refusing = vfsforward::passingMethods();
        refusing.xWrite = [](sqlite3_file *, const void *, int, sqlite3_int64) { return SQLITE_READONLY; };
        refusing.xTruncate = [](sqlite3_file *, sqlite3_int64) { return SQLITE_READONLY; };
        refusing.xSync = [](sqlite3_file *, int) { return SQLITE_OK; };
        refusing.xFileControl = [](sqlite3_file *file, int operation, void *argument) {
            // The one control that makes the engine's file grow the file on disk.
            if (operation == SQLITE_FCNTL_SIZE_HINT)
                return SQLITE_READONLY;
            sqlite3_file *inner = vfsforward::innerOf(file);
            return inner->pMethods->xFileControl(inner, operation, argument);
        };
        // A log's index is what a WAL database needs, and it lives beside the file.
        refusing.xShmMap = [](sqlite3_file *, int, int, int, void volatile **mapped) {
            *mapped = nullptr;
            return SQLITE_CANTOPEN;
        };
        refusing.xShmLock = [](sqlite3_file *, int, int, int) { return SQLITE_OK; };
        refusing.xShmBarrier = [](sqlite3_file *) {};
        refusing.xShmUnmap = [](sqlite3_file *, int) { return SQLITE_OK; };
        return refusing;
    }();
    return methods;
}

int openReadOnly(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    vfsforward::prepare(file, sizeof(vfsforward::File));
    constexpr int Writing = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE
        | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_WAL;
    if (!name || (flags & Writing) || ((flags & SQLITE_OPEN_MAIN_DB) && !isRegularFile(name)))
        return SQLITE_CANTOPEN;
    auto *own = reinterpret_cast<vfsforward::File *>(file);
    const int rc = vfsforward::engine()->xOpen(vfsforward::engine(), name, own->inner, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    own->base.pMethods = &readOnlyMethods();
    return SQLITE_OK;
}

} // namespace

namespace readonlyvfs {

const char *name()
{
    static const bool registered = [] {
        static sqlite3_vfs vfs = vfsforward::passingVfs(VfsName, sizeof(vfsforward::File));
        vfs.xOpen = openReadOnly;
        vfs.xDelete = [](sqlite3_vfs *, const char *, int) { return SQLITE_IOERR_DELETE; };
        vfs.xAccess = [](sqlite3_vfs *, const char *file, int flags, int *result) {
            // A log beside a file read in place is not part of it: the engine would read its
            // frames as the database's, or, beside an empty file, delete it.
            if (endsWith(file, "-wal")) {
                *result = 0;
                return SQLITE_OK;
            }
            return vfsforward::engine()->xAccess(vfsforward::engine(), file, flags, result);
        };
        // Run by root, the engine gives a journal it opens the database's owner, even one it only
        // reads to see whether it is hot, which changes the journal's attributes. The program
        // owns nothing it reads, nor its private copies' owners anything but it.
        sqlite3_vfs *engine = vfsforward::engine();
        if (engine->iVersion >= 3 && engine->xSetSystemCall)
            engine->xSetSystemCall(engine, "fchown", reinterpret_cast<sqlite3_syscall_ptr>(&keepOwner));
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? VfsName : nullptr;
}

} // namespace readonlyvfs
