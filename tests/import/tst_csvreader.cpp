// The reading side on its own: a file read as a stream, in pieces of any size, from sources that
// may never end.

#include "import/csvreader.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace csvimport;

// Registers the two enum types with Qt's meta-type system, which the `_data` functions need in
// order to carry them as QTest columns and which QFETCH needs in order to read them back.
Q_DECLARE_METATYPE(csvimport::InputError)
Q_DECLARE_METATYPE(csvimport::Encoding)

namespace {

// Hands its bytes over at most `piece` at a time, as a pipe may.
class PieceSource final : public ByteSource
{
public:
    // The whole byte array is held here, and reads walk through it from `m_at`, so a source can be
    // read from start to end only once.
    PieceSource(const QByteArray &bytes, std::size_t piece)
        : m_bytes(bytes)
        , m_piece(piece)
    {
    }

    std::ptrdiff_t read(char *buffer, std::size_t capacity) override
    {
        // The count is the smallest of the caller's room, the piece size and what is left. With 10
        // bytes, piece 3 and room 4096, reads return 3, 3, 3, 1 and then 0, and that 0 tells the
        // reader the input has ended.
        const std::size_t n = std::min({ capacity, m_piece, std::size_t(m_bytes.size() - m_at) });
        std::memcpy(buffer, m_bytes.constData() + m_at, n);
        m_at += qsizetype(n);
        return std::ptrdiff_t(n);
    }

private:
    QByteArray m_bytes;
    std::size_t m_piece;
    // Offset of the next byte to hand over, from 0 up to `m_bytes.size()`.
    qsizetype m_at = 0;
};

// A head, then the bytes a function makes for each next round, for ever; counts what it handed over.
class EndlessSource final : public ByteSource
{
public:
    EndlessSource(const QByteArray &head, std::function<QByteArray(qint64)> round)
        : m_pending(head)
        , m_round(std::move(round))
    {
    }

    // Every call fills the whole `capacity` and never returns 0, so the reader has no end of input
    // to stop at. Only its own limits or an error can end the reading.
    std::ptrdiff_t read(char *buffer, std::size_t capacity) override
    {
        // Whole rounds are appended until enough bytes are pending. Whatever is left after the
        // copy stays in `m_pending` and starts the next read. The first round is numbered 0.
        while (m_pending.size() < qsizetype(capacity))
            m_pending += m_round(m_rounds++);
        std::memcpy(buffer, m_pending.constData(), capacity);
        m_pending.remove(0, qsizetype(capacity));
        m_handedOver += qint64(capacity);
        return std::ptrdiff_t(capacity);
    }

    // Total bytes copied out across all reads, which the test uses to check how far the reader
    // pulled.
    qint64 handedOver() const { return m_handedOver; }

private:
    QByteArray m_pending;
    // Called with the round number and returns the bytes to append for that round. It may ignore
    // the number.
    std::function<QByteArray(qint64)> m_round;
    qint64 m_rounds = 0;
    qint64 m_handedOver = 0;
};

// The entries as "line|code|name", or the fault as "error <kind> at <line>".
QStringList described(const ParseResult &result)
{
    // A failed result becomes a single row in the same text as `failure()` builds, so an expected
    // error and expected entries can sit in the same QStringList column.
    if (!result.ok())
        return { QStringLiteral("error %1 at %2").arg(int(result.error)).arg(result.line) };
    QStringList rows;
    for (const Entry &entry : result.entries)
        rows << QStringLiteral("%1|%2|%3")
                    .arg(entry.line)
                    .arg(QString::fromUtf8(entry.code.data(), qsizetype(entry.code.size())),
                         QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())));
    return rows;
}

// Same format as the error row of `described()`. The enum goes in as an int, so a mismatch shows
// up as a readable string difference.
QString failure(InputError error, int line)
{
    return QStringLiteral("error %1 at %2").arg(int(error)).arg(line);
}

// One complete record with section "A", code `i` and a name that also holds `i`. Each distinct `i`
// gives a distinct code, and the name is UTF-8 text.
QByteArray entryLine(qint64 i)
{
    return "\"A\";\"" + QByteArray::number(i) + "\";\"Производство изделий, номер " + QByteArray::number(i) + "\"\n";
}

} // namespace

// Each test runs the same reader against inputs from the data rows, checking entries and errors as
// text, plus the error message, the byte counts and the encoding where the row provides them.
class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadTheSameInPiecesOfAnySize_data();
    void shouldReadTheSameInPiecesOfAnySize();
    void shouldStopEndlessInputAtALimit_data();
    void shouldStopEndlessInputAtALimit();
    void shouldDecideEncodingOnceForTheWholeFile_data();
    void shouldDecideEncodingOnceForTheWholeFile();
};

