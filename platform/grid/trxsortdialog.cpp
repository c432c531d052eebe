/*
 * Builds the sort dialog as a stack of level rows, one per sort key, each with a caption, a column
 * combo, a direction combo and a remove button. The constructor seeds rows from the current keys,
 * dropping any key whose column is out of range or already taken. After every change, updateRows
 * rebuilds each row's column combo to hold only its own column and the free ones, so a column is
 * in at most one level. sortKeys reads the combos' item data in row order, or returns nothing when
 * the unsorted button closed the dialog.
 */
#include "grid/trxsortdialog.h"

#include "grid/dialogpieces.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace {

// FirstCaption labels row 0 and NextCaption every later row; addLevel measures both, so captions
// keep one width whichever a row shows.
const QString FirstCaption = QStringLiteral("Сортировать по");
const QString NextCaption = QStringLiteral("затем по");

} // namespace

TRxSortDialog::TRxSortDialog(const QStringList &titles, const QList<TSortKey> &current, QWidget *parent)
    : QDialog(parent)
    , m_titles(titles)
{
    setWindowTitle(QStringLiteral("Сортировка"));
    setModal(true);

    m_rowsLayout = dialogpieces::createRowsBox(this);
    m_add = new QPushButton(QStringLiteral("&Добавить уровень"), this);
    m_sort = new QPushButton(QStringLiteral("&Сортировать"), this);
    m_unsorted = new QPushButton(QStringLiteral("&Исходный порядок"), this);
    m_unsorted->setToolTip(QStringLiteral("Строки в том порядке, в каком они хранятся в таблице"));
    m_cancel = dialogpieces::createCancelButton(this);
    dialogpieces::layOutRowsDialog(this, m_rowsLayout, m_add, {}, { m_sort, m_unsorted, m_cancel });

    connect(m_add, &QPushButton::clicked, this, [this] {
        // Add takes the lowest title index that no row uses; updateRows then removes that column
        // from the other rows' combos.
        const QList<int> used = usedColumns();
        for (int column = 0; column < m_titles.size(); ++column) {
            if (!used.contains(column)) {
                addLevel({ column, false });
                m_rows.last().column->setFocus();
                break;
            }
        }
        updateRows();
    });
    connect(m_sort, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_unsorted, &QPushButton::clicked, this, &TRxSortDialog::chooseUnsorted);

    // Seeding skips bad keys. With three titles and keys on columns 2, 2 and 9, only one level is
    // built: the second 2 repeats and 9 is out of range.
    QList<int> used;
    for (const TSortKey &key : current) {
        if (key.column >= 0 && key.column < titles.size() && !used.contains(key.column)) {
            addLevel(key);
            used << key.column;
        }
    }
    // With nothing left, one row gets a default-constructed key; with no titles at all there are
    // no rows, and sortKeys returns an empty list.
    if (m_rows.isEmpty() && !titles.isEmpty())
        addLevel({});
    updateRows();
    if (!m_rows.isEmpty())
        m_rows.first().column->setFocus();
}

QList<TSortKey> TRxSortDialog::sortKeys() const
{
    QList<TSortKey> keys;
    // After the unsorted button the rows are ignored, even though they are still filled in.
    if (m_unsortedChosen)
        return keys;
    for (const LevelRow &row : m_rows)
        keys.append({ row.column->currentData().toInt(), row.direction->currentData().toBool() });
    return keys;
}

void TRxSortDialog::addLevel(const TSortKey &key)
{
    auto *widget = new QWidget(this);
    LevelRow row { widget, new QLabel(widget), new QComboBox(widget), new QComboBox(widget),
                   dialogpieces::createRemoveButton(QStringLiteral("Удалить уровень"), widget) };

    const QFontMetrics metrics = row.caption->fontMetrics();
    row.caption->setMinimumWidth(
        std::max(metrics.horizontalAdvance(FirstCaption), metrics.horizontalAdvance(NextCaption)));
    row.caption->setBuddy(row.column);

    row.column->setAccessibleName(QStringLiteral("Столбец"));
    // Every title is put in first, so that each row's combo is as wide as the widest title even
    // when it later offers fewer.
    for (qsizetype i = 0; i < m_titles.size(); ++i)
        row.column->addItem(m_titles.at(i), int(i));
    row.column->setMinimumWidth(row.column->sizeHint().width());
    // The combo still holds every title here, so any in-range key column can be selected.
    dialogpieces::selectByData(row.column, key.column);

    row.direction->setAccessibleName(QStringLiteral("Направление"));
    row.direction->addItem(QStringLiteral("по возрастанию"), false);
    row.direction->addItem(QStringLiteral("по убыванию"), true);
    // Index 1 is the descending item, whose data is true.
    row.direction->setCurrentIndex(key.descending ? 1 : 0);

    connect(row.column, &QComboBox::currentIndexChanged, this, &TRxSortDialog::updateRows);
    // The row is found by its widget, not by its position, because positions shift when other rows
    // are removed.
    connect(row.remove, &QToolButton::clicked, this, [this, widget] { removeLevel(widget); });

    dialogpieces::appendRow(m_rowsLayout, widget, { row.caption, row.column, row.direction, row.remove }, row.column);
    m_rows.append(row);
}

void TRxSortDialog::removeLevel(QWidget *rowWidget)
{
    // A widget not found in m_rows leaves the rows as they are.
    if (dialogpieces::removeRow(m_rows, rowWidget))
        updateRows();
}

// Each row offers its own column and those no other row has taken, in the order of the titles.
void TRxSortDialog::updateRows()
{
    // Taken from the selections before any combo is rebuilt, so each row's own choice is known.
    const QList<int> used = usedColumns();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const LevelRow &row = m_rows.at(i);
        const int own = row.column->currentData().toInt();
        {
            // Refilling the combo emits currentIndexChanged, which calls updateRows; blocking it
            // stops this loop from re-entering itself.
            const QSignalBlocker blocker(row.column);
            row.column->clear();
            for (int column = 0; column < m_titles.size(); ++column) {
                // With titles A, B and C and rows on 0 and 2, the first row offers A and B, and
                // the second offers B and C.
                if (column == own || !used.contains(column))
                    row.column->addItem(m_titles.at(column), column);
            }
            dialogpieces::selectByData(row.column, own);
        }
        row.caption->setText(i == 0 ? FirstCaption : NextCaption);
        // A single level cannot be removed, so a dialog that has a row keeps one.
        row.remove->setEnabled(m_rows.size() > 1);
    }
    // Add is off once every column is taken.
    m_add->setEnabled(used.size() < m_titles.size());
    dialogpieces::fitToRows(this);
}

QList<int> TRxSortDialog::usedColumns() const
{
    QList<int> used;
    for (const LevelRow &row : m_rows)
        used << row.column->currentData().toInt();
    return used;
}

void TRxSortDialog::chooseUnsorted()
{
    // The flag is set before accept, so sortKeys already sees it when the dialog closes.
    m_unsortedChosen = true;
    accept();
}
