#pragma once

// The VFS every connection goes through that reads a file in place, in its own folder: it passes
// reads and refuses every call that could create, write, truncate or delete a file, so that
// nothing under the program can change that folder, whatever state another program leaves the
// file in. It never lets the engine read a write-ahead log beside the file either: a file read in
// place is in rollback mode, and a -wal beside it (left by an earlier WAL database, or copied back
// first while a backup is restored) is no part of it. A file that needs a log or a recovery to be
// read is refused, which the connection takes as a sign to read a private copy instead.
namespace readonlyvfs {

// The VFS's name for sqlite3_open_v2(); registered on first use.
[[nodiscard]] const char *name();

} // namespace readonlyvfs
