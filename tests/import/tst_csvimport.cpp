/*
 * Tests the CSV importer as library calls, without starting it as a separate program.
 * parseClassifier, isValidUtf8, windows1251ToUtf8 and entryCountText are checked directly, while
 * importFile and writeDatabase are run against files in a QTemporaryDir. The resulting database is
 * inspected through importfixture's read-only query(), classifierRows() and folderEntries().
 * Rejected input is checked twice, once in the parse result and once in the message and exit code
 * of importFile. Every test that writes also lists the folder afterwards, so a failed or replaced
 * import must leave no temporary file, journal or created folder behind.
 */
#include "import/csvimport.h"
#include "importfixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace csvimport;
using namespace importfixture;

// Registers the two enums so QTest::addColumn and QFETCH can carry them as data columns.
Q_DECLARE_METATYPE(csvimport::InputError)
Q_DECLARE_METATYPE(csvimport::Encoding)

namespace {

QString officialCsv()
{
    // The official classifier file's path, fixed at build time by the TARLIS_CLASSIFIER_CSV macro.
    return QStringLiteral(TARLIS_CLASSIFIER_CSV);
}

QByteArray repeated(const char *utf8, int times)
{
    // Repeats the given UTF-8 text. The two-byte "ж" repeated MaxNameBytes / 2 times is exactly
    // MaxNameBytes bytes when that limit is even.
    return QByteArray(utf8).repeated(times);
}

} // namespace

class TestCsvImport : public QObject
{
    Q_OBJECT

private slots:
    void shouldImportEntriesInFileOrder_data();
    void shouldImportEntriesInFileOrder();
    void shouldRejectBadInputNamingTheLine_data();
    void shouldRejectBadInputNamingTheLine();
    void shouldDetectUtf8_data();
    void shouldDetectUtf8();
    void shouldDecodeWindows1251_data();
    void shouldDecodeWindows1251();
    void shouldWriteOrdinaryRollbackJournalDatabase();
    void shouldReplaceExistingTargetOnlyWhenAsked();
    void shouldLeaveOldDatabaseUntouchedWhenInputIsBad();
    void shouldLeaveNothingBehindWhenTargetCannotBeWritten_data();
    void shouldLeaveNothingBehindWhenTargetCannotBeWritten();
    void shouldCreateMissingFoldersOnlyOnSuccess();
    void shouldNameEntryCountInRussian_data();
    void shouldNameEntryCountInRussian();
    void shouldImportOfficialFile();
};

