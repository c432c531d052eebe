#include "forms/pickmodels.h"

#include "data/codepicker.h"
#include "data/pickrules.h"
#include "forms/pickedcodes.h"

#include <algorithm>

PickResultsModel::PickResultsModel(const CodePicker *picker, QObject *parent)
    : QAbstractTableModel(parent)
    , m_picker(picker)
{
}

void PickResultsModel::setRows(std::vector<int> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PickResultsModel::entryAt(int modelRow) const
{
    return modelRow >= 0 && modelRow < int(m_rows.size()) ? m_rows[std::size_t(modelRow)] : -1;
}

int PickResultsModel::modelRowOf(int entry) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), entry);
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

int PickResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PickResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int entry = m_rows[std::size_t(index.row())];
    if (entry >= m_picker->index().rowCount())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const QString code = m_picker->index().code(entry);
    switch (index.column()) {
    case CodeColumn:
        return code;
    case NameColumn:
        return m_picker->name(entry);
    case LevelColumn:
        return pickrules::levelName(code);
    case FormColumn:
        return pickrules::formTakes(code) ? QStringLiteral("да") : QStringLiteral("нет");
    default:
        return QVariant();
    }
}

QVariant PickResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CodeColumn:
        return QStringLiteral("Код");
    case NameColumn:
        return QStringLiteral("Наименование");
    case LevelColumn:
        return QStringLiteral("Уровень");
    case FormColumn:
        return QStringLiteral("Для формы");
    default:
        return QVariant();
    }
}

PickedCodesModel::PickedCodesModel(const PickedCodes *codes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_codes(codes)
{
}

void PickedCodesModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int PickedCodesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_codes->size());
}

int PickedCodesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickedCodesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const PickedCodes::Item &item = m_codes->items().at(index.row());
    switch (index.column()) {
    case CodeColumn:
        return item.code;
    case NameColumn:
        return item.name;
    case MainColumn:
        return item.code == m_codes->mainCode() ? QStringLiteral("основной") : QString();
    default:
        return QVariant();
    }
}

QVariant PickedCodesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case CodeColumn:
        return QStringLiteral("Код");
    case NameColumn:
        return QStringLiteral("Наименование");
    case MainColumn:
        return QStringLiteral("Основной");
    default:
        return QVariant();
    }
}
