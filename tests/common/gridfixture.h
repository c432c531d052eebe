#pragma once

#include "common/classifiertable.h"
#include "db/tdatasource.h"
#include "grid/trxdbgrid.h"

#include <QAbstractItemModelTester>
#include <QSize>

#include <memory>

// A grid set up as the main window sets up its own, over a classifier table made in the test: the
// code column and the word-wrapped name column, every tool on, bound through a data source,
// shown, and the table opened after binding as the program opens it.
class GridFixture
{
public:
    struct Options
    {
        QSize size = QSize(500, 300);
        int nameWidth = 300;
        // QAbstractItemModelTester walks every row on each change, too slow for a large table
        // whose rows arrive in many steps.
        bool watchModel = true;
    };

    explicit GridFixture(const QList<fixture::Entry> &rows);
    GridFixture(std::unique_ptr<ClassifierTable> classifier, const Options &options);

    [[nodiscard]] TRxDBGrid *grid() const { return m_grid.get(); }
    [[nodiscard]] TZTable &table() { return m_classifier->table(); }
    [[nodiscard]] ClassifierTable &classifier() { return *m_classifier; }
    [[nodiscard]] TDataSource &source() { return m_source; }

    // The code of every row the grid has, in its order.
    [[nodiscard]] QString codes() const;
    // The codes of the marked entries, in the table's order.
    [[nodiscard]] QString markedCodes();
    // The current row's code.
    [[nodiscard]] QString currentCode();

private:
    std::unique_ptr<ClassifierTable> m_classifier;
    TDataSource m_source;
    std::unique_ptr<TRxDBGrid> m_grid;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
