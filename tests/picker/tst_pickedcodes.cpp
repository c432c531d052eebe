// The list of picked codes without a window: its order, the main code, and what is copied and
// saved from it, the workbook read back by openpyxl.

#include "common/fixture.h"
#include "forms/pickedcodes.h"
#include "forms/pickedworkbook.h"
#include "picker/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPickedCodes : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepTheMainCodeFirstThenCodeOrder();
    void shouldCopyAndSaveValuesSafely();
    void shouldTellCodesAFormDoesNotTake();
    void shouldMakeAWorkbookOfTextCellsUnderABoldHeader();
    void shouldMakeNoWorkbookOfPartsCutShort();
};

namespace {

QString listed(const PickedCodes &codes)
{
    QStringList text;
    for (const PickedCodes::Item &item : codes.items())
        text.append(item.code == codes.mainCode() ? QStringLiteral("*") + item.code : item.code);
    return text.join(QLatin1Char(' '));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// While it lives, the temporary folder is one of the test's own.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : m_before(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~TemporaryFolder() { qputenv("TMPDIR", m_before); }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    [[nodiscard]] QStringList entries() const
    {
        return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_before;
};

} // namespace

void TestPickedCodes::shouldKeepTheMainCodeFirstThenCodeOrder()
{
    PickedCodes codes;
    QVERIFY(codes.add(QStringLiteral("62.01"), QStringLiteral("Разработка")));
    QVERIFY(codes.add(QStringLiteral("47.91"), QStringLiteral("Торговля")));
    QVERIFY(codes.add(QStringLiteral("56.10"), QStringLiteral("Рестораны")));
    QVERIFY(!codes.add(QStringLiteral("47.91"), QStringLiteral("Торговля")));
    QCOMPARE(listed(codes), QStringLiteral("47.91 56.10 62.01"));

    codes.setMain(QStringLiteral("62.01"));
    QCOMPARE(listed(codes), QStringLiteral("*62.01 47.91 56.10"));
    codes.setMain(QStringLiteral("99.99")); // not listed: nothing changes
    QCOMPARE(listed(codes), QStringLiteral("*62.01 47.91 56.10"));
    codes.setMain(QStringLiteral("56.10"));
    QCOMPARE(listed(codes), QStringLiteral("*56.10 47.91 62.01"));

    codes.remove(QStringLiteral("56.10"));
    QCOMPARE(listed(codes), QStringLiteral("47.91 62.01"));
    QCOMPARE(codes.mainCode(), QString());
}

void TestPickedCodes::shouldCopyAndSaveValuesSafely()
{
    PickedCodes codes;
    codes.add(QStringLiteral("62.01"), QStringLiteral("Разработка; \"программ\"\tи сайтов"));
    codes.add(QStringLiteral("=1+2"), QStringLiteral("-5\nстрок"));
    codes.setMain(QStringLiteral("62.01"));

    QCOMPARE(codes.clipboardText(), QStringLiteral("62.01\tРазработка; \"программ\" и сайтов\n'=1+2\t'-5 строк"));
    const QByteArray csv = codes.csv();
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(csv.mid(3)),
             QStringLiteral("Код;Наименование;Основной\r\n"
                            "62.01;\"Разработка; \"\"программ\"\" и сайтов\";да\r\n"
                            "'=1+2;'-5 строк;\r\n"));
}

void TestPickedCodes::shouldTellCodesAFormDoesNotTake()
{
    PickedCodes codes;
    codes.add(QStringLiteral("45.2"), QStringLiteral("Обслуживание"));
    codes.add(QStringLiteral("45.20"), QStringLiteral("Обслуживание"));
    codes.add(QStringLiteral("G"), QStringLiteral("Торговля"));
    QCOMPARE(codes.shortCodes(), QStringList({ QStringLiteral("45.2"), QStringLiteral("G") }));
}

