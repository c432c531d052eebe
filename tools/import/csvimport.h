#pragma once

#include "import/csvreader.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Turns the classifier as published in open data (one CSV file, UTF-8 or Windows-1251,
// fields "section";"code";"name") into the program's database: table CODEVDT.
namespace csvimport {

enum ExitCode {
    ExitSuccess = 0,
    ExitUsage = 1,
    ExitBadInput = 2,
    ExitCannotWrite = 3,
};

enum class WriteStatus { Written, TargetExists, Failed };

struct WriteResult
{
    WriteStatus status = WriteStatus::Failed;
    QString message;

    [[nodiscard]] bool ok() const { return status == WriteStatus::Written; }
};

// Writes a new database with the entries in one go: a temporary file beside the target is
// filled and renamed over it only when complete, so the target is either the old file or the
// complete new one. Missing parent folders are created and, on failure, removed again.
// An existing target is replaced only when replace is set.
[[nodiscard]] WriteResult writeDatabase(const std::vector<Entry> &entries, const QString &path, bool replace);

struct ImportResult
{
    int exitCode = ExitSuccess;
    QString message; // what to tell the user, success or not
    std::size_t count = 0;
    Encoding encoding = Encoding::Utf8;
};

// The whole job of the tool: read, check, write.
[[nodiscard]] ImportResult importFile(const QString &csvPath, const QString &dbPath, bool replace);

// "1 запись", "3 записи", "25 записей"
[[nodiscard]] QString entryCountText(std::size_t count);

} // namespace csvimport