void TestCsvImport::shouldImportEntriesInFileOrder_data()
{
    // csv is the file's bytes, encoding is the one importFile must report, and rows are the
    // expected table rows as "id|CODE|NAME".
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QStringList>("rows");

    // A heading's code is blank, so the row stores the section letter as its CODE. Ids follow the
    // lines in file order, starting at 1.
    QTest::newRow("headings and codes") << QByteArray("\"A\";\" \";\"СЕЛЬСКОЕ ХОЗЯЙСТВО\"\n"
                                                      "\"A\";\"01\";\"Растениеводство\"\n"
                                                      "\"A\";\"01.11.1\";\"Выращивание зерновых культур\"\n"
                                                      "\"B\";\" \";\"ДОБЫЧА ПОЛЕЗНЫХ ИСКОПАЕМЫХ\"\n"
                                                      "\"B\";\"05\";\"Добыча угля\"\n")
                                        << Encoding::Utf8
                                        << QStringList { QStringLiteral("1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"),
                                                         QStringLiteral("2|01|Растениеводство"),
                                                         QStringLiteral("3|01.11.1|Выращивание зерновых культур"),
                                                         QStringLiteral("4|B|ДОБЫЧА ПОЛЕЗНЫХ ИСКОПАЕМЫХ"),
                                                         QStringLiteral("5|05|Добыча угля") };

    QTest::newRow("semicolons inside quotes")
        << QByteArray("\"D\";\"35\";\"Обеспечение энергией; кондиционирование воздуха\"\n"
                      "\"E\";\"38\";\";начало;середина;конец;\"\n")
        << Encoding::Utf8
        << QStringList { QStringLiteral("1|35|Обеспечение энергией; кондиционирование воздуха"),
                         QStringLiteral("2|38|;начало;середина;конец;") };

    // A doubled quote inside a quoted field is one literal quote. The third line's field of four
    // quotes therefore holds a single quote.
    QTest::newRow("doubled quotes") << QByteArray("\"C\";\"10\";\"Производство \"\"мясных\"\" продуктов\"\n"
                                                  "\"C\";\"11\";\"\"\"Напитки\"\"\"\n"
                                                  "\"C\";\"12\";\"\"\"\"\n")
                                    << Encoding::Utf8
                                    << QStringList { QStringLiteral("1|10|Производство \"мясных\" продуктов"),
                                                     QStringLiteral("2|11|\"Напитки\""), QStringLiteral("3|12|\"") };

    QTest::newRow("crlf line ends")
        << QByteArray("\"F\";\" \";\"СТРОИТЕЛЬСТВО\"\r\n\"F\";\"41\";\"Строительство зданий\"\r\n") << Encoding::Utf8
        << QStringList { QStringLiteral("1|F|СТРОИТЕЛЬСТВО"), QStringLiteral("2|41|Строительство зданий") };

    QTest::newRow("no final newline") << QByteArray(
        "\"F\";\"41\";\"Строительство зданий\"\n\"F\";\"42\";\"Строительство инженерных сооружений\"")
                                      << Encoding::Utf8
                                      << QStringList { QStringLiteral("1|41|Строительство зданий"),
                                                       QStringLiteral("2|42|Строительство инженерных сооружений") };

    // The byte order mark is dropped and the encoding is still reported as UTF-8.
    QTest::newRow("utf-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF\"P\";\" \";\"ОБРАЗОВАНИЕ\"\n\"P\";\"85\";\"Образование\"\n") << Encoding::Utf8
        << QStringList { QStringLiteral("1|P|ОБРАЗОВАНИЕ"), QStringLiteral("2|85|Образование") };

    // "СЕЛЬСКОЕ ХОЗЯЙСТВО", "Ёлочные игрушки — «ёж» № 5", "Производство „лёгких“ изделий…"
    QTest::newRow("windows-1251, crlf, no final newline")
        << QByteArray("\"A\";\" \";\"\xd1\xc5\xcb\xdc\xd1\xca\xce\xc5 \xd5\xce\xc7\xdf\xc9\xd1\xd2\xc2\xce\"\r\n"
                      "\"A\";\"01\";\"\xa8\xeb\xee\xf7\xed\xfb\xe5 \xe8\xe3\xf0\xf3\xf8\xea\xe8 "
                      "\x97 \xab\xb8\xe6\xbb \xb9 5\"\r\n"
                      "\"A\";\"02\";\"\xcf\xf0\xee\xe8\xe7\xe2\xee\xe4\xf1\xf2\xe2\xee "
                      "\x84\xeb\xb8\xe3\xea\xe8\xf5\x93 \xe8\xe7\xe4\xe5\xeb\xe8\xe9\x85\"")
        << Encoding::Windows1251
        << QStringList { QStringLiteral("1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"), QStringLiteral("2|01|Ёлочные игрушки — «ёж» № 5"),
                         QStringLiteral("3|02|Производство „лёгких“ изделий…") };

    // Empty lines, and a line of only spaces and CR, give no entry and no error.
    QTest::newRow("blank lines skipped") << QByteArray(
        "\n\"H\";\"49\";\"Деятельность сухопутного транспорта\"\n\n  \r\n"
        "\"H\";\"50\";\"Деятельность водного транспорта\"\n\n\n")
                                         << Encoding::Utf8
                                         << QStringList { QStringLiteral("1|49|Деятельность сухопутного транспорта"),
                                                          QStringLiteral("2|50|Деятельность водного транспорта") };

    // Ids follow the file's order, not the order of the codes.
    QTest::newRow("published order kept")
        << QByteArray("\"C\";\"14.11.2\";\"Второй\"\n\"C\";\"14.11.1\";\"Первый\"\n\"C\";\"14.11\";\"Группа\"\n")
        << Encoding::Utf8
        << QStringList { QStringLiteral("1|14.11.2|Второй"), QStringLiteral("2|14.11.1|Первый"),
                         QStringLiteral("3|14.11|Группа") };

    // The section letter and code lose surrounding spaces, so a code of only spaces becomes a
    // heading. The name keeps its spaces exactly.
    QTest::newRow("blanks around code trimmed, name verbatim")
        << QByteArray("\" J \";\"  \";\"ИНФОРМАЦИЯ\"\n\"J\";\" 58 \";\" чулочно- носочных  \"\n") << Encoding::Utf8
        << QStringList { QStringLiteral("1|J|ИНФОРМАЦИЯ"), QStringLiteral("2|58| чулочно- носочных  ") };

    QTest::newRow("unquoted fields") << QByteArray("A;01;Растениеводство\n") << Encoding::Utf8
                                     << QStringList { QStringLiteral("1|01|Растениеводство") };

    // Both fields sit exactly at their byte limits and must still be accepted.
    const QByteArray longestCode(int(MaxCodeBytes), '9');
    const QByteArray longestName = repeated("ж", int(MaxNameBytes) / 2);
    QTest::newRow("longest code and name")
        << QByteArray("\"Z\";\"" + longestCode + "\";\"" + longestName + "\"\n") << Encoding::Utf8
        << QStringList { QStringLiteral("1|") + QString::fromLatin1(longestCode) + u'|'
                         + QString::fromUtf8(longestName) };
}

