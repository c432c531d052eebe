#pragma once

#include "grid/trxcolumn.h"

#include <QAbstractTableModel>
#include <QList>

class TDataLink;
class TDataSet;
class TField;

// The rows of a linked dataset as a table of the grid's columns. Read-only; it follows the
// dataset's fetching, opening, closing and row views, and the link's switch to another dataset.
class TDBGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDBGridModel(TDataLink *link, QObject *parent = nullptr);

    [[nodiscard]] TDataSet *dataSet() const;

    [[nodiscard]] const QList<TRxColumn> &columns() const { return m_columns; }
    void setColumns(const QList<TRxColumn> &columns);
    // The field a column shows, or null when the dataset has no such field.
    [[nodiscard]] const TField *field(int column) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void resolveFields();

    TDataLink *m_link;
    QList<TRxColumn> m_columns;
    QList<const TField *> m_fields;
};
