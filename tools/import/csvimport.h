#pragma once

#include "import/encoding.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Turns the classifier as published in open data (one CSV file, UTF-8 or Windows-1251,
// fields "section";"code";"name") into the program's database: table CODEVDT.
namespace csvimport {

inline constexpr std::size_t MaxCodeBytes = 32;
inline constexpr std::size_t MaxNameBytes = 2000;

enum ExitCode {
    ExitSuccess = 0,
    ExitUsage = 1,
    ExitBadInput = 2,
    ExitCannotWrite = 3,
};

struct Entry
{
    std::string_view code; // UTF-8; a section heading gets its section letter
    std::string_view name; // UTF-8
    int line = 0;
};

enum class InputError {
    None,
    InvalidEncoding,
    WrongFieldCount,
    UnterminatedQuote,
    MisplacedQuote,
    SeveralRecordsOnLine,
    ControlCharacter,
    MissingCode,
    EmptyName,
    CodeTooLong,
    NameTooLong,
    DuplicateCode,
    NoEntries,
};

// Move-only: the entries point into text held here, one block for the whole file, so that a
// million names cost one allocation and not a million.
struct ParseResult
{
    std::unique_ptr<char[]> text;
    std::vector<Entry> entries;
    Encoding encoding = Encoding::Utf8;
    InputError error = InputError::None;
    int line = 0; // 1-based line of the error; 0 when the error concerns the whole file
    QString message;

    [[nodiscard]] bool ok() const { return error == InputError::None; }
};

// Reads the whole file's bytes into entries, or reports the first fault with its line.
[[nodiscard]] ParseResult parseClassifier(std::string_view bytes);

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
