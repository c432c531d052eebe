/*
 * Qt test suite that checks the grid's case-insensitive filter conditions, its combined filtering
 * and sorting into a row view, and its wrap-around row search, all against one seven-row fixture
 * of code and name values. Every test function has a _data companion that builds its table of
 * cases, and init rebuilds the fixture before each run. Results are compared as strings of codes
 * in view order, or as a row index from findRow.
 */
#include "common/classifiertable.h"
#include "grid/gridfilter.h"

#include <QTest>

using fixture::Entry;

namespace {

// Rows cover mixed case, ё against е, a null code (shown as "-") and a null name (code 01.1), and
// codes such as 01.2 and 01.10 where text order and numeric order differ.
const QList<Entry> Rows = {
    { 1, QStringLiteral("01.2"), QStringLiteral("Выращивание многолетних культур") },
    { 2, QStringLiteral("01.10"), QStringLiteral("ВЫРАЩИВАНИЕ ОДНОЛЕТНИХ КУЛЬТУР") },
    { 3, QStringLiteral("02"), QStringLiteral("Лесоводство и лесозаготовки") },
    { 4, QStringLiteral("A"), QStringLiteral("Ёлки и ёжики") },
    { 5, QVariant(), QStringLiteral("без кода") },
    { 6, QStringLiteral("01.1"), QVariant() },
    { 7, QStringLiteral("62.01"), QStringLiteral("Разработка компьютерного программного обеспечения") },
};

} // namespace

class TestGridFilter : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldHoldConditionWithoutCase_data();
    void shouldHoldConditionWithoutCase();
    void shouldFilterWithAllOrAnyConditions_data();
    void shouldFilterWithAllOrAnyConditions();
    void shouldSortByKeysInLocaleOrder_data();
    void shouldSortByKeysInLocaleOrder();
    void shouldFindRowsGoingRoundTheEnd_data();
    void shouldFindRowsGoingRoundTheEnd();

private:
    // Codes of the given bookmarks, for comparing whole views at once.
    QString codes(const std::vector<int> &bookmarks) const;

    // Owns the fixture; m_table points into it, so it stays valid only while m_classifier lives.
    std::unique_ptr<ClassifierTable> m_classifier;
    TZTable *m_table = nullptr;
    // Column 0 of this list is the code and column 1 is the name, which is how the conditions,
    // quick strings and sort keys below address them.
    QList<const TField *> m_fields;
};

// QTest calls init before each test run, so every case starts from a new table.
void TestGridFilter::init()
{
    m_classifier = std::make_unique<ClassifierTable>(Rows);
    m_table = &m_classifier->table();
    m_fields = m_classifier->codeAndName();
}

QString TestGridFilter::codes(const std::vector<int> &bookmarks) const
{
    QStringList result;
    for (const int bookmark : bookmarks) {
        // Reads only the code column; the name never affects the compared string.
        const QVariant code = m_table->bookmarkValue(bookmark, m_fields.at(0));
        result << (code.isNull() ? QStringLiteral("-") : code.toString());
    }
    // An empty view joins to an empty string, which is what "no row matches" expects.
    return result.join(QLatin1Char(' '));
}

void TestGridFilter::shouldHoldConditionWithoutCase_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("holds");

    QTest::newRow("contains, Russian capitals") << int(TFilterOperator::Contains) << "ВЫРАЩИВАНИЕ"
                                                << "щив" << true;
    QTest::newRow("contains, ё against Ё") << int(TFilterOperator::Contains) << "Ёлки"
                                           << "ёл" << true;
    QTest::newRow("contains, е is not ё") << int(TFilterOperator::Contains) << "Ёлки"
                                          << "ел" << false;
    QTest::newRow("starts with") << int(TFilterOperator::StartsWith) << "Лесоводство"
                                 << "лЕс" << true;
    QTest::newRow("starts with, inside") << int(TFilterOperator::StartsWith) << "Лесоводство"
                                         << "вод" << false;
    QTest::newRow("equals without case") << int(TFilterOperator::Equals) << "Ёжик"
                                         << "ЁЖИК" << true;
    QTest::newRow("equals is whole") << int(TFilterOperator::Equals) << "Ёжики"
                                     << "ёжик" << false;
    QTest::newRow("not equals") << int(TFilterOperator::NotEquals) << "02"
                                << "01" << true;
    // For IsEmpty the value is not used, so any text may stand there.
    QTest::newRow("is empty") << int(TFilterOperator::IsEmpty) << ""
                              << "ignored" << true;
    // A cell holding one space counts as not empty, so cells are not trimmed before the test.
    QTest::newRow("is not empty") << int(TFilterOperator::IsNotEmpty) << " "
                                  << "" << true;
}