void TestCsvImport::shouldImportEntriesInFileOrder()
{
    QFETCH(QByteArray, csv);
    QFETCH(Encoding, encoding);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath(QStringLiteral("okved.csv"));
    const QString dbPath = dir.filePath(QStringLiteral("tarlis.db"));
    QVERIFY(writeFile(csvPath, csv));

    // The third argument is false: the target does not exist yet, so no replacement is needed.
    const ImportResult result = importFile(csvPath, dbPath, false);

    QCOMPARE(result.exitCode, int(ExitSuccess));
    QCOMPARE(result.encoding, encoding);
    QCOMPARE(result.count, std::size_t(rows.size()));
    QCOMPARE(classifierRows(dbPath), rows);
    // The folder listing shows that only the input and the database remain, with no temporary or
    // journal file.
    QCOMPARE(folderEntries(dir.path()), (QStringList { QStringLiteral("okved.csv"), QStringLiteral("tarlis.db") }));
}

void TestCsvImport::shouldRejectBadInputNamingTheLine_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<InputError>("error");
    QTest::addColumn<int>("line");

    const QByteArray good = "\"A\";\"01\";\"Растениеводство\"\n";
    const QByteArray good2 = "\"A\";\"02\";\"Лесоводство\"\n";

    QTest::newRow("two fields") << good + "\"A\";\"02\"\n" + good2 << InputError::WrongFieldCount << 2;
    QTest::newRow("four fields after a blank line") << good + "\n\"A\";\"02\";\"Лесоводство\";\"лишнее\"\n"
                                                    << InputError::WrongFieldCount << 3;
    QTest::newRow("semicolon outside quotes") << good + good2 + "\"A\";\"03\";\"Рыболовство\";рыбоводство\n"
                                              << InputError::WrongFieldCount << 3;
    QTest::newRow("unterminated quote mid-file")
        << good + "\"A\";\"02\";\"Лесоводство\n" + "\"A\";\"03\";\"Рыболовство\"\n" + good2
        << InputError::UnterminatedQuote << 2;
    QTest::newRow("unterminated quote on last line") << good + "\"A\";\"02\";\"Лесоводство\n"
                                                     << InputError::UnterminatedQuote << 2;
    QTest::newRow("unterminated quote without final newline")
        << good + "\"A\";\"02\";\"Лесоводство" << InputError::UnterminatedQuote << 2;
    QTest::newRow("single quote inside a name") << good + "\"C\";\"10\";\"Производство \"мясных\" продуктов\"\n"
                                                << InputError::MisplacedQuote << 2;
    QTest::newRow("text after closing quote") << good + good2 + "\"A\";\"03\"x;\"Рыболовство\"\n"
                                              << InputError::MisplacedQuote << 3;
    // A CR that is not followed by LF does not end the line. A second record after it on the same
    // line is rejected.
    QTest::newRow("bare carriage return inside a line")
        << good + "\"A\";\"02\";\"Лесоводство\"\r\"A\";\"03\";\"Рыболовство\"\n"
        << InputError::SeveralRecordsOnLine << 2;
    QTest::newRow("tab inside a name") << good + "\"A\";\"02\";\"Лесо\tводство\"\n"
                                       << InputError::ControlCharacter << 2;
    QTest::newRow("neither code nor section") << good + "\"\";\" \";\"РАЗДЕЛ\"\n" << InputError::MissingCode << 2;
    QTest::newRow("empty name") << good + good2 + "\"A\";\"03\";\"\"\n" << InputError::EmptyName << 3;
    // One byte over MaxCodeBytes.
    QTest::newRow("code over 32 bytes") << good + "\"A\";\"" + QByteArray(int(MaxCodeBytes) + 1, '1')
            + "\";\"Длинный код\"\n" << InputError::CodeTooLong
                                        << 2;
    // MaxNameBytes bytes of "ж" plus one more byte, "z".
    QTest::newRow("name over 2000 bytes") << good + "\"A\";\"02\";\"" + repeated("ж", int(MaxNameBytes) / 2) + "z\"\n"
                                          << InputError::NameTooLong << 2;
    // 1001 letters are 1001 bytes in Windows-1251 but 2002 in UTF-8, which is what is stored.
    QTest::newRow("windows-1251 name over 2000 bytes once converted")
        << QByteArray("\"A\";\"01\";\"") + QByteArray(int(MaxNameBytes) / 2 + 1, '\xc6') + "\"\n"
        << InputError::NameTooLong << 1;
    QTest::newRow("duplicate code") << good + good2 + "\"A\";\"03\";\"Рыболовство\"\n" + "\"A\";\"02\";\"Ещё раз\"\n"
                                    << InputError::DuplicateCode << 4;
    QTest::newRow("duplicate section heading") << "\"A\";\" \";\"РАЗДЕЛ\"\n" + good + "\"A\";\" \";\"ОПЯТЬ\"\n"
                                               << InputError::DuplicateCode << 3;
    QTest::newRow("crlf file, bad third line")
        << QByteArray("\"A\";\"01\";\"Раз\"\r\n\"A\";\"02\";\"Два\"\r\n\"A\";\"03\"\r\n") << InputError::WrongFieldCount
        << 3;
    QTest::newRow("byte undefined in windows-1251")
        << QByteArray("\"A\";\"01\";\"\xd0\xe0\xe7\"\n\"A\";\"02\";\"\xc4\xe2\xe0\"\n\"A\";\"03\";\"\x98\"\n")
        << InputError::InvalidEncoding << 3;
    QTest::newRow("empty file") << QByteArray() << InputError::NoEntries << 0;
    QTest::newRow("byte order mark and blank lines only")
        << QByteArray("\xEF\xBB\xBF\n \r\n\n") << InputError::NoEntries << 0;
}

