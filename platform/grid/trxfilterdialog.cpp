/*
 * Builds a modal dialog that edits a grid filter as rows of conditions, each a column combo, an
 * operator combo, a value field and a remove button, kept in m_rows. The constructor fills the
 * rows from the current filter, addCondition and removeCondition change them, and updateRows keeps
 * the remove buttons and the all/any choice in step with their number. filter() reads the rows
 * back after the dialog closes; clearAndAccept sets m_cleared, so that same accept yields an empty
 * filter.
 */
#include "grid/trxfilterdialog.h"

#include "grid/dialogpieces.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

TRxFilterDialog::TRxFilterDialog(const QStringList &titles, const TGridFilter &current, QWidget *parent)
    : QDialog(parent)
    , m_titles(titles)
{
    setWindowTitle(QStringLiteral("Фильтр"));
    setModal(true);

    m_rowsLayout = dialogpieces::createRowsBox(this);
    m_add = new QPushButton(QStringLiteral("&Добавить условие"), this);

    m_matchBox = new QGroupBox(QStringLiteral("Показывать строки, где выполнены"), this);
    m_matchAll = new QRadioButton(QStringLiteral("&Все условия (И)"), m_matchBox);
    m_matchAny = new QRadioButton(QStringLiteral("&Любое из условий (ИЛИ)"), m_matchBox);
    auto *matchGroup = new QButtonGroup(this);
    matchGroup->addButton(m_matchAll);
    matchGroup->addButton(m_matchAny);
    (current.matchAll || current.isEmpty() ? m_matchAll : m_matchAny)->setChecked(true);
    auto *matchLayout = new QHBoxLayout(m_matchBox);
    matchLayout->addWidget(m_matchAll);
    matchLayout->addWidget(m_matchAny);
    matchLayout->addStretch();

    m_apply = new QPushButton(QStringLiteral("&Применить"), this);
    m_clear = new QPushButton(QStringLiteral("&Очистить"), this);
    m_clear->setToolTip(QStringLiteral("Показать все строки"));
    m_cancel = dialogpieces::createCancelButton(this);
    dialogpieces::layOutRowsDialog(this, m_rowsLayout, m_add, { m_matchBox }, { m_apply, m_clear, m_cancel });

    connect(m_add, &QPushButton::clicked, this, [this] {
        TFilterCondition condition;
        // A new condition takes the column of the last row; with no rows it keeps the default
        // column.
        if (!m_rows.isEmpty())
            condition.column = m_rows.last().column->currentData().toInt();
        addCondition(condition).value->setFocus();
        updateRows();
    });
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, &TRxFilterDialog::clearAndAccept);

    for (const TFilterCondition &condition : current.conditions) {
        // Conditions naming a column outside the titles are dropped; with 3 titles, column 3 or -1
        // is skipped.
        if (condition.column >= 0 && condition.column < titles.size())
            addCondition(condition);
    }
    // The dialog always has at least one row, so first() below never runs on an empty list.
    if (m_rows.isEmpty())
        addCondition({});
    updateRows();
    // The focus goes to the value field when the first row's operator needs a value, and to its
    // column combo otherwise.
    const ConditionRow &first = m_rows.first();
    (first.value->isEnabled() ? static_cast<QWidget *>(first.value) : first.column)->setFocus();
}

TGridFilter TRxFilterDialog::filter() const
{
    TGridFilter filter;
    // After "Очистить" the result has no conditions and a default matchAll, whatever the rows
    // hold.
    if (m_cleared)
        return filter;
    filter.matchAll = m_matchAll->isChecked();
    for (const ConditionRow &row : m_rows) {
        // A row whose column combo has no selection contributes no condition.
        if (row.column->currentIndex() < 0)
            continue;
        TFilterCondition condition;
        condition.column = row.column->currentData().toInt();
        condition.op = TFilterOperator(row.op->currentData().toInt());
        if (operatorNeedsValue(condition.op)) {
            condition.value = row.value->text();
            if (condition.value.isEmpty())
                continue;
        }
        filter.conditions.append(condition);
    }
    return filter;
}

TRxFilterDialog::ConditionRow &TRxFilterDialog::addCondition(const TFilterCondition &condition)
{
    auto *widget = new QWidget(this);
    ConditionRow row { widget, new QComboBox(widget), new QComboBox(widget), new QLineEdit(widget),
                       dialogpieces::createRemoveButton(QStringLiteral("Удалить условие"), widget) };

    row.column->setAccessibleName(QStringLiteral("Столбец"));
    for (qsizetype i = 0; i < m_titles.size(); ++i)
        row.column->addItem(m_titles.at(i), int(i));
    // Each item carries its column index as data, and selectByData picks the one equal to
    // condition.column.
    dialogpieces::selectByData(row.column, condition.column);

    row.op->setAccessibleName(QStringLiteral("Сравнение"));
    for (const TFilterOperator op : AllFilterOperators)
        row.op->addItem(operatorText(op), int(op));
    dialogpieces::selectByData(row.op, int(condition.op));

    row.value->setAccessibleName(QStringLiteral("Значение"));
    row.value->setPlaceholderText(QStringLiteral("значение"));
    row.value->setText(condition.value);
    row.value->setMinimumWidth(row.value->fontMetrics().averageCharWidth() * 20);
    // The value field is enabled only while the operator needs a value, here at creation and in
    // the connection below on every operator change.
    row.value->setEnabled(operatorNeedsValue(condition.op));

    // Plain pointers are captured because row is a local copy that goes out of scope; the value
    // field as context ends the connection along with the field.
    QLineEdit *value = row.value;
    QComboBox *op = row.op;
    connect(row.op, &QComboBox::currentIndexChanged, value,
            [value, op] { value->setEnabled(operatorNeedsValue(TFilterOperator(op->currentData().toInt()))); });
    // Removal goes by the row's widget, which stays valid wherever the row ends up in m_rows.
    connect(row.remove, &QToolButton::clicked, this, [this, widget] { removeCondition(widget); });

    dialogpieces::appendRow(m_rowsLayout, widget, { row.column, row.op, row.value, row.remove }, row.value);
    m_rows.append(row);
    // Returns the element stored in the list, not the local copy; the reference holds only until
    // m_rows next changes.
    return m_rows.last();
}

void TRxFilterDialog::removeCondition(QWidget *rowWidget)
{
    // updateRows runs only when removeRow reports that a row was taken out.
    if (dialogpieces::removeRow(m_rows, rowWidget))
        updateRows();
}

void TRxFilterDialog::updateRows()
{
    for (const ConditionRow &row : std::as_const(m_rows))
        row.remove->setEnabled(m_rows.size() > 1);
    // With one condition "all" and "any" mean the same, so the choice is not offered.
    m_matchBox->setVisible(m_rows.size() > 1);
    dialogpieces::fitToRows(this);
}

void TRxFilterDialog::clearAndAccept()
{
    m_cleared = true;
    accept();
}
