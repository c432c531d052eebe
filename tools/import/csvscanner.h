#pragma once

#include "import/csvreader.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace csvimport {

struct InputFault
{
    InputError error = InputError::None;
    int line = 0; // 1-based; 0 when the fault concerns the whole file
    QString message;
};

// A line's record: its fields as they stand in the file, quotes undone, before any decoding.
struct CsvRecord
{
    std::string_view field[3];
    int fieldCount = 0;
    int line = 0;
};

// Splits the input into one record per line, through a small state machine over a buffer of it.
// Only the current line's three fields are kept, each at most limits.fieldBytes long; a fourth
// field, a zero byte or any limit passed stops it at once.
//
// The grammar is that of RFC 4180 with ";" between fields, a record to a line: blanks before a
// field and after a closing quote are skipped, an unquoted field loses its trailing blanks, a line
// break inside quotes is an unterminated quote, and a carriage return ends the record, so that
// only blanks may follow it on the line.
class CsvScanner
{
public:
    CsvScanner(ByteSource &source, const ReadLimits &limits);
    ~CsvScanner();
    CsvScanner(const CsvScanner &) = delete;
    CsvScanner &operator=(const CsvScanner &) = delete;

    // The next record, valid until the next call; false at the end of the input or at a fault.
    [[nodiscard]] bool next(CsvRecord &record);
    // Ends the scan with a fault found in a record it handed over.
    void fail(InputError error, const QString &message, int line);

    [[nodiscard]] const InputFault &fault() const { return m_fault; }
    [[nodiscard]] bool startsWithByteOrderMark() const { return m_byteOrderMark; }
    [[nodiscard]] std::uint64_t bytesRead() const { return m_consumed; }

private:
    enum class State { LineStart, FieldStart, Unquoted, Quoted, AfterQuote, RecordEnded };
    enum class Scan { NeedMore, LineEnded, Failed };

    bool fill();
    Scan scan();
    Scan scanUntil(const char *stop);
    Scan fault(InputError error, const QString &message);
    bool stop(InputError error, const QString &message, int line);
    bool beginField();
    bool append(const char *data, std::size_t size);
    void startLine();
    bool endOfInput(CsvRecord &record);
    void handOver(CsvRecord &record);

    ByteSource &m_source;
    ReadLimits m_limits;
    std::unique_ptr<char[]> m_buffer;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    std::uint64_t m_consumed = 0; // bytes taken from the source, up to m_end
    std::uint64_t m_lineStart = 0;
    bool m_started = false;
    bool m_byteOrderMark = false;
    bool m_sourceEnded = false;
    bool m_overLimit = false; // more bytes came than limits.fileBytes allows

    State m_state = State::LineStart;
    std::string m_fields[3];
    int m_fieldCount = 0;     // begun on this line
    std::size_t m_blanks = 0; // after an unquoted field's text, or after a closing quote
    int m_line = 1;
    bool m_handedOver = false; // the record of this line, whose fields must stay until the next call

    InputFault m_fault;
    bool m_finished = false;
};

} // namespace csvimport
