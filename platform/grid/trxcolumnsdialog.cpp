/*
 * Shows the grid's columns as a checkable list whose order the user can change with buttons or
 * with Ctrl+Up and Ctrl+Down. Each item carries the grid's column index under ColumnRole, so after
 * reordering choices() reads back the index, title and check state in the new order. itemChanged
 * refuses to uncheck the last checked column. updateButtons keeps the move buttons and OK in step
 * with the current row and the check states.
 */
#include "grid/trxcolumnsdialog.h"

#include "grid/dialogpieces.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the grid's own column index on each item, independent of the item's position in the list.
constexpr int ColumnRole = Qt::UserRole;

} // namespace

TRxColumnsDialog::TRxColumnsDialog(const QList<TColumnChoice> &columns, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Столбцы"));
    setModal(true);

    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Столбцы таблицы"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const TColumnChoice &choice : columns) {
        auto *item = new QListWidgetItem(choice.title, m_list);
        item->setData(ColumnRole, choice.column);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.visible ? Qt::Checked : Qt::Unchecked);
    }
    const int rows = int(columns.size());
    // The row height falls back to the font height plus padding when the list has no row to
    // measure.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), m_list->fontMetrics().height() + 4);
    // The list shows between 4 and 12 rows. With 20 columns and 20-pixel rows it is 240 pixels
    // plus frames; with 2 columns it is still 80.
    m_list->setMinimumHeight(rowHeight * std::clamp(rows, 4, 12) + 2 * m_list->frameWidth() + 4);
    m_list->setMinimumWidth(std::max(m_list->sizeHintForColumn(0) + 40, 220));
    // Making the first row current lets the move buttons act at once.
    if (rows > 0)
        m_list->setCurrentRow(0);

    auto *caption = new QLabel(QStringLiteral("Отметьте видимые &столбцы:"), this);
    // The caption's mnemonic moves the focus to the list.
    caption->setBuddy(m_list);

    m_up = new QPushButton(QStringLiteral("&Выше"), this);
    m_up->setToolTip(QStringLiteral("Передвинуть столбец выше (Ctrl+↑)"));
    m_down = new QPushButton(QStringLiteral("&Ниже"), this);
    m_down->setToolTip(QStringLiteral("Передвинуть столбец ниже (Ctrl+↓)"));
    m_hint = dialogpieces::createNoteLabel(QStringLiteral("Подсказка"), this);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);

    auto *moves = new QVBoxLayout;
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    moves->addStretch();

    auto *layout = new QGridLayout(this);
    layout->addWidget(caption, 0, 0, 1, 2);
    layout->addWidget(m_list, 1, 0);
    layout->addLayout(moves, 1, 1);
    layout->addWidget(m_hint, 2, 0, 1, 2);
    layout->addWidget(box, 3, 0, 1, 2);
    layout->setRowStretch(1, 1);

    // The buttons and the Ctrl+arrow shortcuts share moveCurrent, where step -1 moves up and 1
    // moves down.
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    auto *upKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), this);
    connect(upKey, &QShortcut::activated, this, [this] { moveCurrent(-1); });
    auto *downKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), this);
    connect(downKey, &QShortcut::activated, this, [this] { moveCurrent(1); });
    connect(m_list, &QListWidget::currentRowChanged, this, &TRxColumnsDialog::updateButtons);
    connect(m_list, &QListWidget::itemChanged, this, &TRxColumnsDialog::itemChanged);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_list->setFocus();
    updateButtons();
    // The list is as tall as its rows need (within reason), not as tall as a list is by default.
    resize(sizeHint().width(), minimumSizeHint().height());
}

QList<TColumnChoice> TRxColumnsDialog::choices() const
{
    QList<TColumnChoice> columns;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        columns.append({ item->data(ColumnRole).toInt(), item->text(), item->checkState() == Qt::Checked });
    }
    return columns;
}

void TRxColumnsDialog::moveCurrent(int step)
{
    const int from = m_list->currentRow();
    const int to = from + step;
    // Example: with 3 rows, moving row 2 down gives to = 3, which is out of range, so nothing
    // happens. Having no current row also returns here.
    if (from < 0 || to < 0 || to >= m_list->count())
        return;
    // The item is taken out and reinserted, so its column index and check state move with it.
    QListWidgetItem *item = m_list->takeItem(from);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
    updateButtons();
}

void TRxColumnsDialog::itemChanged(QListWidgetItem *item)
{
    // Unchecking the only checked item is undone and a note explains why, so at least one column
    // stays visible.
    if (item->checkState() == Qt::Unchecked && !anyChecked()) {
        // Re-checking calls this again with the item checked, which ends here.
        item->setCheckState(Qt::Checked);
        dialogpieces::setNote(m_hint, QStringLiteral("Хотя бы один столбец должен оставаться видимым"), true);
        return;
    }
    dialogpieces::setNote(m_hint, QString(), false);
    updateButtons();
}

void TRxColumnsDialog::updateButtons()
{
    const int row = m_list->currentRow();
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_list->count());
    // OK is disabled when nothing is checked, which can happen if every column came in hidden.
    m_ok->setEnabled(anyChecked());
}

bool TRxColumnsDialog::anyChecked() const
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->checkState() == Qt::Checked)
            return true;
    }
    return false;
}
