/*
 * Splits a byte stream into records of at most three semicolon-separated fields, one per line.
 * next drives the loop: fill refills one 64 KiB buffer from the source, scan caps each pass at the
 * line-length limit and hands it to scanUntil, whose state machine stores field text through
 * beginField and append. handOver then exposes the fields as views into m_fields, which stay valid
 * until the following next call; that is why clearing them waits for startLine at the start of
 * that call. Each fault goes through fail, which records the error and sets m_finished so that
 * later calls return false.
 */
#include "import/csvscanner.h"

#include "import/messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace csvimport {

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The bytes that end a run of plain text inside a field, quoted or not.
struct StopBytes
{
    // Lookup tables indexed by byte value, so the inner loops test each byte with one load. A
    // quoted run stops at a quote, line feed or zero byte. An unquoted run also stops at the
    // separator, at a carriage return and at blanks, so that trailing blanks can be counted.
    std::array<bool, 256> quoted {};
    std::array<bool, 256> unquoted {};

    constexpr StopBytes()
    {
        for (const unsigned char c : { '"', '\n', '\0' })
            quoted[c] = true;
        for (const unsigned char c : { '"', '\n', '\0', ';', '\r', ' ', '\t' })
            unquoted[c] = true;
    }
};
constexpr StopBytes Stops;

QString unterminatedQuote()
{
    return QStringLiteral("не закрыта кавычка: поле должно кончаться кавычкой в той же строке");
}

} // namespace

CsvScanner::CsvScanner(ByteSource &source, const ReadLimits &limits)
    : m_source(source)
    , m_limits(limits)
    , m_buffer(new char[ChunkBytes])
{
    m_limits.fileBytes = std::min<std::uint64_t>(m_limits.fileBytes, INT_MAX); // lines are counted in an int
    // append never lets a field grow past fieldBytes, so reserving that much up front lets a field
    // be filled without growing its storage.
    for (std::string &field : m_fields)
        field.reserve(m_limits.fieldBytes);
}

CsvScanner::~CsvScanner() = default;

bool CsvScanner::next(CsvRecord &record)
{
    if (m_finished)
        return false;
    // The previous call handed over views into m_fields; only now may they be cleared and the next
    // line begun.
    if (m_handedOver)
        startLine();
    for (;;) {
        // The buffer is refilled only once it has been scanned to its end. When fill has nothing
        // more, either it failed and set m_finished, or the input ended and a last line without a
        // line feed may still be pending.
        if (m_pos == m_end && !fill())
            return m_finished ? false : endOfInput(record);
        switch (scan()) {
        case Scan::NeedMore:
            break;
        case Scan::Failed:
            return false;
        case Scan::LineEnded:
            // A line where no field was begun, such as an empty or blank-only line, is skipped and
            // never becomes a record.
            if (m_fieldCount == 0) {
                startLine();
                break;
            }
            handOver(record);
            return true;
        }
    }
}

void CsvScanner::handOver(CsvRecord &record)
{
    m_handedOver = true;
    record.fieldCount = m_fieldCount;
    // Fields past fieldCount are given as empty views, so a short line still yields three usable
    // views.
    for (int i = 0; i < 3; ++i)
        record.field[i] = i < m_fieldCount ? std::string_view(m_fields[i]) : std::string_view();
    record.line = m_line;
}

void CsvScanner::fail(InputError error, const QString &message, int line)
{
    // m_finished makes every later next return false, while the error and its line stay in m_fault
    // for the caller.
    m_fault = { error, line, message };
    m_finished = true;
}

bool CsvScanner::stop(InputError error, const QString &message, int line)
{
    fail(error, message, line);
    return false;
}

CsvScanner::Scan CsvScanner::fault(InputError error, const QString &message)
{
    fail(error, message, m_line);
    return Scan::Failed;
}

// The next piece of input into the buffer. At the very start at least the length of a byte order
// mark is gathered, as a pipe may hand it over a byte at a time.
bool CsvScanner::fill()
{
    if (m_overLimit)
        return stop(InputError::FileTooLarge,
                    QStringLiteral("файл длиннее %1 байт — классификатор намного меньше; проверьте, тот ли это файл")
                        .arg(QString::number(m_limits.fileBytes)),
                    0);
    std::size_t have = 0;
    while (!m_sourceEnded && (have == 0 || (!m_started && have < Utf8Bom.size()))) {
        const std::ptrdiff_t got = m_source.read(m_buffer.get() + have, ChunkBytes - have);
        if (got < 0) {
            // errno is saved at once, before any other call can overwrite it.
            const int readError = errno;
            return stop(InputError::ReadFailed, QStringLiteral("ошибка чтения: %1").arg(systemErrorText(readError)),
                        m_line);
        }
        // A zero read marks the source as ended. The loop then stops, and have may be zero, which
        // means the input is over.
        if (got == 0)
            m_sourceEnded = true;
        have += std::size_t(got);
    }
    if (have == 0)
        return false;
    // The read is cut at the limit. Example: fileBytes 100, 90 already consumed, 30 bytes read:
    // have becomes 10, those bytes are scanned, and the next fill reports the file as too large.
    if (m_limits.fileBytes - m_consumed < have) {
        have = std::size_t(m_limits.fileBytes - m_consumed);
        m_overLimit = true;
    }
    m_consumed += have;
    m_pos = m_buffer.get();
    m_end = m_pos + have;
    if (!m_started) {
        m_started = true;
        if (std::string_view(m_pos, have).substr(0, Utf8Bom.size()) == Utf8Bom) {
            m_pos += Utf8Bom.size();
            // The mark is not part of the first line, so the line's length is counted from after
            // it.
            m_lineStart = Utf8Bom.size();
            m_byteOrderMark = true;
        }
    }
    // Nothing but a byte order mark, or nothing left under the limit.
    return m_pos != m_end || fill();
}

