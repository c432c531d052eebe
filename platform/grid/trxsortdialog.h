#pragma once

#include "grid/gridfilter.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The grid's sort dialog: the columns to order the rows by, each ascending or descending, the
// first deciding first. A column is offered once.
class TRxSortDialog : public QDialog
{
    Q_OBJECT

public:
    // Sort keys name columns by their index in `titles`.
    TRxSortDialog(const QStringList &titles, const QList<TSortKey> &current, QWidget *parent = nullptr);

    // The keys chosen; none after "Исходный порядок".
    [[nodiscard]] QList<TSortKey> sortKeys() const;

private:
    struct LevelRow
    {
        QWidget *widget;
        QLabel *caption;
        QComboBox *column;
        QComboBox *direction;
        QToolButton *remove;
    };

    void addLevel(const TSortKey &key);
    void removeLevel(QWidget *rowWidget);
    void updateRows();
    [[nodiscard]] QList<int> usedColumns() const;
    void chooseUnsorted();

    QStringList m_titles;
    QList<LevelRow> m_rows;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_add;
    QPushButton *m_sort;
    QPushButton *m_unsorted;
    QPushButton *m_cancel;
    bool m_unsortedChosen = false;
};