void TestPickedCodes::shouldMakeAWorkbookOfTextCellsUnderABoldHeader()
{
    // Given codes a spreadsheet reads as dates or a formula when they come as plain text
    PickedCodes codes;
    codes.add(QStringLiteral("10.12"), QStringLiteral("Переработка и консервирование мяса птицы"));
    codes.add(QStringLiteral("01.11"),
              QStringLiteral("Выращивание зерновых (кроме риса), зернобобовых культур и семян масличных культур"));
    codes.add(QStringLiteral("62.01"), QStringLiteral("Разработка компьютерного программного обеспечения"));
    codes.add(QStringLiteral("=1+2"), QStringLiteral("-5; \"строк\""));
    codes.setMain(QStringLiteral("62.01"));

    // When they are made a workbook, and openpyxl reads it
    QTemporaryDir folder;
    const TemporaryFolder temporary;
    const PickedWorkbook workbook = makePickedWorkbook(codes);
    QCOMPARE(workbook.failure, QString());
    const QString path = folder.filePath(QStringLiteral("коды.xlsx"));
    QVERIFY(writeFile(path, workbook.bytes));
    QStringList read = readWorkbook(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // Then every value is a text cell as written, the header bold, the main code first and marked
    const QString widths = read.isEmpty() ? QString() : read.takeLast();
    QCOMPARE(read.join(QLatin1Char('\n')),
             QStringLiteral("Коды ОКВЭД\n"
                            "s*:Код | s*:Наименование | s*:Основной\n"
                            "s@:62.01 | s@:Разработка компьютерного программного обеспечения | s@:да\n"
                            "s@:01.11 | s@:Выращивание зерновых (кроме риса), зернобобовых культур и семян "
                            "масличных культур | n:\n"
                            "s@:10.12 | s@:Переработка и консервирование мяса птицы | n:\n"
                            "s@:=1+2 | s@:-5; \"строк\" | n:"));
    // and each column is as wide as its longest value, and not much wider
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^widths A=([\\d.]+) B=([\\d.]+) C=([\\d.]+)$")).match(widths);
    QVERIFY2(match.hasMatch(), qPrintable(widths));
    const QList<int> longest = { 5, 81, 8 };
    for (int column = 0; column < longest.size(); ++column) {
        const double width = match.captured(column + 1).toDouble();
        QVERIFY2(width >= longest.at(column) && width <= longest.at(column) + 4, qPrintable(widths));
    }
    // and nothing of the making is left in the temporary folder
    QCOMPARE(temporary.entries(), QStringList());
}

void TestPickedCodes::shouldMakeNoWorkbookOfPartsCutShort()
{
    // Given a list whose workbook packs into far less than its largest part
    PickedCodes codes;
    for (int i = 0; i < 300; ++i) {
        codes.add(QStringLiteral("%1.%2").arg(10 + i / 100).arg(i % 100, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Производство прочих изделий, не включённых в другие группировки, вид %1").arg(i));
    }
    QTemporaryDir folder;
    const TemporaryFolder temporary;
    const PickedWorkbook whole = makePickedWorkbook(codes);
    QCOMPARE(whole.failure, QString());
    const QString path = folder.filePath(QStringLiteral("коды.xlsx"));
    QVERIFY(writeFile(path, whole.bytes));
    QProcess sizes;
    sizes.start(QStringLiteral("/usr/bin/python3"),
                { QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))"),
                  path });
    QVERIFY(sizes.waitForFinished(60000) && sizes.exitCode() == 0);
    const qint64 largestPart = sizes.readAllStandardOutput().trimmed().toLongLong();
    const rlim_t limit = rlim_t(whole.bytes.size()) + 4096;
    QVERIFY2(largestPart > qint64(limit), qPrintable(QString::number(largestPart)));

    // When it is made again while no file may grow past the packed workbook and a little more
    PickedWorkbook cut;
    {
        const fixture::FileSizeLimit sizeLimit(limit);
        cut = makePickedWorkbook(codes);
    }

    // Then no workbook comes of it, the reason says where it failed, and nothing is left
    QCOMPARE(cut.bytes, QByteArray());
    QVERIFY2(cut.failure.contains(QStringLiteral("временной папке")), qPrintable(cut.failure));
    QCOMPARE(temporary.entries(), QStringList());
}

QTEST_GUILESS_MAIN(TestPickedCodes)
#include "tst_pickedcodes.moc"
