#pragma once

#include <sqlite3.h>

#include <cstddef>

// What the program's own VFSes are made of: a VFS, and the files it opens, that pass every call
// on to the engine's own, so that each of them changes only the calls it is there for.
namespace vfsforward {

// The engine's own VFS (the unix one).
[[nodiscard]] sqlite3_vfs *engine();

// A file of a VFS of the program's, in front of the engine's own file, which it opens at `inner`
// (in the same allocation, after the wrapper's own fields).
struct File
{
    sqlite3_file base;
    sqlite3_file *inner;
};

// The engine's file behind a wrapper.
[[nodiscard]] inline sqlite3_file *innerOf(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->inner;
}

// Where the engine's file starts in a wrapper of `ownSize` bytes; a VFS's szOsFile is this plus
// the engine's own.
[[nodiscard]] std::size_t innerOffset(std::size_t ownSize);

// Prepares `file`, a wrapper of `ownSize` bytes, for the engine's file to be opened at its
// `inner`: both zeroed, as the engine expects of a file not yet opened.
void prepare(sqlite3_file *file, std::size_t ownSize);

// Methods that pass every call on to the inner file.
[[nodiscard]] sqlite3_io_methods passingMethods();

// A VFS of this name that passes every call on to the engine's own, its files `ownSize` bytes of
// wrapper before the engine's file; the caller sets the calls it changes, then registers it.
[[nodiscard]] sqlite3_vfs passingVfs(const char *name, std::size_t ownSize);

} // namespace vfsforward
