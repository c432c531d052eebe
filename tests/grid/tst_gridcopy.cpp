/*
 * Checks that copying grid rows to the clipboard gives text a spreadsheet pastes as plain cells. A
 * value whose first visible character after blanks is =, +, - or @ gets an apostrophe in front.
 * Tabs, line breaks and other control characters become spaces, and bidirectional controls are
 * dropped, so no value can start a new row or column. The data-driven test copies one fixture row
 * with Ctrl+C and compares "code<Tab>value". The last test marks two of three rows and copies them
 * with Ctrl+Insert.
 */
#include "common/gridfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using fixture::Entry;

class TestGridCopy : public QObject
{
    Q_OBJECT

private slots:
    void shouldCopyHostileValuesSafeToPaste_data();
    void shouldCopyHostileValuesSafeToPaste();
    void shouldKeepOneLinePerMarkedRow();
};

// Each row pairs a name with the exact text expected after the code "01" and its tab, so only the
// name column varies.
void TestGridCopy::shouldCopyHostileValuesSafeToPaste_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copied");

    // Formulas: the leading character a spreadsheet would run gets a quote in front
    QTest::newRow("=") << "=1+1"
                       << "'=1+1";
    QTest::newRow("+") << "+7(495)123"
                       << "'+7(495)123";
    QTest::newRow("-") << "-5"
                       << "'-5";
    QTest::newRow("@") << "@SUM(A1)"
                       << "'@SUM(A1)";
    QTest::newRow("a lone minus") << "-"
                                  << "'-";
    QTest::newRow("hyperlink") << "=HYPERLINK(\"http://x.example\";\"ok\")"
                               << "'=HYPERLINK(\"http://x.example\";\"ok\")";
    QTest::newRow("blanks do not hide it") << "  =1"
                                           << "'  =1";
    // The tab turns into a space first, and the apostrophe is still added because only blanks come
    // before the "=": "\t=1" gives "' =1".
    QTest::newRow("a leading tab does not hide it") << "\t=1"
                                                    << "' =1";
    QTest::newRow("a leading carriage return does not hide it") << "\r@x"
                                                                << "' @x";
    QTest::newRow("bidi controls do not hide it") << QStringLiteral("\u202E=1") << "'=1";
    // A formula character after the first visible one is left alone, so this value comes back
    // unchanged.
    QTest::newRow("inside a value it is text") << "1=1, -2"
                                               << "1=1, -2";
    QTest::newRow("empty") << ""
                           << "";
    // Structure: nothing in a value starts a new row or column
    QTest::newRow("tabs and line breaks") << "a\tb\nc\r\nd"
                                          << "a b c  d";
    QTest::newRow("other control characters")
        << QStringLiteral("a\u000Bb\u000Cc\u001Fd\u007Fe\u0085f") << "a b c d e f";
    QTest::newRow("line and paragraph separators") << QStringLiteral("x\u2028y\u2029z") << "x y z";
    QTest::newRow("embeddings and overrides") << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee") << "abcde";
    QTest::newRow("isolates and marks") << QStringLiteral("\u2066a\u2067b\u2068c\u2069\u200Ed\u200Fe\u061Cf")
                                        << "abcdef";
    QTest::newRow("right-to-left text itself") << QStringLiteral("شركة") << QStringLiteral("شركة");
    QTest::newRow("Russian") << "Ёлочные игрушки — производство"
                             << "Ёлочные игрушки — производство";
}

void TestGridCopy::shouldCopyHostileValuesSafeToPaste()
{
    QFETCH(QString, name);
    QFETCH(QString, copied);
    // The fixture holds one row with id 1 and code "01", and no row is marked, so the copy holds
    // just this row.
    GridFixture fixture({ { 1, QStringLiteral("01"), name } });
    QTest::keyClick(fixture.grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("01\t") + copied);
}

void TestGridCopy::shouldKeepOneLinePerMarkedRow()
{
    GridFixture fixture({ { 1, QStringLiteral("=A1"), QStringLiteral("первая\r\nстрока\u2028") },
                          { 2, QStringLiteral("02"), QStringLiteral("не отмечена") },
                          { 3, QStringLiteral("-3"), QStringLiteral("\u202Eтретья\tстрока") } });
    fixture.grid()->setRowMarked(0, true);
    fixture.grid()->setRowMarked(2, true);
    QTest::keyClick(fixture.grid(), Qt::Key_Insert, Qt::ControlModifier);
    // Row 2 is not marked and is left out. "\r\n" gives two spaces and the trailing U+2028 gives a
    // trailing space. The code "=A1" is escaped like a name, and the lines are joined by "\n" with
    // none after the last.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("'=A1\tпервая  строка \n'-3\tтретья строка"));
}

QTEST_MAIN(TestGridCopy)
#include "tst_gridcopy.moc"
