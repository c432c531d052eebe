#pragma once

#include "data/codeindex.h"

#include <QObject>

class QTimer;
class TDataSet;
class TField;

// The index "Подбор кодов" searches, kept in step with a table: built in idle slices as the
// table's rows are read, and anew whenever the table is opened again (as the data module does
// after another program changed the database). A slice reads only rows already in memory, so it
// never calls the engine and never delays the first screen.
class CodePicker : public QObject
{
    Q_OBJECT

public:
    CodePicker(TDataSet *table, const TField *code, const TField *name, QObject *parent = nullptr);

    [[nodiscard]] const CodeIndex &index() const { return m_index; }
    [[nodiscard]] TDataSet *table() const { return m_table; }
    // Whether every row of the table is in the index (the table reads no more).
    [[nodiscard]] bool complete() const;
    // The table's row (its bookmark) of an index row is the same number.
    [[nodiscard]] QString name(int row) const;
    [[nodiscard]] QVariant id(int row, const TField *idField) const;

    // Indexes every row in memory now; for tests and measurements.
    void indexAvailableRows();

signals:
    // The index started anew, as the table was opened again: its rows are numbered afresh, and a
    // row number kept from before may now be another entry's. indexChanged() follows.
    void restarted();
    // Rows came into the index, or it started anew, or it became complete.
    void indexChanged();

private:
    void restart();
    void appendRow(int row);
    void scheduleSlice();
    void indexSlice();
    [[nodiscard]] int availableRows() const;

    TDataSet *m_table;
    const TField *m_code;
    const TField *m_name;
    CodeIndex m_index;
    QTimer *m_slice;
};
