#include "trxdbgrid.h"

#include "apperror.h"
#include "tdatasource.h"
#include "tdbgridmodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

// The indicator column: a triangle at the current row.
class TGridIndicator : public QHeaderView
{
public:
    explicit TGridIndicator(TRxDBGrid *grid)
        : QHeaderView(Qt::Vertical, grid)
        , m_grid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.setWidth(IndicatorWidth);
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

        if (logicalIndex != m_grid->currentIndex().row())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        const qreal side = std::min<qreal>(rect.width(), 10) * 0.6;
        const QPointF centre = QRectF(rect).center();
        QPainterPath triangle;
        triangle.moveTo(centre.x() + side / 2, centre.y());
        triangle.lineTo(centre.x() - side / 2, centre.y() - side * 0.7);
        triangle.lineTo(centre.x() - side / 2, centre.y() + side * 0.7);
        triangle.closeSubpath();
        painter->drawPath(triangle);
        painter->restore();
    }

private:
    static constexpr int IndicatorWidth = 14;
    TRxDBGrid *m_grid;
};

namespace {

// Draws cells with each column's own wrapping and the grid's coloured focus frame.
class TGridDelegate : public QStyledItemDelegate
{
public:
    explicit TGridDelegate(TRxDBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = m_grid->gridModel();
        const bool wrap = index.column() < model->columns().size() && model->columns().at(index.column()).wordWrap;
        if (wrap)
            option->features |= QStyleOptionViewItem::WrapText;
        else
            option->features &= ~QStyleOptionViewItem::WrapText;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain(option);
        const bool focused = plain.state & QStyle::State_HasFocus;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (!focused || !m_grid->hasFocus())
            return;
        painter->save();
        painter->setPen(QPen(m_grid->FocusColor(), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        QRect frame = option.rect.adjusted(0, 0, -1, -1);
        if (m_grid->DrawFullLine())
            frame = QRect(0, option.rect.top(), m_grid->viewport()->width() - 1, option.rect.height() - 1);
        painter->drawRect(frame);
        painter->restore();
    }

private:
    TRxDBGrid *m_grid;
};

} // namespace

TRxDBGrid::TRxDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDBGridModel(this))
    , m_indicator(new TGridIndicator(this))
{
    setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(new TGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false);
    setWordWrap(true);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    m_selectedColor = palette().color(QPalette::Active, QPalette::Highlight);
    m_color = palette().color(QPalette::Active, QPalette::Base);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TRxDBGrid::updateVisibleRowHeights);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TRxDBGrid::updateVisibleRowHeights);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TRxDBGrid::updateVisibleRowHeights);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        const int lastVisible = rowAt(viewport()->height() - 1);
        if (lastVisible < 0 || first <= lastVisible)
            updateVisibleRowHeights();
    });
    setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines);
}

TRxDBGrid::~TRxDBGrid() = default;

TDataSet *TRxDBGrid::dataSet() const
{
    return m_dataSet;
}

void TRxDBGrid::setDataSource(TDataSource *dataSource)
{
    if (dataSource == m_dataSource)
        return;
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    if (m_dataSource)
        connect(m_dataSource, &TDataSource::dataSetChanged, this, &TRxDBGrid::bindDataSet);
    bindDataSet(m_dataSource ? m_dataSource->dataSet() : nullptr);
}

void TRxDBGrid::bindDataSet(TDataSet *dataSet)
{
    for (const auto &connection : std::as_const(m_dataSetConnections))
        disconnect(connection);
    m_dataSetConnections.clear();
    m_dataSet = dataSet;
    m_model->setDataSet(dataSet);
    if (dataSet)
        m_dataSetConnections << connect(dataSet, &TDataSet::currentChanged, this, &TRxDBGrid::followDataSet);
    followDataSet(dataSet ? dataSet->RecNo() : -1);
}