void CsvScanner::startLine()
{
    for (int i = 0; i < m_fieldCount; ++i)
        m_fields[i].clear();
    m_fieldCount = 0;
    m_state = State::LineStart;
    m_blanks = 0;
    ++m_line;
    // The stream offset of m_pos, where the new line begins: m_consumed counts up to m_end, minus
    // the part of the buffer not yet scanned.
    m_lineStart = m_consumed - std::uint64_t(m_end - m_pos);
    m_handedOver = false;
}

// No line, its end included, may pass limits.lineBytes: the scan stops there.
CsvScanner::Scan CsvScanner::scan()
{
    // used is how much of the current line is already scanned, and room is what the limit still
    // allows. Example: lineBytes 100, 30 used, 200 bytes left in the buffer: scanUntil stops 70
    // bytes on.
    const std::uint64_t used = m_consumed - std::uint64_t(m_end - m_pos) - m_lineStart;
    const std::uint64_t room = m_limits.lineBytes - used;
    const Scan result = scanUntil(std::uint64_t(m_end - m_pos) > room ? m_pos + room : m_end);
    // Bytes left unscanned at that stop mean the line did not end within the limit. A line that
    // reaches exactly the end of the buffer is not reported yet; the next pass has room 0 and
    // faults at once if any byte follows.
    if (result == Scan::NeedMore && m_pos != m_end)
        return fault(InputError::LineTooLong,
                     QStringLiteral("строка длиннее %1 байт — в файле классификатора таких нет; "
                                    "проверьте, тот ли это файл")
                         .arg(QString::number(m_limits.lineBytes)));
    return result;
}

