/*
 * Shows a classifier table in a TRxDBGrid with a code column and a name column, and reads back
 * what the grid shows, marks and points at. The table is closed while the grid is built and opened
 * only once the grid's window is exposed on screen. Focus goes to the grid last.
 */
#include "common/gridfixture.h"

#include "grid/tdbgridmodel.h"

#include <QTest>

GridFixture::GridFixture(const QList<fixture::Entry> &rows)
    : GridFixture(std::make_unique<ClassifierTable>(rows), Options())
{
}

GridFixture::GridFixture(std::unique_ptr<ClassifierTable> classifier, const Options &options)
    : m_classifier(std::move(classifier))
{
    table().Close();
    m_source.setDataSet(&table());

    m_grid = std::make_unique<TRxDBGrid>();
    // The optional tester checks the grid's model on each change and reports its failures through
    // QtTest.
    if (options.watchModel)
        m_tester = std::make_unique<QAbstractItemModelTester>(m_grid->gridModel(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_grid->setOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColumnMove | dgColLines | dgRowLines
                       | dgAlwaysShowSelection);
    m_grid->setOptionsRx(rdgAllowColumnsForm | rdgAllowDialogFind | rdgAllowQuickFilter);
    TRxColumn code;
    code.fieldName = QStringLiteral("CODE");
    code.title = QStringLiteral("Код");
    code.width = 100;
    code.alignment = Qt::AlignHCenter;
    code.filterEmptyValue = QStringLiteral("(Нет)");
    code.filterEmptyValueItalic = true;
    // The name column starts as a copy of the code column, keeping its text and italics for empty
    // filter values. Only the field, title, alignment, width and wrapping change.
    TRxColumn name = code;
    name.fieldName = QStringLiteral("NAME");
    name.title = QStringLiteral("Наименование");
    name.alignment = Qt::AlignLeft;
    name.width = options.nameWidth;
    name.wordWrap = true;
    m_grid->setColumns({ code, name });
    m_grid->setDataSource(&m_source);
    m_grid->resize(options.size);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    table().Open();
    m_grid->setFocus();
}

QString GridFixture::codes() const
{
    QStringList codes;
    const TDBGridModel *model = m_grid->gridModel();
    // The first model column is read row by row, so the result lists the codes in the grid's
    // order, separated by spaces.
    for (int row = 0; row < model->rowCount(); ++row)
        codes << model->index(row, 0).data().toString();
    return codes.join(QLatin1Char(' '));
}

QString GridFixture::markedCodes()
{
    QStringList codes;
    // Marked rows come back as table bookmarks, and each one's CODE value is read through the
    // table.
    for (const int bookmark : m_grid->markedBookmarks())
        codes << table().bookmarkValue(bookmark, table().FieldByName(QStringLiteral("CODE"))).toString();
    return codes.join(QLatin1Char(' '));
}

QString GridFixture::currentCode()
{
    return table().FieldByName(QStringLiteral("CODE"))->asString();
}
