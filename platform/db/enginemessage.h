#pragma once

#include <QString>

struct sqlite3;

// What the engine reports, in Russian, with its own English words kept as a detail in brackets:
// «в базе нет таблицы CODEVDT (подробности: no such table: CODEVDT)». A failure to open or read
// a file names the system's reason too («нет доступа»).
[[nodiscard]] QString engineMessage(int extendedCode, const QString &english, int systemError = 0);

// The same for the last failure on a handle; a null handle means the engine ran out of memory.
[[nodiscard]] QString engineMessage(sqlite3 *db);
