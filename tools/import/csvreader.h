#pragma once

#include "import/encoding.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Reads the classifier as published in open data — one CSV file, UTF-8 or Windows-1251, a record
// per line, fields "section";"code";"name" — as a stream: each entry is checked and handed over
// as soon as its line has been read, and reading stops at the first fault.
namespace csvimport {

inline constexpr std::size_t MaxCodeBytes = 32;
inline constexpr std::size_t MaxNameBytes = 2000;

struct Entry
{
    std::string_view code; // UTF-8; a section heading gets its section letter
    std::string_view name; // UTF-8
    int line = 0;
};

enum class InputError {
    None,
    ReadFailed,
    InvalidEncoding,
    WrongFieldCount,
    UnterminatedQuote,
    MisplacedQuote,
    SeveralRecordsOnLine,
    ControlCharacter, // a zero byte too
    MissingCode,
    EmptyName,
    CodeTooLong,
    NameTooLong,
    FieldTooLong, // the section's or the code's field, blanks included
    LineTooLong,
    TooManyEntries,
    FileTooLarge,
    DuplicateCode,
    NoEntries,
};

// How much one file may hold. Reading stops the moment a limit is passed, so that no input, however
// long or endless, costs more memory or time than these allow. The defaults are far above any
// edition of the classifier (about 3,000 entries, 420 KB).
struct ReadLimits
{
    std::size_t fieldBytes = MaxNameBytes; // one field as it stands in the file
    std::size_t lineBytes = 16 * 1024;
    std::size_t entries = 4'000'000;
    std::uint64_t fileBytes = std::uint64_t(1) << 30;
};

// Where the bytes come from.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to capacity bytes into buffer: how many were read, 0 at the end, -1 when reading failed
    // (errno says why).
    virtual std::ptrdiff_t read(char *buffer, std::size_t capacity) = 0;
};

class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    std::ptrdiff_t read(char *buffer, std::size_t capacity) override;

private:
    std::string_view m_bytes;
};

// A file, a device or a pipe, read as it comes and never held whole.
class FileSource final : public ByteSource
{
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // On failure, problem says what is wrong with the file, in the user's words.
    [[nodiscard]] bool open(const QString &path, QString &problem);
    std::ptrdiff_t read(char *buffer, std::size_t capacity) override;

private:
    int m_fd = -1;
};

class ClassifierReader
{
public:
    explicit ClassifierReader(ByteSource &source, const ReadLimits &limits = ReadLimits());
    ~ClassifierReader();
    ClassifierReader(const ClassifierReader &) = delete;
    ClassifierReader &operator=(const ClassifierReader &) = delete;

    // The next entry, its text valid until the next call. False at the end of the file and at the
    // first fault; ok() tells them apart.
    [[nodiscard]] bool next(Entry &entry);

    [[nodiscard]] bool ok() const;
    [[nodiscard]] InputError error() const;
    [[nodiscard]] int errorLine() const; // 1-based; 0 when the fault concerns the whole file
    [[nodiscard]] const QString &message() const;
    // Decided by the byte order mark or by the first line that is not plain ASCII.
    [[nodiscard]] Encoding encoding() const;
    [[nodiscard]] std::uint64_t bytesRead() const;

private:
    struct Parser;
    std::unique_ptr<Parser> d;
};

// A whole file's entries, kept in memory. Move-only: the entries point into blocks of text
// held here, so that a million names cost a few allocations and not a million.
struct ParseResult
{
    std::vector<std::unique_ptr<char[]>> text;
    std::vector<Entry> entries;
    Encoding encoding = Encoding::Utf8;
    InputError error = InputError::None;
    int line = 0; // 1-based line of the error; 0 when the error concerns the whole file
    QString message;

    [[nodiscard]] bool ok() const { return error == InputError::None; }
};

[[nodiscard]] ParseResult readClassifier(ByteSource &source, const ReadLimits &limits = ReadLimits());
[[nodiscard]] ParseResult parseClassifier(std::string_view bytes, const ReadLimits &limits = ReadLimits());

} // namespace csvimport
