#include "grid/tdbgridmodel.h"

#include "db/tdataset.h"

namespace {

// A cell shows at most this much of a value; an overlong value would make every paint slow.
constexpr int MaxDisplayedChars = 4000;

} // namespace

TDBGridModel::TDBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TDBGridModel::setDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    beginResetModel();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &TDataSet::aboutToReset, this, [this] { beginResetModel(); })
                      << connect(dataSet, &TDataSet::resetDone, this, [this] {
                             resolveFields();
                             endResetModel();
                         })
                      << connect(dataSet, &TDataSet::rowsAboutToBeAppended, this,
                                 [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); })
                      << connect(dataSet, &TDataSet::rowsAppended, this, [this] { endInsertRows(); })
                      << connect(dataSet, &QObject::destroyed, this, [this] {
                             beginResetModel();
                             m_fields.clear();
                             endResetModel();
                         });
    }
    resolveFields();
    endResetModel();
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
    m_fields.clear();
    for (const TRxColumn &column : std::as_const(m_columns))
        m_fields.append(m_dataSet ? m_dataSet->FindField(column.fieldName) : nullptr);
}

const TField *TDBGridModel::field(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column) : nullptr;
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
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
        if (!field || !m_dataSet)
            return QVariant();
        QString text = m_dataSet->value(index.row(), field).toString();
        if (text.size() > MaxDisplayedChars) {
            text.truncate(MaxDisplayedChars);
            text += QChar(0x2026);
        }
        return text;
    }
    case Qt::TextAlignmentRole:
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