void TestGridFilter::shouldHoldConditionWithoutCase()
{
    QFETCH(int, op);
    QFETCH(QString, cell);
    QFETCH(QString, value);
    QFETCH(bool, holds);
    // The operator travels through the data table as an int and is cast back here.
    QCOMPARE(conditionHolds(TFilterOperator(op), cell, value), holds);
}

void TestGridFilter::shouldFilterWithAllOrAnyConditions_data()
{
    // TGridFilter is built as conditions plus a flag; rows "AND" and "OR" show true needs every
    // condition and false needs any one.
    QTest::addColumn<TGridFilter>("filter");
    // One quick-filter string per column; a null string leaves that column unfiltered.
    QTest::addColumn<QStringList>("quick");
    QTest::addColumn<QString>("expected");

    const TFilterCondition nameHasCulture { 1, TFilterOperator::Contains, QStringLiteral("культур") };
    const TFilterCondition codeStarts01 { 0, TFilterOperator::StartsWith, QStringLiteral("01") };
    const TFilterCondition codeIs02 { 0, TFilterOperator::Equals, QStringLiteral("02") };

    // With no filter the view keeps the fixture order, null code included.
    QTest::newRow("nothing") << TGridFilter() << QStringList() << "01.2 01.10 02 A - 01.1 62.01";
    QTest::newRow("one condition, capitals too")
        << TGridFilter { { nameHasCulture }, true } << QStringList() << "01.2 01.10";
    QTest::newRow("AND") << TGridFilter { { codeStarts01, nameHasCulture }, true } << QStringList() << "01.2 01.10";
    QTest::newRow("OR") << TGridFilter { { codeIs02, nameHasCulture }, false } << QStringList() << "01.2 01.10 02";
    QTest::newRow("empty code") << TGridFilter { { { 0, TFilterOperator::IsEmpty, QString() } }, true } << QStringList()
                                << "-";
    QTest::newRow("empty name") << TGridFilter { { { 1, TFilterOperator::IsEmpty, QString() } }, true } << QStringList()
                                << "01.1";
    // "ЁЖ" matches inside "Ёлки и ёжики", so quick filters match mid-text and without case.
    QTest::newRow("quick filter on a column")
        << TGridFilter() << QStringList { QString(), QStringLiteral("ЁЖ") } << "A";
    QTest::newRow("quick filter on both columns")
        << TGridFilter() << QStringList { QStringLiteral("01"), QStringLiteral("выра") } << "01.2 01.10";
    // Quick and dialog filters both apply: 01.2 and 01.10 pass codeStarts01, but only 01.2 has
    // "много" in its name.
    QTest::newRow("quick filter and dialog filter")
        << TGridFilter { { codeStarts01 }, true } << QStringList { QString(), QStringLiteral("много") } << "01.2";
    // Under AND no row has code 02 and "культур" in its name together.
    QTest::newRow("no row matches") << TGridFilter { { codeIs02, nameHasCulture }, true } << QStringList() << "";
}

void TestGridFilter::shouldFilterWithAllOrAnyConditions()
{
    QFETCH(TGridFilter, filter);
    QFETCH(QStringList, quick);
    QFETCH(QString, expected);
    // No sort keys are passed, so the view stays in table order after filtering.
    QCOMPARE(codes(computeRowView(*m_table, m_fields, filter, quick, {})), expected);
}