void TestCsvImport::shouldRejectBadInputNamingTheLine()
{
    QFETCH(QByteArray, csv);
    QFETCH(InputError, error);
    QFETCH(int, line);

    // The parser's result is checked before importFile, and a failed parse must return no entries
    // at all.
    const ParseResult parsed = parseClassifier(std::string_view(csv.constData(), std::size_t(csv.size())));
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.line, line);
    QVERIFY(parsed.entries.empty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath(QStringLiteral("okved.csv"));
    QVERIFY(writeFile(csvPath, csv));

    // The target sits in a BASE folder that does not exist yet.
    const ImportResult result = importFile(csvPath, dir.filePath(QStringLiteral("BASE/tarlis.db")), false);

    QCOMPARE(result.exitCode, int(ExitBadInput));
    // The message must name the input by its native path, and the line as "строка N:" when there
    // is one.
    QVERIFY2(result.message.contains(QDir::toNativeSeparators(csvPath)), qPrintable(result.message));
    if (line > 0)
        QVERIFY2(result.message.contains(QStringLiteral("строка %1:").arg(line)), qPrintable(result.message));
    // Only the input file is left, so BASE was not created for a rejected import.
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("okved.csv") });
}

void TestCsvImport::shouldDetectUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ascii") << QByteArray("\"A\";\"01\";\"x\"") << true;
    QTest::newRow("two, three and four bytes") << QByteArray("ж€😀") << true;
    // This row and the three after it test the edges of well-formed UTF-8 that a simple decoder
    // may get wrong.
    QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("windows-1251 letters") << QByteArray("\xd0\xe0\xe7") << false;
    QTest::newRow("overlong two bytes") << QByteArray("\xC1\xBF") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x9F\xBF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("truncated at the end") << QByteArray("abc\xD0") << false;
    QTest::newRow("lone continuation byte") << QByteArray("a\x80") << false;
}