void TestCsvReader::shouldReadTheSameInPiecesOfAnySize_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("expected");

    // The expected rows show that a blank code takes the section as its code, and that a doubled
    // quote inside quotes becomes one quote while a semicolon inside quotes stays text.
    QTest::newRow("byte order mark, crlf, doubled quotes")
        << QByteArray("\xEF\xBB\xBF\"A\";\" \";\"РАЗДЕЛ\"\r\n\"A\";\"01\";\"\"\"Ж\"\" и ;\"\r\n")
        << QStringList { QStringLiteral("1|A|РАЗДЕЛ"), QStringLiteral("2|01|\"Ж\" и ;") };
    QTest::newRow("blanks around fields, unquoted fields, no final newline")
        << QByteArray("  \"B\" ; \" 05 \"\t;\"Добыча\"  \n\n \r\nB;06;Добыча нефти  ")
        << QStringList { QStringLiteral("1|05|Добыча"), QStringLiteral("4|06|Добыча нефти") };
    QTest::newRow("windows-1251") << QByteArray(
        "\"C\";\"10\";\"\xcf\xf0\xee\xe8\xe7\xe2\xee\xe4\xf1\xf2\xe2\xee\"\n\"C\";\"11\";\"\xa8\xeb\xea\xe8\"\n")
                                  << QStringList { QStringLiteral("1|10|Производство"), QStringLiteral("2|11|Ёлки") };
    QTest::newRow("unterminated quote at the end") << QByteArray("\"A\";\"01\";\"Раз\"\n\"A\";\"02\";\"Два")
                                                   << QStringList { failure(InputError::UnterminatedQuote, 2) };
    QTest::newRow("record after a carriage return") << QByteArray("\"A\";\"01\";\"Раз\"\r\"A\";\"02\";\"Два\"\n")
                                                    << QStringList { failure(InputError::SeveralRecordsOnLine, 1) };
    QTest::newRow("duplicate after a blank line") << QByteArray("\"A\";\"01\";\"Раз\"\n\n\"A\";\"01\";\"Два\"\n")
                                                  << QStringList { failure(InputError::DuplicateCode, 3) };
    QTest::newRow("only a byte order mark")
        << QByteArray("\xEF\xBB\xBF") << QStringList { failure(InputError::NoEntries, 0) };
}

void TestCsvReader::shouldReadTheSameInPiecesOfAnySize()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, expected);

    // Pieces of 1, 2 and 3 bytes split the byte order mark, CRLF pairs and multi-byte UTF-8
    // characters across reads. The 1 MiB piece hands each input over in one read. Every size must
    // give the same rows.
    for (const std::size_t piece :
         { std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(1) << 20 }) {
        PieceSource source(csv, piece);
        QCOMPARE(described(readClassifier(source)), expected);
    }
}

void TestCsvReader::shouldStopEndlessInputAtALimit_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("repeated"); // each round, unless empty
    QTest::addColumn<int>("entryLimit");      // 0: the default
    QTest::addColumn<int>("fileLimit");       // 0: the default
    QTest::addColumn<InputError>("error");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("entries");   // handed over before the fault
    QTest::addColumn<int>("mostBytes"); // taken from the source: what leads to the fault and one piece more

    // Each row gives the expected error, line, message, the number of entries returned first, and
    // a ceiling on how many bytes the reader may pull from the endless source.
    const int K = 1024;
    QTest::newRow("zero bytes (/dev/zero)")
        << QByteArray() << QByteArray(1, '\0') << 0 << 0 << InputError::ControlCharacter << 1
        << QStringLiteral("нулевой байт — это не текстовый CSV-файл или он повреждён") << 0 << 64 * K;
    QTest::newRow("a name that never ends")
        << QByteArray("\"A\";\"01\";\"") << QByteArray("ж") << 0 << 0 << InputError::NameTooLong << 1
        << QStringLiteral("наименование длиннее 2000 байт") << 0 << 64 * K;
    QTest::newRow("an unquoted section that never ends")
        << QByteArray() << QByteArray("A") << 0 << 0 << InputError::FieldTooLong << 1
        << QStringLiteral("поле раздела длиннее 2000 байт") << 0 << 64 * K;
    QTest::newRow("blanks after a quote that never end")
        << QByteArray("\"A\"") << QByteArray(" ") << 0 << 0 << InputError::LineTooLong << 1
        << QStringLiteral("строка длиннее 16384 байт — в файле классификатора таких нет; проверьте, тот ли это файл")
        << 0 << 64 * K;
    QTest::newRow("fields that never end")
        << QByteArray("\"A\";\"01\";\"Раз\"") << QByteArray(";") << 0 << 0 << InputError::WrongFieldCount << 1
        << QStringLiteral(
               "в строке больше трёх полей, а должно быть 3 (раздел; код; наименование); точка с запятой внутри поля "
               "должна быть в кавычках")
        << 0 << 64 * K;
    QTest::newRow("the same line again and again")
        << QByteArray() << entryLine(1) << 0 << 0 << InputError::DuplicateCode << 2
        << QStringLiteral("код «1» повторяется, он уже был в строке 1") << 1 << 64 * K;
    QTest::newRow("blank lines that never end")
        << entryLine(1) << QByteArray(" \r\n") << 0 << 64 * K << InputError::FileTooLarge << 0
        << QStringLiteral("файл длиннее 65536 байт — классификатор намного меньше; проверьте, тот ли это файл") << 1
        << 2 * 64 * K;
    QTest::newRow("new entries that never end")
        << QByteArray() << QByteArray() << 1000 << 0 << InputError::TooManyEntries << 1001
        << QStringLiteral("записей больше 1000 — в классификаторе их около трёх тысяч; проверьте, тот ли это файл")
        << 1000 << 3 * 64 * K;
}

