/*
 * Tests the row marks on their own, with a six-entry table whose bookmarks follow its order. Marks
 * are kept by bookmark. A row view that hides or reorders rows limits which marks markShownRows
 * and invertShownRows touch, but never moves a mark to another entry, while clear removes hidden
 * marks too. Each changing call must report whether the set of marks changed, and count() must
 * follow.
 */
#include "common/classifiertable.h"
#include "grid/rowmarks.h"

#include <QTest>

using fixture::Entry;

namespace {

// Bookmarks follow the table's order: "A" is 0, "B" is 1, …
const QList<Entry> Letters = { { 1, "A", "а" }, { 2, "B", "б" }, { 3, "C", "в" },
                               { 4, "D", "г" }, { 5, "E", "д" }, { 6, "F", "е" } };

int bookmarkOf(const QString &code)
{
    // "C" gives 2, and an empty code gives -1, which the tests below use for no row.
    return code.isEmpty() ? -1 : code.at(0).unicode() - 'A';
}

std::vector<int> bookmarksOf(const QString &codes)
{
    std::vector<int> bookmarks;
    // SkipEmptyParts makes an empty string give no bookmarks, which the data uses for a view
    // showing nothing.
    for (const QString &code : codes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bookmarks.push_back(bookmarkOf(code));
    return bookmarks;
}

QString codesOf(const std::vector<int> &bookmarks)
{
    QStringList codes;
    for (const int bookmark : bookmarks)
        codes << QString(QChar(u'A' + bookmark));
    return codes.join(QLatin1Char(' '));
}

} // namespace

class TestRowMarks : public QObject
{
    Q_OBJECT

private slots:
    void shouldChangeMarksOfShownRowsOnly_data();
    void shouldChangeMarksOfShownRowsOnly();
    void shouldKeepEachMarkOnItsEntryWhateverTheOrder();
    void shouldCountAndReportOnlyRealChanges();
};

void TestRowMarks::shouldChangeMarksOfShownRowsOnly_data()
{
    QTest::addColumn<QString>("marked"); // before
    QTest::addColumn<QString>("shown");  // the dataset's row view, in its order; "*" for every row
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected"); // marked bookmarks after, in table order
    QTest::addColumn<bool>("changed");

    QTest::newRow("mark every row") << ""
                                    << "*"
                                    << "mark"
                                    << "A B C D E F" << true;
    QTest::newRow("mark the rows a filter shows") << "A"
                                                  << "F D B"
                                                  << "mark"
                                                  << "A B D F" << true;
    QTest::newRow("marking marked rows changes nothing") << "B D"
                                                         << "D B"
                                                         << "mark"
                                                         << "B D" << false;
    QTest::newRow("invert every row") << "B E"
                                      << "*"
                                      << "invert"
                                      << "A C D F" << true;
    // E is shown and marked, so it loses its mark, and D is shown and unmarked, so it gains one. A
    // and B are hidden and keep theirs.
    QTest::newRow("invert what is shown, hidden marks stay") << "A B E"
                                                             << "E D"
                                                             << "invert"
                                                             << "A B D" << true;
    // Unlike "*", this sets an empty row view, so no row is shown and the invert changes nothing.
    QTest::newRow("a view that shows nothing") << "C"
                                               << ""
                                               << "invert"
                                               << "C" << false;
    QTest::newRow("clear takes hidden marks too") << "A F"
                                                  << "B"
                                                  << "clear"
                                                  << "" << true;
    QTest::newRow("clearing no marks") << ""
                                       << "*"
                                       << "clear"
                                       << "" << false;
}

void TestRowMarks::shouldChangeMarksOfShownRowsOnly()
{
    QFETCH(QString, marked);
    QFETCH(QString, shown);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(bool, changed);

    ClassifierTable classifier(Letters);
    TZTable &table = classifier.table();
    table.fetchAll();
    // "*" leaves the table without a row view, so every row is shown.
    if (shown != QLatin1String("*"))
        table.setRowView(bookmarksOf(shown));
    TRowMarks marks;
    // Each starting mark must count as a change, which holds as the data lists no bookmark twice.
    for (const int bookmark : bookmarksOf(marked))
        QVERIFY(marks.setMarked(bookmark, true));

    bool result = false;
    if (action == QLatin1String("mark"))
        result = marks.markShownRows(table);
    else if (action == QLatin1String("invert"))
        result = marks.invertShownRows(table);
    else
        result = marks.clear();

    // The marks are compared in table order, and count() must agree with their number.
    QCOMPARE(codesOf(marks.bookmarks()), expected);
    QCOMPARE(marks.count(), int(bookmarksOf(expected).size()));
    QCOMPARE(result, changed);
}

void TestRowMarks::shouldKeepEachMarkOnItsEntryWhateverTheOrder()
{
    ClassifierTable classifier(Letters);
    TZTable &table = classifier.table();
    table.fetchAll();
    TRowMarks marks;
    marks.setMarked(bookmarkOf("B"), true);
    marks.setMarked(bookmarkOf("E"), true);

    // Given the rows shown backwards and without C
    table.setRowView(bookmarksOf("F E D B A"));
    // Each row shown, x when marked, then the marked rows as shownRows() gives them
    auto shownMarks = [&] {
        QString rows;
        for (int row = 0; row < table.RecordCount(); ++row)
            rows += marks.isRowMarked(table, row) ? QLatin1Char('x') : QLatin1Char('.');
        for (const int row : marks.shownRows(table))
            rows += QLatin1Char(' ') + QString::number(row);
        return rows;
    };
    // In the view, rows 0 to 4 show F, E, D, B, A, so the marked E and B sit at rows 1 and 3.
    QCOMPARE(shownMarks(), QStringLiteral(".x.x. 1 3"));

    // When a row is marked through the view, the mark is its entry's
    QVERIFY(marks.setMarked(table.bookmark(2), true));
    // Row 2 of the view was D, bookmark 3. With the view cleared the rows run A to F again, and D
    // shows marked at row 3 beside B and E.
    table.clearRowView();
    QCOMPARE(shownMarks(), QStringLiteral(".x.xx. 1 3 4"));
    QCOMPARE(codesOf(marks.bookmarks()), QStringLiteral("B D E"));
}

void TestRowMarks::shouldCountAndReportOnlyRealChanges()
{
    TRowMarks marks;
    QStringList seen;
    auto step = [&](bool changed) {
        seen << QStringLiteral("%1:%2").arg(changed ? "changed" : "same").arg(marks.count());
    };
    // Only a real change returns true, so marking 3 twice counts once.
    step(marks.setMarked(3, true));
    step(marks.setMarked(3, true));
    step(marks.setMarked(1000, true)); // beyond every bookmark seen so far
    // Marking it returns false and leaves the count at 2.
    step(marks.setMarked(-1, true));   // no row
    // Unmarking a bookmark that was never marked is no change either.
    step(marks.setMarked(7, false));
    step(marks.setMarked(3, false));
    QCOMPARE(seen.join(QLatin1Char(' ')), QStringLiteral("changed:1 same:1 changed:2 same:2 same:2 changed:1"));
    // Only 1000 is left after 3 was unmarked, and its neighbour and a negative bookmark read as
    // unmarked.
    QCOMPARE(marks.bookmarks(), std::vector<int> { 1000 });
    QVERIFY(marks.isMarked(1000));
    QVERIFY(!marks.isMarked(1001));
    QVERIFY(!marks.isMarked(-5));
}

QTEST_MAIN(TestRowMarks)
#include "tst_rowmarks.moc"