void TestGridFilter::shouldSortByKeysInLocaleOrder_data()
{
    // Each TSortKey is a column and a descending flag.
    QTest::addColumn<QList<TSortKey>>("keys");
    QTest::addColumn<QString>("expected");

    // Numbers in codes compare as numbers; empty values come first
    QTest::newRow("code ascending") << QList<TSortKey> { { 0, false } } << "- 01.1 01.2 01.10 02 62.01 A";
    // Descending reverses the whole order, so the null code moves to the end.
    QTest::newRow("code descending") << QList<TSortKey> { { 0, true } } << "A 62.01 02 01.10 01.2 01.1 -";
    // The null name (01.1) comes first, then "без" before "Выращивание"; "многолетних" precedes
    // "ОДНОЛЕТНИХ" despite the capitals, and "Ёлки" sorts between "В" and "Л".
    QTest::newRow("name in dictionary order, whatever the case")
        << QList<TSortKey> { { 1, false } } << "01.1 - 01.2 01.10 A 02 62.01";
}

void TestGridFilter::shouldSortByKeysInLocaleOrder()
{
    QFETCH(QList<TSortKey>, keys);
    QFETCH(QString, expected);
    QCOMPARE(codes(computeRowView(*m_table, m_fields, {}, {}, keys)), expected);
}

void TestGridFilter::shouldFindRowsGoingRoundTheEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("where");
    QTest::addColumn<bool>("caseSensitive");
    // The row index the search starts after; expected is the found row index, or -1 when none.
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");

    // Column -1 searches every column; from row 0 the next match is row 1 in capitals.
    QTest::newRow("next after current") << "культур" << -1 << int(TFindWhere::Anywhere) << false << 0 << true << 1;
    QTest::newRow("round the end") << "культур" << -1 << int(TFindWhere::Anywhere) << false << 1 << true << 0;
    // Going back from row 0 wraps to the last row, then stops at row 1, the first match found.
    QTest::newRow("previous round the start")
        << "культур" << -1 << int(TFindWhere::Anywhere) << false << 0 << false << 1;
    // Row 3 is the only match, so after wrapping the search returns the start row.
    QTest::newRow("only itself") << "Ёлки" << 1 << int(TFindWhere::Anywhere) << false << 3 << true << 3;
    QTest::newRow("Russian without case") << "ЁЖИКИ" << 1 << int(TFindWhere::Anywhere) << false << 0 << true << 3;
    QTest::newRow("with case") << "ЁЖИКИ" << 1 << int(TFindWhere::Anywhere) << true << 0 << true << -1;
    // WholeValue skips 01.10 at row 1 and finds 01.1 at row 5.
    QTest::newRow("whole value") << "01.1" << 0 << int(TFindWhere::WholeValue) << false << 0 << true << 5;
    QTest::newRow("at the start") << "01.1" << 0 << int(TFindWhere::AtStart) << false << 0 << true << 1;
    // "62" is only in a code, so searching the name column alone finds nothing.
    QTest::newRow("only the chosen column") << "62" << 1 << int(TFindWhere::Anywhere) << false << 0 << true << -1;
    // Starting from -1 backward still reaches row 2.
    QTest::newRow("from no row") << "02" << -1 << int(TFindWhere::WholeValue) << false << -1 << false << 2;
    QTest::newRow("nothing") << "xyz" << -1 << int(TFindWhere::Anywhere) << false << 2 << true << -1;
}

void TestGridFilter::shouldFindRowsGoingRoundTheEnd()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, where);
    QFETCH(bool, caseSensitive);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    const TFindRequest request { text, column, TFindWhere(where), caseSensitive };
    QCOMPARE(findRow(*m_table, m_fields, request, from, forward), expected);
}

QTEST_GUILESS_MAIN(TestGridFilter)
#include "tst_gridfilter.moc"
