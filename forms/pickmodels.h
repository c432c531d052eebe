#pragma once

#include <QAbstractTableModel>

#include <vector>

class CodePicker;
class PickedCodes;

// The entries "Подбор кодов" found, best first: code, name, level and whether a registration form
// takes the code. Names are read from the table as they are shown.
class PickResultsModel : public QAbstractTableModel
{
public:
    enum Column { CodeColumn, NameColumn, LevelColumn, FormColumn, ColumnCount };

    explicit PickResultsModel(const CodePicker *picker, QObject *parent = nullptr);

    void setRows(std::vector<int> rows);
    // The index row (the table's row) shown in a model row.
    [[nodiscard]] int entryAt(int modelRow) const;
    // The model row that shows an index row, -1 when none does.
    [[nodiscard]] int modelRowOf(int entry) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    const CodePicker *m_picker;
    std::vector<int> m_rows;
};

// The picked codes: code, name, and which one is the main activity.
class PickedCodesModel : public QAbstractTableModel
{
public:
    enum Column { CodeColumn, NameColumn, MainColumn, ColumnCount };

    explicit PickedCodesModel(const PickedCodes *codes, QObject *parent = nullptr);

    // The list changed: shown anew.
    void refresh();

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    const PickedCodes *m_codes;
};
