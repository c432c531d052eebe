/*
 * Turns the scanner's records into checked classifier entries: Parser::take decodes a record's
 * fields when needed, runs the checks in a fixed order and remembers each code in a CodeSet to
 * catch repeats. A fault is stored in the scanner, which then stops, so ok(), error(), errorLine()
 * and message() all read one place. readClassifier drains a ClassifierReader into a ParseResult,
 * copying each entry's text into blocks it owns, since the reader's views last only until the next
 * call.
 */
#include "import/csvreader.h"

#include "import/codeset.h"
#include "import/csvscanner.h"
#include "import/messages.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace csvimport {

namespace {

constexpr std::size_t TextBlockBytes = 256 * 1024;

std::string_view trimmedSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// What a line's checks need to know of its bytes, found in one pass without branches.
struct ByteKinds
{
    bool nonAscii = false;
    bool control = false;
};

ByteKinds kindsOf(std::string_view s)
{
    // ORs every byte together: the top bit is set if any byte is 0x80 or above, and control stays
    // nonzero once any byte below 0x20 or equal to 0x7F is seen. For "A\tb", all is 0x6B and
    // control is 1, giving nonAscii false and control true.
    unsigned all = 0;
    unsigned control = 0;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        all |= u;
        control |= unsigned(u < 0x20) | unsigned(u == 0x7F);
    }
    return { (all & 0x80) != 0, control != 0 };
}

QString number(std::uint64_t n)
{
    return QString::number(n);
}

} // namespace

// The records of the scanner, checked as entries of the classifier.
struct ClassifierReader::Parser
{
    Parser(ByteSource &source, const ReadLimits &readLimits)
        : scanner(source, readLimits)
        , limits(readLimits)
    {
    }

    // False with the scanner stopped at the fault.
    bool fail(InputError error, const QString &message, int line)
    {
        scanner.fail(error, message, line);
        return false;
    }
    bool take(const CsvRecord &record, Entry &entry);
    bool decode(std::string_view (&field)[3], int line);

    CsvScanner scanner;
    ReadLimits limits;
    bool encodingDecided = false;
    int encodingLine = 0; // 0: decided by the byte order mark
    Encoding encoding = Encoding::Utf8;
    std::string converted[3];
    CodeSet codes;
    std::size_t entryCount = 0;
};

// The checks of a whole line, in the order the importer has always reported them.
bool ClassifierReader::Parser::take(const CsvRecord &record, Entry &entry)
{
    const int line = record.line;
    std::string_view field[3] = { record.field[0], record.field[1], record.field[2] };
    ByteKinds kinds[3] = { kindsOf(field[0]), kindsOf(field[1]), kindsOf(field[2]) };
    // Only a record with a byte outside ASCII is decoded, so plain ASCII lines never decide the
    // encoding; decoding comes before the field count check, so a line's encoding fault is
    // reported first.
    if ((kinds[0].nonAscii || kinds[1].nonAscii || kinds[2].nonAscii) && !decode(field, line))
        return false;
    if (record.fieldCount != 3)
        return fail(InputError::WrongFieldCount,
                    QStringLiteral("полей %1, а должно быть 3 (раздел; код; наименование)").arg(record.fieldCount),
                    line);
    // Decoding Windows-1251 makes no control characters and takes none away.
    if (kinds[0].control || kinds[1].control || kinds[2].control)
        return fail(InputError::ControlCharacter,
                    QStringLiteral("в поле управляющий символ (табуляция, возврат каретки и т. п.); уберите его"),
                    line);

    std::string_view code = trimmedSpaces(field[1]);
    if (code.empty())
        code = trimmedSpaces(field[0]); // a section heading
    const std::string_view name = field[2];
    if (code.empty())
        return fail(InputError::MissingCode, QStringLiteral("пусты и код, и буква раздела"), line);
    if (code.size() > MaxCodeBytes)
        return fail(InputError::CodeTooLong, QStringLiteral("код длиннее %1 байт").arg(number(MaxCodeBytes)), line);
    if (name.empty())
        return fail(InputError::EmptyName, QStringLiteral("пустое наименование у кода %1").arg(quoted(code)), line);
    if (name.size() > MaxNameBytes)
        return fail(InputError::NameTooLong,
                    QStringLiteral("наименование длиннее %1 байт (в нём %2 байт в UTF-8)")
                        .arg(number(MaxNameBytes), number(name.size())),
                    line);
    // Checked before the code is inserted: entryCount equal to the limit means this entry would be
    // one too many, and with a limit of 0 the first entry already fails.
    if (entryCount == limits.entries)
        return fail(InputError::TooManyEntries,
                    QStringLiteral("записей больше %1 — в классификаторе их около трёх "
                                   "тысяч; проверьте, тот ли это файл")
                        .arg(number(limits.entries)),
                    line);
    // insert returns 0 for a new code, so a nonzero result is the earlier line, and a repeated
    // code is never stored twice.
    if (const int earlier = codes.insert(code, line))
        return fail(
            InputError::DuplicateCode,
            QStringLiteral("код %1 повторяется, он уже был в строке %2").arg(quoted(code), QString::number(earlier)),
            line);
    ++entryCount;
    // The views point into the record or into converted, so the entry holds only until the next
    // call to next.
    entry = { code, name, line };
    return true;
}

