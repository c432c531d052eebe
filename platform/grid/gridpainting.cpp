/*
 * Paints the grid's rows from the grid's own state at paint time. gridcolours blends palette
 * colours; TGridIndicator draws the current-row triangle and the row-mark ticks; TGridDelegate
 * adjusts each cell's style option before the base delegate paints it, then adds the focus frame.
 */
#include "grid/gridpainting.h"

#include "grid/tdbgridmodel.h"
#include "grid/trxdbgrid.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace gridcolours {

QColor markedRow(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
    // Each channel moves 30% of the way from the background to the selection colour: a background
    // red of 1.0 and a highlight red of 0 give 1.0 + (0 − 1.0) × 0.3 = 0.7.
    constexpr qreal share = 0.3;
    return QColor::fromRgbF(float(base.redF() + (tint.redF() - base.redF()) * share),
                            float(base.greenF() + (tint.greenF() - base.greenF()) * share),
                            float(base.blueF() + (tint.blueF() - base.blueF()) * share));
}

QColor markTick(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

} // namespace gridcolours

TGridIndicator::TGridIndicator(TRxDBGrid *grid)
    : QHeaderView(Qt::Vertical, grid)
    , m_grid(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize TGridIndicator::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setWidth(Width);
    return size;
}

void TGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // The style draws only the section's frame, leaving it blank for the marks.
    option.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const bool current = logicalIndex == m_grid->currentIndex().row();
    const bool marked = m_grid->isRowMarked(logicalIndex);
    if (!current && !marked)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect).center();
    // The marks scale with the section but stop growing at 12 pixels: at the width of 14, side is
    // 12 × 0.55 = 6.6.
    const qreal side = std::min<qreal>(rect.width(), 12) * 0.55;
    // With both, the tick goes up and the triangle down, so each keeps its shape.
    const qreal tickShift = current ? side * 0.9 : 0;
    if (marked) {
        painter->setPen(QPen(gridcolours::markTick(palette()), 2));
        painter->setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(centre.x() - side * 0.6, centre.y() - tickShift);
        tick.lineTo(centre.x() - side * 0.15, centre.y() + side * 0.45 - tickShift);
        tick.lineTo(centre.x() + side * 0.65, centre.y() - side * 0.6 - tickShift);
        painter->drawPath(tick);
    }
    if (current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        // The tip points right, at the centre plus half of side; on a marked row the triangle
        // moves down by 0.7 × side, about 4.6 pixels at side 6.6.
        const qreal y = centre.y() + (marked ? side * 0.7 : 0);
        QPainterPath triangle;
        triangle.moveTo(centre.x() + side / 2, y);
        triangle.lineTo(centre.x() - side / 2, y - side * 0.7);
        triangle.lineTo(centre.x() - side / 2, y + side * 0.7);
        triangle.closeSubpath();
        painter->drawPath(triangle);
    }
    painter->restore();
}

TGridDelegate::TGridDelegate(TRxDBGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto &columns = m_grid->gridModel()->columns();
    // A column without wrapping has the flag cleared, so it stays on one line whatever wrapping
    // the option came with.
    if (index.column() < columns.size() && columns.at(index.column()).wordWrap)
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
    // Selected cells keep the selection colour; the tint is only for marked rows that are not
    // selected.
    if (m_grid->isRowMarked(index.row()) && !(option->state & QStyle::State_Selected))
        option->backgroundBrush = gridcolours::markedRow(option->palette);
}

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    const bool focused = plain.state & QStyle::State_HasFocus;
    // The style's own focus rectangle is left out; the dotted frame in FocusColor replaces it, and
    // only while the grid itself has the focus.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (!focused || !m_grid->hasFocus())
        return;
    painter->save();
    painter->setPen(QPen(m_grid->FocusColor(), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    QRect frame = option.rect.adjusted(0, 0, -1, -1);
    // With DrawFullLine the frame spans the viewport's whole width at the cell's row, not just the
    // cell.
    if (m_grid->DrawFullLine())
        frame = QRect(0, option.rect.top(), m_grid->viewport()->width() - 1, option.rect.height() - 1);
    painter->drawRect(frame);
    painter->restore();
}