void TestCsvImport::shouldDetectUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    QCOMPARE(isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))), valid);
}

void TestCsvImport::shouldDecodeWindows1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // capitals and smalls take the bytes 0xC0–0xDF and 0xE0–0xFF in order. upper takes 0x80–0xBF,
    // leaving out 0x98, the byte that the rejection data names as undefined in Windows-1251.
    QByteArray capitals, smalls, upper;
    for (int c = 0xC0; c <= 0xDF; ++c)
        capitals += char(c);
    for (int c = 0xE0; c <= 0xFF; ++c)
        smalls += char(c);
    for (int c = 0x80; c <= 0xBF; ++c) {
        if (c != 0x98)
            upper += char(c);
    }

    QTest::newRow("capital letters") << capitals << QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    QTest::newRow("small letters") << smalls << QStringLiteral("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    QTest::newRow("bytes 0x80 to 0xBF")
        << upper << QStringLiteral("ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї");
    QTest::newRow("ascii unchanged") << QByteArray("\"A\";\"01.1\";\r\n") << QStringLiteral("\"A\";\"01.1\";\r\n");
}

void TestCsvImport::shouldDecodeWindows1251()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    std::string out;
    // Conversion must succeed for every byte given here, and the whole string must map to the
    // expected text.
    QVERIFY(windows1251ToUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())), out));
    QCOMPARE(QString::fromStdString(out), text);
}

void TestCsvImport::shouldWriteOrdinaryRollbackJournalDatabase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath(QStringLiteral("okved.csv"));
    const QString dbPath = dir.filePath(QStringLiteral("tarlis.db"));
    QVERIFY(writeFile(csvPath, "\"A\";\" \";\"РАЗДЕЛ\"\n\"A\";\"01\";\"Растениеводство\"\n"));

    QCOMPARE(importFile(csvPath, dbPath, false).exitCode, int(ExitSuccess));

    // The database holds this single table and nothing else, with exactly this schema.
    QCOMPARE(query(dbPath, "SELECT type, name, sql FROM sqlite_master"),
             QStringList {
                 QStringLiteral("table|CODEVDT|CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)") });
    // The file must be in the ordinary delete journal mode and pass the engine's own integrity
    // check.
    QCOMPARE(query(dbPath, "PRAGMA journal_mode"), QStringList { QStringLiteral("delete") });
    QCOMPARE(query(dbPath, "PRAGMA integrity_check"), QStringList { QStringLiteral("ok") });
    // Row 2 is the "01" entry. Its id is stored as an integer and its code and name as text.
    QCOMPARE(query(dbPath, "SELECT typeof(id), typeof(CODE), typeof(NAME) FROM CODEVDT WHERE id = 2"),
             QStringList { QStringLiteral("integer|text|text") });
    // Bytes 18 and 19 of the header are 1 for a rollback-journal file and 2 for WAL.
    const QByteArray header = readFile(dbPath).left(20);
    // Both bytes must be 1.
    QCOMPARE(header.mid(18, 2), QByteArray("\x01\x01", 2));
    // Permissions as of any new file in the folder, not those of a private temporary file.
    const QString plainPath = dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeFile(plainPath, "x"));
    QCOMPARE(QFileInfo(dbPath).permissions(), QFileInfo(plainPath).permissions());
}

