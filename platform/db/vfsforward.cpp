/*
 * Builds the pieces of a VFS that sits in front of the engine's default one: a VFS table and an
 * io-methods table whose every entry forwards to the engine. Each wrapper file takes one
 * allocation: the wrapper's own fields first, then, at an aligned offset, the engine's own file.
 * prepare() zeroes both parts and points `inner` at the second, so it must run before the engine's
 * file is opened there. The methods reach the engine's file only through that `inner` pointer, and
 * passingVfs() sizes szOsFile to hold both parts.
 */
#include "db/vfsforward.h"

#include <cstring>

namespace vfsforward {

namespace {

sqlite3_file *inner(sqlite3_file *file)
{
    return innerOf(file);
}

} // namespace

sqlite3_vfs *engine()
{
    // Looked up once, on the first call, and cached: a default VFS registered later never changes
    // what is returned, so the forwarding VFS never ends up pointing at itself.
    static sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// Rounds the wrapper's size up to the strictest fundamental alignment so that the engine's file
// starts properly aligned; with an alignment of 16, an ownSize of 24 gives (24 + 15) / 16 * 16 =
// 32.
std::size_t innerOffset(std::size_t ownSize)
{
    constexpr std::size_t align = alignof(std::max_align_t);
    return (ownSize + align - 1) / align * align;
}

// Expects `file` to span at least innerOffset(ownSize) plus the engine's szOsFile bytes, as
// passingVfs() sizes it, and ownSize to cover File. The padding between the two parts is left as
// it was.
void prepare(sqlite3_file *file, std::size_t ownSize)
{
    std::memset(file, 0, ownSize);
    auto *own = reinterpret_cast<File *>(file);
    own->inner = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + innerOffset(ownSize));
    std::memset(own->inner, 0, std::size_t(engine()->szOsFile));
}

sqlite3_io_methods passingMethods()
{
    // Version 3 makes the engine use the shared-memory and memory-map entries below as well, so
    // all of them are filled in.
    sqlite3_io_methods methods = {};
    methods.iVersion = 3;
    methods.xClose = [](sqlite3_file *file) {
        sqlite3_file *in = inner(file);
        // An inner file with no methods was never opened, so there is nothing to close and closing
        // succeeds.
        return in->pMethods ? in->pMethods->xClose(in) : SQLITE_OK;
    };
    methods.xRead = [](sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
        return inner(file)->pMethods->xRead(inner(file), buffer, amount, offset);
    };
    methods.xWrite = [](sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
        return inner(file)->pMethods->xWrite(inner(file), buffer, amount, offset);
    };
    methods.xTruncate = [](sqlite3_file *file, sqlite3_int64 size) {
        return inner(file)->pMethods->xTruncate(inner(file), size);
    };
    methods.xSync = [](sqlite3_file *file, int flags) { return inner(file)->pMethods->xSync(inner(file), flags); };
    methods.xFileSize = [](sqlite3_file *file, sqlite3_int64 *size) {
        return inner(file)->pMethods->xFileSize(inner(file), size);
    };
    methods.xLock = [](sqlite3_file *file, int level) { return inner(file)->pMethods->xLock(inner(file), level); };
    methods.xUnlock = [](sqlite3_file *file, int level) { return inner(file)->pMethods->xUnlock(inner(file), level); };
    methods.xCheckReservedLock = [](sqlite3_file *file, int *reserved) {
        return inner(file)->pMethods->xCheckReservedLock(inner(file), reserved);
    };
    methods.xFileControl = [](sqlite3_file *file, int operation, void *argument) {
        return inner(file)->pMethods->xFileControl(inner(file), operation, argument);
    };
    methods.xSectorSize = [](sqlite3_file *file) { return inner(file)->pMethods->xSectorSize(inner(file)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *file) {
        return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
    };
    methods.xShmMap = [](sqlite3_file *file, int region, int size, int extend, void volatile **mapped) {
        return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, mapped);
    };
    methods.xShmLock = [](sqlite3_file *file, int offset, int count, int flags) {
        return inner(file)->pMethods->xShmLock(inner(file), offset, count, flags);
    };
    // The engine's barrier returns nothing, so there is no result to pass back.
    methods.xShmBarrier = [](sqlite3_file *file) { inner(file)->pMethods->xShmBarrier(inner(file)); };
    methods.xShmUnmap = [](sqlite3_file *file, int deleteFlag) {
        return inner(file)->pMethods->xShmUnmap(inner(file), deleteFlag);
    };
    methods.xFetch = [](sqlite3_file *file, sqlite3_int64 offset, int amount, void **pointer) {
        return inner(file)->pMethods->xFetch(inner(file), offset, amount, pointer);
    };
    methods.xUnfetch = [](sqlite3_file *file, sqlite3_int64 offset, void *pointer) {
        return inner(file)->pMethods->xUnfetch(inner(file), offset, pointer);
    };
    return methods;
}

sqlite3_vfs passingVfs(const char *name, std::size_t ownSize)
{
    sqlite3_vfs vfs = {};
    // Version 2 covers the entries up to xCurrentTimeInt64, which is the last one set here.
    vfs.iVersion = 2;
    // Example: an ownSize of 24 with an alignment of 16 gives 32 bytes of wrapper plus the
    // engine's own file size.
    vfs.szOsFile = int(innerOffset(ownSize)) + engine()->szOsFile;
    vfs.mxPathname = engine()->mxPathname;
    vfs.zName = name;
    // The lambdas capture nothing, so each converts to the plain function pointer the table needs;
    // they ignore the VFS they are called on and pass the engine's instead.
    vfs.xOpen = [](sqlite3_vfs *, sqlite3_filename file, sqlite3_file *opened, int flags, int *outFlags) {
        // This default hands `opened` to the engine unchanged, so the engine's file is opened at
        // the start of the allocation and no wrapper is used.
        return engine()->xOpen(engine(), file, opened, flags, outFlags);
    };
    vfs.xDelete = [](sqlite3_vfs *, const char *file, int syncDir) {
        return engine()->xDelete(engine(), file, syncDir);
    };
    vfs.xAccess = [](sqlite3_vfs *, const char *file, int flags, int *result) {
        return engine()->xAccess(engine(), file, flags, result);
    };
    vfs.xFullPathname = [](sqlite3_vfs *, const char *file, int size, char *out) {
        return engine()->xFullPathname(engine(), file, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs *, const char *file) { return engine()->xDlOpen(engine(), file); };
    vfs.xDlError = [](sqlite3_vfs *, int size, char *message) { engine()->xDlError(engine(), size, message); };
    vfs.xDlSym = [](sqlite3_vfs *, void *handle, const char *symbol) {
        return engine()->xDlSym(engine(), handle, symbol);
    };
    vfs.xDlClose = [](sqlite3_vfs *, void *handle) { engine()->xDlClose(engine(), handle); };
    vfs.xRandomness = [](sqlite3_vfs *, int size, char *out) { return engine()->xRandomness(engine(), size, out); };
    vfs.xSleep = [](sqlite3_vfs *, int microseconds) { return engine()->xSleep(engine(), microseconds); };
    vfs.xCurrentTime = [](sqlite3_vfs *, double *now) { return engine()->xCurrentTime(engine(), now); };
    vfs.xGetLastError = [](sqlite3_vfs *, int size, char *message) {
        return engine()->xGetLastError(engine(), size, message);
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *now) {
        return engine()->xCurrentTimeInt64(engine(), now);
    };
    return vfs;
}

} // namespace vfsforward
