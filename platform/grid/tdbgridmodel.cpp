/*
 * Presents the linked dataset's rows as a read-only Qt table, one column per TRxColumn. Link
 * signals are turned into model resets or row insertions. After each reset the column-to-field
 * pointers in m_fields are looked up again, so data() can read a value by row and cached field
 * without searching by name.
 */
#include "grid/tdbgridmodel.h"

#include "db/tdatalink.h"
#include "db/tdataset.h"

namespace {

// A cell shows at most this much of a value; an overlong value would make every paint slow.
constexpr int MaxDisplayedChars = 4000;

} // namespace

TDBGridModel::TDBGridModel(TDataLink *link, QObject *parent)
    : QAbstractTableModel(parent)
    , m_link(link)
{
    connect(link, &TDataLink::dataSetAboutToChange, this, &TDBGridModel::beginResetModel);
    // Fields are looked up before endResetModel, so views that query the model after the reset
    // already see the new dataset's fields.
    connect(link, &TDataLink::dataSetChanged, this, [this] {
        resolveFields();
        endResetModel();
    });
    connect(link, &TDataLink::aboutToReset, this, &TDBGridModel::beginResetModel);
    connect(link, &TDataLink::resetDone, this, [this] {
        resolveFields();
        endResetModel();
    });
    // Appended rows are announced as insertions rather than as a reset, so the view keeps its
    // current index and selection while rows are fetched.
    connect(link, &TDataLink::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(link, &TDataLink::rowsAppended, this, &TDBGridModel::endInsertRows);
    resolveFields();
}

TDataSet *TDBGridModel::dataSet() const
{
    return m_link->dataSet();
}

void TDBGridModel::setColumns(const QList<TRxColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void TDBGridModel::resolveFields()
{
    const TDataSet *dataSet = m_link->dataSet();
    m_fields.clear();
    for (const TRxColumn &column : std::as_const(m_columns))
        m_fields.append(dataSet ? dataSet->FindField(column.fieldName) : nullptr);
}

const TField *TDBGridModel::field(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column) : nullptr;
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    // An inactive link yields no rows, so the dataset is asked for its count only while the link
    // is active.
    if (parent.isValid() || !m_link->active())
        return 0;
    return m_link->dataSet()->RecordCount();
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TRxColumn &column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const TField *field = m_fields.at(index.column());
        const TDataSet *dataSet = m_link->dataSet();
        if (!field || !dataSet)
            return QVariant();
        QString text = dataSet->value(index.row(), field).toString();
        // Example: a 5000-character value is cut to 4000 characters and followed by an ellipsis,
        // which gives 4001 characters.
        if (text.size() > MaxDisplayedChars) {
            text.truncate(MaxDisplayedChars);
            text += QChar(0x2026);
        }
        return text;
    }
    case Qt::TextAlignmentRole:
        // The column's horizontal alignment is kept, and every cell is centred vertically.
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        return column.font;
    default:
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || section < 0 || section >= m_columns.size())
        return QVariant();
    const TRxColumn &column = m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return column.title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.titleAlignment | Qt::AlignVCenter);
    case Qt::FontRole:
        return column.titleFont;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no ItemIsEditable flag, so the view cannot open editors on cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