void TestCsvImport::shouldReplaceExistingTargetOnlyWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString oldCsv = dir.filePath(QStringLiteral("old.csv"));
    const QString newCsv = dir.filePath(QStringLiteral("new.csv"));
    const QString dbPath = dir.filePath(QStringLiteral("tarlis.db"));
    QVERIFY(writeFile(oldCsv, "\"A\";\"01\";\"Старое\"\n"));
    QVERIFY(writeFile(newCsv, "\"B\";\"05\";\"Новое\"\n\"B\";\"06\";\"Ещё новое\"\n"));
    QCOMPARE(importFile(oldCsv, dbPath, false).exitCode, int(ExitSuccess));
    const QByteArray before = readFile(dbPath);

    // Without force an existing target is refused, the message points to --force, and the file's
    // bytes stay as they were.
    const ImportResult refused = importFile(newCsv, dbPath, false);
    QCOMPARE(refused.exitCode, int(ExitCannotWrite));
    QVERIFY2(refused.message.contains(QStringLiteral("--force")), qPrintable(refused.message));
    QCOMPARE(readFile(dbPath), before);

    // writeDatabase refuses the same way when called directly, before any byte is written.
    QCOMPARE(writeDatabase({ { "X", "Из кода", 1 } }, dbPath, false).status, WriteStatus::TargetExists);
    QCOMPARE(readFile(dbPath), before);

    // With force the new rows replace the old ones completely, with ids starting again at 1.
    QCOMPARE(importFile(newCsv, dbPath, true).exitCode, int(ExitSuccess));
    QCOMPARE(classifierRows(dbPath), (QStringList { QStringLiteral("1|05|Новое"), QStringLiteral("2|06|Ещё новое") }));
    // No backup or temporary copy of the old database remains.
    QCOMPARE(folderEntries(dir.path()),
             (QStringList { QStringLiteral("new.csv"), QStringLiteral("old.csv"), QStringLiteral("tarlis.db") }));
}

void TestCsvImport::shouldLeaveOldDatabaseUntouchedWhenInputIsBad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString goodCsv = dir.filePath(QStringLiteral("good.csv"));
    const QString badCsv = dir.filePath(QStringLiteral("bad.csv"));
    const QString dbPath = dir.filePath(QStringLiteral("tarlis.db"));
    QVERIFY(writeFile(goodCsv, "\"A\";\"01\";\"Растениеводство\"\n"));
    QByteArray bad;
    for (int i = 1; i <= 500; ++i)
        bad += "\"A\";\"" + QByteArray::number(i) + "\";\"Запись\"\n";
    bad += "\"A\";\"501\";\"Без конца\n";
    QVERIFY(writeFile(badCsv, bad));
    QCOMPARE(importFile(goodCsv, dbPath, false).exitCode, int(ExitSuccess));
    const QByteArray before = readFile(dbPath);
    const QStringList entriesBefore = folderEntries(dir.path());

    // Force is on, so the existing file is not what stops the write. The bad input alone must
    // leave it byte-for-byte as it was, with the folder unchanged.
    const ImportResult result = importFile(badCsv, dbPath, true);

    QCOMPARE(result.exitCode, int(ExitBadInput));
    QVERIFY2(result.message.contains(QStringLiteral("строка 501:")), qPrintable(result.message));
    QCOMPARE(readFile(dbPath), before);
    QCOMPARE(folderEntries(dir.path()), entriesBefore);
}

