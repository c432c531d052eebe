#pragma once

#include "grid/gridfilter.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

// The grid's filter dialog: conditions on the columns, each a column, a comparison and a value,
// all of which or any of which a row must meet to be shown.
class TRxFilterDialog : public QDialog
{
    Q_OBJECT

public:
    // Conditions name columns by their index in `titles`.
    TRxFilterDialog(const QStringList &titles, const TGridFilter &current, QWidget *parent = nullptr);

    // The filter chosen; empty after "Очистить". Conditions that need a value and have none are
    // left out.
    [[nodiscard]] TGridFilter filter() const;

private:
    struct ConditionRow
    {
        QWidget *widget;
        QComboBox *column;
        QComboBox *op;
        QLineEdit *value;
        QToolButton *remove;
    };

    ConditionRow &addCondition(const TFilterCondition &condition);
    void removeCondition(QWidget *rowWidget);
    void updateRows();
    void clearAndAccept();

    QStringList m_titles;
    QList<ConditionRow> m_rows;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_add;
    QGroupBox *m_matchBox;
    QRadioButton *m_matchAll;
    QRadioButton *m_matchAny;
    QPushButton *m_apply;
    QPushButton *m_clear;
    QPushButton *m_cancel;
    bool m_cleared = false;
};