CsvScanner::Scan CsvScanner::scanUntil(const char *limit)
{
    const auto nulByte = [this] {
        return fault(InputError::ControlCharacter,
                     QStringLiteral("нулевой байт — это не текстовый CSV-файл или он повреждён"));
    };
    const auto misplacedQuote = [this] {
        return fault(InputError::MisplacedQuote,
                     QStringLiteral("кавычка не на своём месте: поле должно быть целиком "
                                    "в кавычках, а кавычка внутри него — удвоена (\"\")"));
    };
    while (m_pos < limit) {
        switch (m_state) {
        case State::LineStart:
        case State::FieldStart: {
            const char c = *m_pos++;
            // Blanks before a field are skipped. A carriage return is skipped only before the
            // first field; after a separator it begins an empty field and ends the record.
            if (c == ' ' || c == '\t' || (c == '\r' && m_state == State::LineStart))
                break;
            // A line feed before any field leaves m_fieldCount at 0, so next skips the line.
            if (c == '\n' && m_state == State::LineStart)
                return Scan::LineEnded;
            if (c == '\0')
                return nulByte();
            // Every other byte begins a field, and a separator or line end begins an empty one:
            // "a;" gives the fields "a" and "".
            if (!beginField())
                return Scan::Failed;
            if (c == '\n')
                return Scan::LineEnded;
            if (c == ';' || c == '\r') {
                m_state = c == ';' ? State::FieldStart : State::RecordEnded;
            } else if (c == '"') {
                m_state = State::Quoted;
            } else {
                m_state = State::Unquoted;
                m_blanks = 0;
                // The byte already read is the field's first character.
                if (!append(m_pos - 1, 1))
                    return Scan::Failed;
            }
            break;
        }
        case State::Unquoted: {
            const char *run = m_pos;
            while (m_pos < limit && !Stops.unquoted[static_cast<unsigned char>(*m_pos)])
                ++m_pos;
            if (m_pos != run) {
                m_blanks = 0;
                if (!append(run, std::size_t(m_pos - run)))
                    return Scan::Failed;
            }
            if (m_pos == limit)
                break;
            const char c = *m_pos++;
            // Blanks are kept in the field but counted, in case they turn out to be trailing.
            if (c == ' ' || c == '\t') {
                ++m_blanks;
                if (!append(m_pos - 1, 1))
                    return Scan::Failed;
                break;
            }
            if (c == '"')
                return misplacedQuote();
            if (c == '\0')
                return nulByte();
            // At a separator, carriage return or line feed, the counted trailing blanks are cut
            // off: "ab  ;" leaves "ab".
            std::string &field = m_fields[m_fieldCount - 1];
            field.resize(field.size() - m_blanks);
            if (c == '\n')
                return Scan::LineEnded;
            // A carriage return ends the record: only blanks or more carriage returns may follow
            // it before the line feed.
            m_state = c == ';' ? State::FieldStart : State::RecordEnded;
            break;
        }
        case State::Quoted: {
            const char *run = m_pos;
            // Inside quotes a carriage return is plain text; only a quote, line feed or zero byte
            // ends the run.
            while (m_pos < limit && !Stops.quoted[static_cast<unsigned char>(*m_pos)])
                ++m_pos;
            if (m_pos != run && !append(run, std::size_t(m_pos - run)))
                return Scan::Failed;
            if (m_pos == limit)
                break;
            const char c = *m_pos++;
            if (c == '"') {
                m_state = State::AfterQuote;
                // m_blanks now counts blanks after the closing quote, so that a quote after them
                // is not taken as a doubled one.
                m_blanks = 0;
                break;
            }
            if (c == '\0')
                return nulByte();
            // A line feed inside quotes would make the field span lines, which this grammar does
            // not allow.
            return fault(InputError::UnterminatedQuote, unterminatedQuote());
        }
        case State::AfterQuote: {
            const char c = *m_pos++;
            // Blanks after the closing quote are dropped, not appended.
            if (c == ' ' || c == '\t') {
                ++m_blanks;
            } else if (c == '"' && m_blanks == 0) { // a doubled quote inside the field
                m_state = State::Quoted;
                if (!append(m_pos - 1, 1))
                    return Scan::Failed;
            } else if (c == ';' || c == '\r') {
                m_state = c == ';' ? State::FieldStart : State::RecordEnded;
            } else if (c == '\n') {
                return Scan::LineEnded;
            } else if (c == '\0') {
                return nulByte();
            } else {
                // Any other character after a closing quote, as in "ab"c or "ab" "c", is a
                // misplaced quote.
                return misplacedQuote();
            }
            break;
        }
        case State::RecordEnded: {
            const char c = *m_pos++;
            if (c == ' ' || c == '\t' || c == '\r')
                break;
            if (c == '\n')
                return Scan::LineEnded;
            if (c == '\0')
                return nulByte();
            return fault(InputError::SeveralRecordsOnLine,
                         QStringLiteral("в строке больше одной записи (лишний символ возврата каретки); "
                                        "сохраните файл с концами строк LF или CRLF"));
        }
        }
    }
    return Scan::NeedMore;
}

bool CsvScanner::beginField()
{
    // A record has at most three fields, so beginning a fourth stops the scan on this line.
    if (m_fieldCount == 3)
        return stop(InputError::WrongFieldCount,
                    QStringLiteral("в строке больше трёх полей, а должно быть 3 (раздел; код; наименование); "
                                   "точка с запятой внутри поля должна быть в кавычках"),
                    m_line);
    ++m_fieldCount;
    return true;
}

bool CsvScanner::append(const char *data, std::size_t size)
{
    std::string &field = m_fields[m_fieldCount - 1];
    // field.size() never exceeds fieldBytes, so the subtraction cannot wrap. The third field is
    // the name and gets its own error.
    if (size > m_limits.fieldBytes - field.size()) {
        if (m_fieldCount == 3)
            return stop(InputError::NameTooLong,
                        QStringLiteral("наименование длиннее %1 байт").arg(QString::number(m_limits.fieldBytes)),
                        m_line);
        return stop(InputError::FieldTooLong,
                    QStringLiteral("поле %1 длиннее %2 байт")
                        .arg(m_fieldCount == 1 ? QStringLiteral("раздела") : QStringLiteral("кода"),
                             QString::number(m_limits.fieldBytes)),
                    m_line);
    }
    field.append(data, size);
    return true;
}

bool CsvScanner::endOfInput(CsvRecord &record)
{
    // The input ended inside quotes.
    if (m_state == State::Quoted)
        return stop(InputError::UnterminatedQuote, unterminatedQuote(), m_line);
    // A separator at the very end of the input begins the empty last field, just as a line feed
    // after it would.
    if (m_state == State::FieldStart && !beginField())
        return false;
    // Trailing blanks of an unquoted last field are trimmed, as at a line end.
    if (m_state == State::Unquoted)
        m_fields[m_fieldCount - 1].resize(m_fields[m_fieldCount - 1].size() - m_blanks);
    m_state = State::LineStart;
    // Nothing begun on the last line means there is no record left to give.
    if (m_fieldCount == 0 || m_handedOver) {
        m_finished = true;
        return false;
    }
    handOver(record);
    return true;
}

} // namespace csvimport