void TestCsvImport::shouldLeaveNothingBehindWhenTargetCannotBeWritten_data()
{
    // folder and file are created before the import to block it. target is relative to the
    // temporary folder. message is a part the error text must contain.
    QTest::addColumn<QString>("folder"); // put in the way beforehand, if any
    QTest::addColumn<QString>("file");   // put in the way beforehand, if any
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    // 300 two-byte letters make a name of 600 bytes, longer than common file systems allow for one
    // name.
    const QString tooLong(300, u'ж');
    // The target path is an existing directory.
    QTest::newRow("target is a folder") << QStringLiteral("tarlis.db") << QString() << QStringLiteral("tarlis.db")
                                        << QStringLiteral("это папка");
    // BASE is a plain file, so a database cannot be placed inside it.
    QTest::newRow("parent folder is a file")
        << QString() << QStringLiteral("BASE") << QStringLiteral("BASE/tarlis.db") << QStringLiteral("BASE");
    // The folder sub cannot be made under the file BASE.
    QTest::newRow("grandparent folder is a file")
        << QString() << QStringLiteral("BASE") << QStringLiteral("BASE/sub/tarlis.db")
        << QStringLiteral("не удаётся создать папку");
    // BASE is created first and must go again.
    QTest::newRow("folder name too long")
        << QString() << QString() << QStringLiteral("BASE/") + tooLong + QStringLiteral("/tarlis.db")
        << QStringLiteral("не удаётся создать папку");
    // BASE can be created here, but the file in it cannot. The folder listing shows BASE removed
    // again.
    QTest::newRow("file name too long") << QString() << QString()
                                        << QStringLiteral("BASE/") + tooLong + QStringLiteral(".db")
                                        << QStringLiteral("не удаётся создать файл");
}

void TestCsvImport::shouldLeaveNothingBehindWhenTargetCannotBeWritten()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath(QStringLiteral("okved.csv"));
    QVERIFY(writeFile(csvPath, "\"A\";\"01\";\"Растениеводство\"\n"));
    if (!folder.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir(folder));
    if (!file.isEmpty())
        QVERIFY(writeFile(dir.filePath(file), "not a folder"));
    const QStringList before = folderEntries(dir.path());

    // Force is on, so the existing folder in the first row is not refused for simply existing.
    const ImportResult result = importFile(csvPath, dir.filePath(target), true);

    QCOMPARE(result.exitCode, int(ExitCannotWrite));
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    // Nothing created along the way remains, and a folder that was in the way stays empty.
    QCOMPARE(folderEntries(dir.path()), before);
    if (!folder.isEmpty())
        QCOMPARE(folderEntries(dir.filePath(folder)), QStringList());
}

void TestCsvImport::shouldCreateMissingFoldersOnlyOnSuccess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString goodCsv = dir.filePath(QStringLiteral("good.csv"));
    const QString badCsv = dir.filePath(QStringLiteral("bad.csv"));
    // Two folder levels are missing. They must appear only after a successful import.
    const QString dbPath = dir.filePath(QStringLiteral("BASE/2024/tarlis.db"));
    QVERIFY(writeFile(goodCsv, "\"A\";\"01\";\"Растениеводство\"\n"));
    QVERIFY(writeFile(badCsv, "\"A\";\"01\";\"Растениеводство\"\n\"A\";\"01\";\"Повтор\"\n"));

    // The duplicate code fails the import before BASE is created, so only the two inputs are
    // listed.
    QCOMPARE(importFile(badCsv, dbPath, false).exitCode, int(ExitBadInput));
    QCOMPARE(folderEntries(dir.path()), (QStringList { QStringLiteral("bad.csv"), QStringLiteral("good.csv") }));

    QCOMPARE(importFile(goodCsv, dbPath, false).exitCode, int(ExitSuccess));
    QCOMPARE(classifierRows(dbPath), QStringList { QStringLiteral("1|01|Растениеводство") });
    // The new folder holds only the database, with no journal left beside it.
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("BASE/2024"))), QStringList { QStringLiteral("tarlis.db") });
}