// The first line with a byte outside ASCII decides the encoding, unless a byte order mark already
// has; every later line must be in it.
bool ClassifierReader::Parser::decode(std::string_view (&field)[3], int line)
{
    // Until a line decides it, the encoding reads as UTF-8.
    const bool utf8 =
        encoding == Encoding::Utf8 && isValidUtf8(field[0]) && isValidUtf8(field[1]) && isValidUtf8(field[2]);
    // With a byte order mark the encoding stays UTF-8 and encodingLine stays 0, which the message
    // below reads as decided by the mark.
    if (!encodingDecided && !scanner.startsWithByteOrderMark()) {
        encodingLine = line;
        encoding = utf8 ? Encoding::Utf8 : Encoding::Windows1251;
    }
    encodingDecided = true;
    if (encoding == Encoding::Utf8) {
        if (utf8)
            return true;
        const QString why = encodingLine == 0 ? QStringLiteral("файл начинается с метки UTF-8 (BOM)")
                                              : QStringLiteral("строка %1 — в UTF-8").arg(encodingLine);
        return fail(InputError::InvalidEncoding,
                    QStringLiteral("текст не в UTF-8, хотя %1; сохраните весь файл в одной кодировке").arg(why), line);
    }
    for (int i = 0; i < 3; ++i) {
        std::size_t bad = 0;
        if (!windows1251ToUtf8(field[i], converted[i], &bad)) {
            const auto byte = unsigned(static_cast<unsigned char>(field[i][bad]));
            return fail(
                InputError::InvalidEncoding,
                QStringLiteral("файл не в UTF-8, а в Windows-1251 нет символа с кодом 0x%1; сохраните файл в UTF-8")
                    .arg(QString::number(byte, 16).toUpper()),
                line);
        }
        // The field now views converted[i], whose contents last until the next line with a byte
        // outside ASCII is decoded.
        field[i] = converted[i];
    }
    return true;
}

ClassifierReader::ClassifierReader(ByteSource &source, const ReadLimits &limits)
    : d(std::make_unique<Parser>(source, limits))
{
}

ClassifierReader::~ClassifierReader() = default;

bool ClassifierReader::next(Entry &entry)
{
    CsvRecord record;
    if (d->scanner.next(record))
        return d->take(record, entry);
    if (ok() && d->entryCount == 0)
        d->scanner.fail(InputError::NoEntries, QStringLiteral("в файле нет ни одной записи"), 0);
    return false;
}

bool ClassifierReader::ok() const
{
    return d->scanner.fault().error == InputError::None;
}

InputError ClassifierReader::error() const
{
    return d->scanner.fault().error;
}

int ClassifierReader::errorLine() const
{
    return d->scanner.fault().line;
}

const QString &ClassifierReader::message() const
{
    return d->scanner.fault().message;
}

Encoding ClassifierReader::encoding() const
{
    return d->encoding;
}

std::uint64_t ClassifierReader::bytesRead() const
{
    return d->scanner.bytesRead();
}

ParseResult parseClassifier(std::string_view bytes, const ReadLimits &limits)
{
    MemorySource source(bytes);
    return readClassifier(source, limits);
}

ParseResult readClassifier(ByteSource &source, const ReadLimits &limits)
{
    ParseResult result;
    ClassifierReader reader(source, limits);
    char *block = nullptr;
    std::size_t room = 0;
    const auto keep = [&](std::string_view text) {
        // A new block starts when the text does not fit what is left: it is at least 256 KB, or as
        // large as a longer text, and the old block's rest goes unused. With 10 bytes left, a
        // 20-byte name starts a fresh 262144-byte block.
        if (text.size() > room) {
            room = std::max(TextBlockBytes, text.size());
            block = result.text.emplace_back(new char[room]).get();
        }
        std::memcpy(block, text.data(), text.size());
        const std::string_view kept(block, text.size());
        block += text.size();
        room -= text.size();
        return kept;
    };
    Entry entry;
    while (reader.next(entry))
        result.entries.push_back({ keep(entry.code), keep(entry.name), entry.line });
    result.encoding = reader.encoding();
    if (!reader.ok()) {
        result.error = reader.error();
        result.line = reader.errorLine();
        result.message = reader.message();
        // A fault leaves no partial result: entries and their text are dropped, while the encoding
        // decided so far is kept.
        result.entries.clear();
        result.text.clear();
    }
    return result;
}

} // namespace csvimport
