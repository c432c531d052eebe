#pragma once

#include "import/csvreader.h"
#include "import/dbwriter.h"
#include "import/encoding.h"

#include <QString>

#include <cstddef>
#include <vector>

// Turns the classifier as published in open data (one CSV file, UTF-8 or Windows-1251, fields
// "section";"code";"name") into the program's database, table CODEVDT: the reading side
// (csvreader.h) hands each checked entry straight to the writing side (dbwriter.h).
namespace csvimport {

enum ExitCode {
    ExitSuccess = 0,
    ExitUsage = 1,
    ExitBadInput = 2,
    ExitCannotWrite = 3,
};

struct ImportResult
{
    int exitCode = ExitSuccess;
    QString message; // what to tell the user, success or not
    std::size_t count = 0;
    Encoding encoding = Encoding::Utf8;
};

// The whole job of the tool: check the target, read and check the file while writing it into a
// temporary database, and put that in the target's place once the whole file is good.
[[nodiscard]] ImportResult importFile(const QString &csvPath, const QString &dbPath, bool replace);

// Entries already in memory into a new database, as importFile writes them.
[[nodiscard]] WriteResult writeDatabase(const std::vector<Entry> &entries, const QString &path, bool replace);

// "1 запись", "3 записи", "25 записей"
[[nodiscard]] QString entryCountText(std::size_t count);

} // namespace csvimport