void TestCsvImport::shouldNameEntryCountInRussian_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    // The word follows the Russian plural rules. A last digit of 1 (except 11) gives "запись", so
    // 21 → "21 запись". Last digits 2–4 (except 12–14) give "записи", so 123 → "123 записи".
    // Everything else gives "записей", so 112, whose last two digits are 12, → "112 записей".
    QTest::newRow("1") << 1 << QStringLiteral("1 запись");
    QTest::newRow("3") << 3 << QStringLiteral("3 записи");
    QTest::newRow("5") << 5 << QStringLiteral("5 записей");
    QTest::newRow("11") << 11 << QStringLiteral("11 записей");
    QTest::newRow("14") << 14 << QStringLiteral("14 записей");
    QTest::newRow("21") << 21 << QStringLiteral("21 запись");
    QTest::newRow("112") << 112 << QStringLiteral("112 записей");
    QTest::newRow("123") << 123 << QStringLiteral("123 записи");
    QTest::newRow("2950") << 2950 << QStringLiteral("2950 записей");
}

void TestCsvImport::shouldNameEntryCountInRussian()
{
    QFETCH(int, count);
    QFETCH(QString, text);

    QCOMPARE(entryCountText(std::size_t(count)), text);
}

void TestCsvImport::shouldImportOfficialFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dbPath = dir.filePath(QStringLiteral("BASE/tarlis.db"));
    const QByteArray official = readFile(officialCsv());
    // The official file uses LF line ends only and ends with a newline.
    QVERIFY(official.endsWith('\n'));
    QVERIFY(!official.contains('\r'));

    const ImportResult result = importFile(officialCsv(), dbPath, false);

    QCOMPARE(result.exitCode, int(ExitSuccess));
    QCOMPARE(result.encoding, Encoding::Utf8);
    // 2950 entries with ids 1 to 2950 and no gaps.
    QCOMPARE(query(dbPath, "SELECT count(*), min(id), max(id) FROM CODEVDT"),
             QStringList { QStringLiteral("2950|1|2950") });
    // Rows 548 and 549 keep the published order, with 14.11.2 before 14.11.1.
    QCOMPARE(query(dbPath, "SELECT id, CODE, NAME FROM CODEVDT WHERE id IN (1, 548, 549) ORDER BY id"),
             (QStringList { QStringLiteral("1|A|СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО, ОХОТА, РЫБОЛОВСТВО И РЫБОВОДСТВО"),
                            QStringLiteral("548|14.11.2|Пошив одежды из кожи по индивидуальному заказу населения"),
                            QStringLiteral("549|14.11.1|Производство одежды из кожи, "
                                           "кроме изготовленных по индивидуальному заказу") }));
    QCOMPARE(query(dbPath, "SELECT NAME FROM CODEVDT WHERE CODE = '62.01'"),
             QStringList { QStringLiteral("Разработка компьютерного программного обеспечения") });
    // The codes one character long are the 21 section headings, A to U.
    QCOMPARE(query(dbPath, "SELECT group_concat(CODE, '') FROM CODEVDT WHERE length(CODE) = 1"),
             QStringList { QStringLiteral("ABCDEFGHIJKLMNOPQRSTU") });
    // Spot checks of codes from each level of the hierarchy, each of which must be present.
    for (const char *code : { "01", "01.1", "01.11", "01.11.1", "62", "62.01", "62.02", "62.09", "99" })
        QVERIFY2(query(dbPath,
                       qPrintable(QStringLiteral("SELECT 1 FROM CODEVDT WHERE CODE = '%1'").arg(QLatin1String(code))))
                     == QStringList { QStringLiteral("1") },
                 code);
}

// No GUI is needed, so the test runs without building a QApplication.
QTEST_GUILESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