void TestCsvReader::shouldStopEndlessInputAtALimit()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, repeated);
    QFETCH(int, entryLimit);
    QFETCH(int, fileLimit);
    QFETCH(InputError, error);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(int, entries);
    QFETCH(int, mostBytes);

    ReadLimits limits;
    // A zero in the row keeps the default from `ReadLimits`.
    if (entryLimit > 0)
        limits.entries = std::size_t(entryLimit);
    if (fileLimit > 0)
        limits.fileBytes = std::uint64_t(fileLimit);
    // `repeated` is captured by reference, and it lives until the function returns, after the
    // source is last used.
    EndlessSource source(head, [&repeated](qint64 round) { return repeated.isEmpty() ? entryLine(round) : repeated; });
    ClassifierReader reader(source, limits);

    Entry entry;
    int handedOver = 0;
    // `next` returns false once it hits an error. Against an endless source nothing else can end
    // this loop.
    while (reader.next(entry))
        ++handedOver;

    QCOMPARE(failure(reader.error(), reader.errorLine()), failure(error, line));
    QCOMPARE(reader.message(), message);
    QCOMPARE(handedOver, entries);
    // Passing this bound shows the reader stopped pulling once the fault was found rather than
    // reading on. On failure it prints the actual byte count.
    QVERIFY2(source.handedOver() <= mostBytes, qPrintable(QString::number(source.handedOver())));
    // The reader's own count may not exceed what it was given, and it may fall short of it when
    // bytes read ahead are still unused.
    QVERIFY(reader.bytesRead() <= quint64(source.handedOver()));
}

void TestCsvReader::shouldDecideEncodingOnceForTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");

    const QByteArray ascii = "\"A\";\"01\";\"Plants\"\n";
    const QByteArray utf8 = "\"A\";\"02\";\"Лес\"\n";
    const QByteArray windows1251 = "\"A\";\"03\";\"\xcb\xe5\xf1\"\n"; // Лес
    const QByteArray bom = "\xEF\xBB\xBF";

    // An ASCII-only line does not settle the encoding. The Windows-1251 line that follows decides
    // it for the whole file.
    QTest::newRow("plain ASCII, then Windows-1251")
        << ascii + windows1251 << Encoding::Windows1251
        << QStringList { QStringLiteral("1|01|Plants"), QStringLiteral("2|03|Лес") } << QString();
    QTest::newRow("byte order mark and plain ASCII")
        << bom + ascii << Encoding::Utf8 << QStringList { QStringLiteral("1|01|Plants") } << QString();
    QTest::newRow("UTF-8, then a Windows-1251 line")
        << utf8 + ascii + windows1251 << Encoding::Utf8 << QStringList { failure(InputError::InvalidEncoding, 3) }
        << QStringLiteral("текст не в UTF-8, хотя строка 1 — в UTF-8; сохраните весь файл в одной кодировке");
    QTest::newRow("byte order mark, then a Windows-1251 line")
        << bom + windows1251 << Encoding::Utf8 << QStringList { failure(InputError::InvalidEncoding, 1) }
        << QStringLiteral(
               "текст не в UTF-8, хотя файл начинается с метки UTF-8 (BOM); сохраните весь файл в одной кодировке");
    // Windows-1251 takes nearly any byte, so later lines are read in it whatever they look like.
    QTest::newRow("Windows-1251, then bytes that would be UTF-8")
        << windows1251 + utf8 << Encoding::Windows1251
        << QStringList { QStringLiteral("1|03|Лес"), QStringLiteral("2|02|Р›РµСЃ") } << QString();
}

void TestCsvReader::shouldDecideEncodingOnceForTheWholeFile()
{
    QFETCH(QByteArray, csv);
    QFETCH(Encoding, encoding);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);

    // The whole buffer is parsed in one call through a view into `csv`, which stays alive until
    // the checks are done.
    const ParseResult result = parseClassifier(std::string_view(csv.constData(), std::size_t(csv.size())));

    QCOMPARE(described(result), expected);
    QCOMPARE(result.encoding, encoding);
    QCOMPARE(result.message, message);
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
