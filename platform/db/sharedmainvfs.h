#pragma once

#include <QString>

// A way for several private copies of one WAL database to read one copy of its main file, each
// with its own copy of the log: while another program only appends to the log, a new state costs
// a copy of the log, not of the whole file.
//
// A copy is opened through this VFS under a name of its own (a file that need not exist) in its
// own folder; the engine keeps its log beside that name, in that folder. The main file is read
// from the shared copy and never written: every write to it is refused, and the connection must
// not checkpoint on close (SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE). The log's index is kept in the
// connection's own memory, not in a -shm file, since the main file is opened by more than one
// connection of this process, each with a log of its own.
namespace sharedmainvfs {

// The VFS's name for sqlite3_open_v2(); registered on first use.
[[nodiscard]] const char *name();

// From now on, a database opened through the VFS as `copyName` reads `mainFile` as its main file.
void share(const QString &copyName, const QString &mainFile);
void unshare(const QString &copyName);

} // namespace sharedmainvfs
