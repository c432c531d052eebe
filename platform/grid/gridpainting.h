#pragma once

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

class QPalette;
class TRxDBGrid;

// Colours no stored layout fixes follow the palette, so a dark theme stays as readable as a light one.
namespace gridcolours {

// Behind a marked row: a tint of the selection colour over the cells' background, so the text
// colour still reads on it and the current row's highlight still stands out.
[[nodiscard]] QColor markedRow(const QPalette &palette);
// The tick in the indicator column of a marked row.
[[nodiscard]] QColor markTick(const QPalette &palette);

} // namespace gridcolours

// The indicator column: a triangle at the current row, a tick at every marked row.
class TGridIndicator : public QHeaderView
{
public:
    explicit TGridIndicator(TRxDBGrid *grid);

    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int Width = 14;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TRxDBGrid *m_grid;
};

// Draws cells with each column's own wrapping, marked rows, and the grid's coloured focus frame.
class TGridDelegate : public QStyledItemDelegate
{
public:
    explicit TGridDelegate(TRxDBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    TRxDBGrid *m_grid;
};