void TRxDBGrid::followDataSet(int row)
{
    m_following = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
    } else {
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        if (column < 0 || isColumnHidden(column))
            column = horizontalHeader()->logicalIndex(0);
        const QModelIndex index = m_model->index(row, std::max(column, 0));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        updateVisibleRowHeights();
    }
    m_following = false;
    m_indicator->viewport()->update();
}

void TRxDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    if (m_following || !current.isValid() || !m_dataSet || current.row() == previous.row())
        return;
    apperror::run([this, row = current.row()] { m_dataSet->setRecNo(row); });
}

void TRxDBGrid::setOptions(TDBGridOptions options)
{
    m_options = options;
    horizontalHeader()->setVisible(options.testFlag(dgTitles));
    verticalHeader()->setVisible(options.testFlag(dgIndicator));
    horizontalHeader()->setSectionResizeMode(options.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                             : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(options.testFlag(dgColumnMove));
    setShowGrid(options.testFlag(dgColLines) || options.testFlag(dgRowLines));
    setGridStyle(Qt::SolidLine);
    applyPalette();
}

void TRxDBGrid::setTitleButtons(bool on)
{
    m_titleButtons = on;
    horizontalHeader()->setSectionsClickable(on);
}

void TRxDBGrid::setDrawFullLine(bool on)
{
    m_drawFullLine = on;
    viewport()->update();
}

void TRxDBGrid::setColor(const QColor &color)
{
    m_color = color;
    applyPalette();
}

void TRxDBGrid::setFocusColor(const QColor &color)
{
    m_focusColor = color;
    viewport()->update();
}

void TRxDBGrid::setSelectedColor(const QColor &color)
{
    m_selectedColor = color;
    applyPalette();
}

void TRxDBGrid::applyPalette()
{
    QPalette p = palette();
    if (m_color.isValid())
        p.setColor(QPalette::Base, m_color);
    if (m_selectedColor.isValid()) {
        p.setColor(QPalette::Active, QPalette::Highlight, m_selectedColor);
        p.setColor(QPalette::Inactive, QPalette::Highlight, m_selectedColor);
    }
    // Without dgAlwaysShowSelection the current row fades when the grid loses the focus.
    if (!m_options.testFlag(dgAlwaysShowSelection)) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Midlight));
    } else {
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

QList<TRxColumn> TRxDBGrid::columns() const
{
    return m_model->columns();
}

void TRxDBGrid::setColumns(const QList<TRxColumn> &columns)
{
    m_model->setColumns(columns);
    applyColumnLayout();
    followDataSet(m_dataSet ? m_dataSet->RecNo() : -1);
}

void TRxDBGrid::applyColumnLayout()
{
    const QList<TRxColumn> &columns = m_model->columns();
    int lineHeight = fontMetrics().height();
    for (int column = 0; column < columns.size(); ++column) {
        setColumnWidth(column, columns.at(column).width);
        setColumnHidden(column, !columns.at(column).visible);
        lineHeight = std::max(lineHeight, QFontMetrics(columns.at(column).font).height());
    }
    verticalHeader()->setDefaultSectionSize(lineHeight + 6);
    verticalHeader()->setMinimumSectionSize(lineHeight + 6);
}

void TRxDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateVisibleRowHeights();
}

void TRxDBGrid::updateVisibleRowHeights()
{
    // Wrapped names need their own height; measuring only the rows on screen keeps the cost
    // the same whatever the size of the table.
    if (m_updatingHeights || !m_model->rowCount() || !wordWrap())
        return;
    m_updatingHeights = true;
    QHeaderView *rows = verticalHeader();
    const int viewportHeight = std::max(viewport()->height(), 1);
    const int minimum = rows->minimumSectionSize();
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        const int first = std::max(rowAt(0), 0);
        int used = 0;
        for (int row = first; row < m_model->rowCount() && used < viewportHeight; ++row) {
            const int height = std::clamp(sizeHintForRow(row), minimum, std::max(minimum, viewportHeight));
            if (rows->sectionSize(row) != height) {
                rows->resizeSection(row, height);
                changed = true;
            }
            used += height;
        }
        if (!changed)
            break;
    }
    m_updatingHeights = false;
}
