#pragma once

#include "data/codeindex.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <vector>

class CodePicker;
class PickedCodes;

// The entries "Подбор кодов" found, best first: code, name, level and whether a registration form
// takes the code. Names are read from the table as they are shown. Each entry says why it is
// there: the words of its name that matched (for the name's delegate), or the dictionary's phrase
// that named it, also as every cell's accessible description.
class PickResultsModel : public QAbstractTableModel
{
public:
    enum Column { CodeColumn, NameColumn, LevelColumn, FormColumn, ColumnCount };
    enum Role {
        // The matched words of the name: a list of QPoint(start, length).
        MatchedWordsRole = Qt::UserRole + 1,
        // The dictionary's phrase that named the entry, or nothing.
        PhraseRole,
    };

    explicit PickResultsModel(const CodePicker *picker, QObject *parent = nullptr);

    void setResult(CodeIndex::Result result);
    [[nodiscard]] const CodeIndex::Result &result() const { return m_result; }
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
    [[nodiscard]] QString why(int entry) const;

    const CodePicker *m_picker;
    CodeIndex::Result m_result;
};

// The name of a found entry with the words that matched in bold, and the dictionary's phrase
// after it, dimmed: «по словарю: кофейня».
class PickNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What the cell shows, as rich text.
    [[nodiscard]] static QString markup(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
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
