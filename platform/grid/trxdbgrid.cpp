#include "grid/trxdbgrid.h"

#include "core/apperror.h"
#include "grid/tdbgridmodel.h"
#include "grid/tfilterheader.h"
#include "grid/trxcolumnsdialog.h"
#include "grid/trxfilterdialog.h"
#include "grid/trxfinddialog.h"
#include "grid/trxsortdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Marked rows stand out from the rest without hiding the current row's highlight.
const QColor MarkedRowColor(255, 240, 180);

} // namespace

// The indicator column: a triangle at the current row, a tick at every marked row.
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

        const bool current = logicalIndex == m_grid->currentIndex().row();
        const bool marked = m_grid->isRowMarked(logicalIndex);
        if (!current && !marked)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect).center();
        const qreal side = std::min<qreal>(rect.width(), 12) * 0.55;
        if (marked) {
            painter->setPen(QPen(QColor(0, 110, 0), 2));
            painter->setBrush(Qt::NoBrush);
            QPainterPath tick;
            tick.moveTo(centre.x() - side * 0.6, centre.y() - (current ? side * 0.9 : 0));
            tick.lineTo(centre.x() - side * 0.15, centre.y() + side * 0.45 - (current ? side * 0.9 : 0));
            tick.lineTo(centre.x() + side * 0.65, centre.y() - side * 0.6 - (current ? side * 0.9 : 0));
            painter->drawPath(tick);
        }
        if (current) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::WindowText));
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

private:
    static constexpr int IndicatorWidth = 14;
    TRxDBGrid *m_grid;
};

namespace {

// Draws cells with each column's own wrapping, marked rows, and the grid's coloured focus frame.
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
        const auto &columns = m_grid->gridModel()->columns();
        if (index.column() < columns.size() && columns.at(index.column()).wordWrap)
            option->features |= QStyleOptionViewItem::WrapText;
        else
            option->features &= ~QStyleOptionViewItem::WrapText;
        if (m_grid->isRowMarked(index.row()) && !(option->state & QStyle::State_Selected))
            option->backgroundBrush = MarkedRowColor;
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

// The widest value of a field in the rows shown. Values are tried from the longest down, and
// the search stops where even the font's widest character could no longer beat the best width.
int widestValue(TDataSet &dataSet, const TField *field, const QFontMetrics &metrics)
{
    struct Candidate
    {
        int row;
        qsizetype characters;
    };
    const int rows = dataSet.RecordCount();
    std::vector<Candidate> candidates;
    candidates.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const RowStore::Cell cell = dataSet.bookmarkCell(dataSet.bookmark(row), field);
        qsizetype characters = 0;
        if (cell.type == RowStore::CellType::Text) {
            for (const char byte : cell.bytes)
                characters += (std::uint8_t(byte) & 0xC0) != 0x80;
        } else {
            characters = bookmarkText(dataSet, dataSet.bookmark(row), field).size();
        }
        candidates.push_back({ row, characters });
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.characters > b.characters; });
    const int widestCharacter = std::max(metrics.maxWidth(), 1);
    int widest = 0;
    for (const Candidate &candidate : candidates) {
        if (candidate.characters * widestCharacter <= widest)
            break;
        widest = std::max(widest, metrics.horizontalAdvance(bookmarkText(dataSet, dataSet.bookmark(candidate.row), field)));
    }
    return widest;
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

TRxDBGrid::TRxDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDBGridModel(this))
    , m_header(new TFilterHeader(this))
    , m_indicator(new TGridIndicator(this))
{
    setHorizontalHeader(m_header);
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
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_selectedColor = palette().color(QPalette::Active, QPalette::Highlight);
    m_color = palette().color(QPalette::Active, QPalette::Base);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TRxDBGrid::updateVisibleRowHeights);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &TFilterHeader::placeEditors);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        forgetRowHeights();
        updateVisibleRowHeights();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        forgetRowHeights();
        updateVisibleRowHeights();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        const int lastVisible = rowAt(viewport()->height() - 1);
        if (lastVisible < 0 || first <= lastVisible)
            updateVisibleRowHeights();
    });
    connect(m_header, &TFilterHeader::filtersChanged, this, apperror::guarded([this] { applyRowView(); }));
    connect(m_header, &TFilterHeader::leaveRequested, this, [this] { setFocus(Qt::OtherFocusReason); });

    createActions();
    setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines);
}

TRxDBGrid::~TRxDBGrid() = default;

void TRxDBGrid::createActions()
{
    struct Definition
    {
        TRxDBGridCommand command;
        QString text;
        QList<QKeySequence> keys;
        bool fromEditors; // also from the quick-filter editors inside the grid
    };
    const QList<Definition> definitions = {
        { rxgcShowFindDlg, QStringLiteral("Найти…"), { QKeySequence(Qt::CTRL | Qt::Key_F) }, false },
        { rxgcShowColumnsDlg, QStringLiteral("Столбцы…"), { QKeySequence(Qt::CTRL | Qt::Key_W) }, false },
        { rxgcShowFilterDlg, QStringLiteral("Фильтр…"), { QKeySequence(Qt::CTRL | Qt::Key_T) }, false },
        { rxgcShowSortDlg, QStringLiteral("Сортировка…"), { QKeySequence(Qt::CTRL | Qt::Key_S) }, false },
        { rxgcShowQuickFilter, QStringLiteral("Показать быстрый фильтр"), { QKeySequence(Qt::CTRL | Qt::Key_Q) }, true },
        { rxgcHideQuickFilter, QStringLiteral("Скрыть быстрый фильтр"), { QKeySequence(Qt::CTRL | Qt::Key_H) }, true },
        { rxgcSelectAll, QStringLiteral("Отметить все строки"), { QKeySequence(Qt::CTRL | Qt::Key_A) }, false },
        // '-', '*' and '+' as characters: on the main keyboard '*' and '+' come with Shift, and
        // keypad keys match these once their keypad modifier is set aside.
        { rxgcDeSelectAll, QStringLiteral("Снять все отметки"), { QKeySequence(Qt::CTRL | Qt::Key_Minus) }, false },
        { rxgcInvertSelection, QStringLiteral("Обратить отметки"),
          { QKeySequence(Qt::CTRL | Qt::Key_Asterisk), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Asterisk) }, false },
        { rxgcOptimizeColumnsWidth, QStringLiteral("Подогнать ширину столбцов"),
          { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
            QKeySequence(Qt::CTRL | Qt::Key_Equal) },
          false },
    };
    for (const Definition &definition : definitions) {
        auto *action = new QAction(definition.text, this);
        action->setShortcuts(definition.keys);
        action->setShortcutContext(definition.fromEditors ? Qt::WidgetWithChildrenShortcut : Qt::WidgetShortcut);
        const TRxDBGridCommand command = definition.command;
        connect(action, &QAction::triggered, this, apperror::guarded([this, command] { executeCommand(command); }));
        addAction(action);
        m_actions.emplace(command, action);
        if (command == rxgcHideQuickFilter || command == rxgcOptimizeColumnsWidth) {
            auto *separator = new QAction(this);
            separator->setSeparator(true);
            addAction(separator);
        }
    }

    m_toggleMarkAction = new QAction(QStringLiteral("Отметить строку"), this);
    m_toggleMarkAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    m_toggleMarkAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_toggleMarkAction, &QAction::triggered, this, [this] {
        const int row = currentIndex().row();
        if (row >= 0)
            setRowMarked(row, !isRowMarked(row));
    });
    addAction(m_toggleMarkAction);

    m_copyAction = new QAction(QStringLiteral("Копировать"), this);
    m_copyAction->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert) });
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copyAction, &QAction::triggered, this, apperror::guarded([this] { copyToClipboard(); }));
    addAction(m_copyAction);

    setContextMenuPolicy(Qt::ActionsContextMenu);
    updateActions();
}

QAction *TRxDBGrid::commandAction(TRxDBGridCommand command) const
{
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

bool TRxDBGrid::optionAllows(TRxDBGridCommand command) const
{
    switch (command) {
    case rxgcShowFindDlg:
        return m_optionsRx.testFlag(rdgAllowDialogFind);
    case rxgcShowColumnsDlg:
        return m_optionsRx.testFlag(rdgAllowColumnsForm);
    case rxgcShowQuickFilter:
    case rxgcHideQuickFilter:
        return m_optionsRx.testFlag(rdgAllowQuickFilter);
    case rxgcShowFilterDlg:
    case rxgcShowSortDlg:
    case rxgcSelectAll:
    case rxgcDeSelectAll:
    case rxgcInvertSelection:
    case rxgcOptimizeColumnsWidth:
        return true;
    case rxgcNone:
        break;
    }
    return false;
}

bool TRxDBGrid::isCommandAvailable(TRxDBGridCommand command) const
{
    return m_dataSet && m_dataSet->Active() && optionAllows(command);
}

void TRxDBGrid::updateActions()
{
    // A tool whose option is off is neither offered nor reachable by its key.
    for (const auto &[command, action] : m_actions) {
        action->setVisible(optionAllows(command));
        action->setEnabled(isCommandAvailable(command));
    }
    const bool active = m_dataSet && m_dataSet->Active();
    m_copyAction->setEnabled(active);
    m_toggleMarkAction->setEnabled(active);
}

bool TRxDBGrid::executeCommand(TRxDBGridCommand command)
{
    if (!isCommandAvailable(command))
        return false;
    switch (command) {
    case rxgcShowFindDlg:
        showFindDialog();
        break;
    case rxgcShowColumnsDlg:
        showColumnsDialog();
        break;
    case rxgcShowFilterDlg:
        showFilterDialog();
        break;
    case rxgcShowSortDlg:
        showSortDialog();
        break;
    case rxgcShowQuickFilter:
        showQuickFilter();
        break;
    case rxgcHideQuickFilter:
        hideQuickFilter();
        break;
    case rxgcSelectAll:
        markRows(1);
        break;
    case rxgcDeSelectAll:
        markRows(0);
        break;
    case rxgcInvertSelection:
        markRows(2);
        break;
    case rxgcOptimizeColumnsWidth:
        optimizeColumnsWidth();
        break;
    case rxgcNone:
        return false;
    }
    return true;
}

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
    clearMarks();
    if (dataSet) {
        m_dataSetConnections << connect(dataSet, &TDataSet::currentChanged, this, &TRxDBGrid::followDataSet)
                             << connect(dataSet, &TDataSet::activeChanged, this, [this](bool active) {
                                    clearMarks();
                                    updateActions();
                                    if (active)
                                        apperror::run([this] { applyRowView(); });
                                });
    }
    updateActions();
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
            column = m_header->logicalIndex(0);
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

void TRxDBGrid::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+click marks or unmarks a row, and makes it current, without touching the others.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            setRowMarked(index.row(), !isRowMarked(index.row()));
            if (m_dataSet)
                apperror::run([this, row = index.row()] { m_dataSet->setRecNo(row); });
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TRxDBGrid::setOptions(TDBGridOptions options)
{
    m_options = options;
    m_header->setVisible(options.testFlag(dgTitles));
    verticalHeader()->setVisible(options.testFlag(dgIndicator));
    m_header->setSectionResizeMode(options.testFlag(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_header->setSectionsMovable(options.testFlag(dgColumnMove));
    setShowGrid(options.testFlag(dgColLines) || options.testFlag(dgRowLines));
    setGridStyle(Qt::SolidLine);
    applyPalette();
}

void TRxDBGrid::setOptionsRx(TRxDBGridOptions options)
{
    m_optionsRx = options;
    if (!options.testFlag(rdgAllowQuickFilter) && m_header->filterRowVisible())
        apperror::run([this] { hideQuickFilter(); });
    updateActions();
}

void TRxDBGrid::setTitleButtons(bool on)
{
    m_titleButtons = on;
    m_header->setSectionsClickable(on);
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
    if (!m_options.testFlag(dgAlwaysShowSelection))
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Midlight));
    else
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

QList<TRxColumn> TRxDBGrid::columns() const
{
    return m_model->columns();
}

void TRxDBGrid::setColumns(const QList<TRxColumn> &columns)
{
    m_model->setColumns(columns);
    m_header->setColumns(columns);
    applyColumnLayout();
    followDataSet(m_dataSet ? m_dataSet->RecNo() : -1);
}

void TRxDBGrid::applyColumnLayout()
{
    forgetRowHeights();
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

QList<const TField *> TRxDBGrid::columnFields() const
{
    QList<const TField *> fields;
    for (int column = 0; column < m_model->columnCount(); ++column)
        fields << m_model->field(column);
    return fields;
}

QStringList TRxDBGrid::columnTitles() const
{
    QStringList titles;
    for (const TRxColumn &column : m_model->columns())
        titles << column.title;
    return titles;
}

void TRxDBGrid::setFilter(const TGridFilter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    applyRowView();
}

void TRxDBGrid::setSortKeys(const QList<TSortKey> &keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    applyRowView();
}

bool TRxDBGrid::quickFilterVisible() const
{
    return m_header->filterRowVisible();
}

void TRxDBGrid::applyRowView()
{
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const QStringList quick = m_header->filterRowVisible() ? m_header->filterTexts() : QStringList();
    const bool anyQuick = std::any_of(quick.begin(), quick.end(), [](const QString &text) { return !text.isEmpty(); });
    if (m_filter.isEmpty() && !anyQuick && m_sortKeys.isEmpty()) {
        m_dataSet->clearRowView();
        return;
    }
    m_dataSet->setRowView(computeRowView(*m_dataSet, columnFields(), m_filter, quick, m_sortKeys));
}

void TRxDBGrid::execDialog(QDialog &dialog)
{
    dialog.exec();
    // Whatever the window system does on closing a dialog, the keys go on to the grid.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void TRxDBGrid::showFindDialog()
{
    TRxFindDialog dialog(m_dataSet, columnFields(), columnTitles(), this);
    execDialog(dialog);
}

void TRxDBGrid::showColumnsDialog()
{
    QList<TColumnChoice> choices;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        choices.append({ logical, m_model->columns().at(logical).title, !isColumnHidden(logical) });
    }
    TRxColumnsDialog dialog(choices, this);
    execDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    const QList<TColumnChoice> result = dialog.choices();
    for (int visual = 0; visual < result.size(); ++visual) {
        const TColumnChoice &choice = result.at(visual);
        m_header->moveSection(m_header->visualIndex(choice.column), visual);
        setColumnHidden(choice.column, !choice.visible);
    }
    m_header->placeEditors();
    updateVisibleRowHeights();
}

void TRxDBGrid::showFilterDialog()
{
    TRxFilterDialog dialog(columnTitles(), m_filter, this);
    execDialog(dialog);
    if (dialog.result() == QDialog::Accepted)
        setFilter(dialog.filter());
}

void TRxDBGrid::showSortDialog()
{
    TRxSortDialog dialog(columnTitles(), m_sortKeys, this);
    execDialog(dialog);
    if (dialog.result() == QDialog::Accepted)
        setSortKeys(dialog.sortKeys());
}

void TRxDBGrid::showQuickFilter()
{
    m_header->setFilterRowVisible(true);
    int column = currentIndex().isValid() ? currentIndex().column() : m_header->logicalIndex(0);
    if (QLineEdit *editor = m_header->editor(column))
        editor->setFocus(Qt::ShortcutFocusReason);
}

void TRxDBGrid::hideQuickFilter()
{
    const bool filtering = !m_header->filterTexts().join(QString()).isEmpty();
    // The focus goes to the rows before the editors go, so it never passes through another.
    setFocus(Qt::ShortcutFocusReason);
    m_header->clearFilters();
    m_header->setFilterRowVisible(false);
    if (filtering)
        applyRowView();
}

bool TRxDBGrid::isRowMarked(int row) const
{
    if (!m_dataSet || m_markedCount == 0)
        return false;
    const int bookmark = m_dataSet->bookmark(row);
    return bookmark >= 0 && std::size_t(bookmark) < m_marks.size() && m_marks[std::size_t(bookmark)];
}

void TRxDBGrid::setRowMarked(int row, bool marked)
{
    if (!m_dataSet)
        return;
    const int bookmark = m_dataSet->bookmark(row);
    if (bookmark < 0)
        return;
    if (std::size_t(bookmark) >= m_marks.size())
        m_marks.resize(std::size_t(m_dataSet->bookmarkCount()), false);
    if (m_marks[std::size_t(bookmark)] == marked)
        return;
    m_marks[std::size_t(bookmark)] = marked;
    m_markedCount += marked ? 1 : -1;
    viewport()->update();
    m_indicator->viewport()->update();
    emit marksChanged();
}

std::vector<int> TRxDBGrid::markedBookmarks() const
{
    std::vector<int> bookmarks;
    for (std::size_t bookmark = 0; bookmark < m_marks.size() && int(bookmarks.size()) < m_markedCount; ++bookmark) {
        if (m_marks[bookmark])
            bookmarks.push_back(int(bookmark));
    }
    return bookmarks;
}

void TRxDBGrid::clearMarks()
{
    const bool hadMarks = m_markedCount > 0;
    m_marks.clear();
    m_marks.shrink_to_fit();
    m_markedCount = 0;
    if (hadMarks) {
        viewport()->update();
        m_indicator->viewport()->update();
        emit marksChanged();
    }
}

void TRxDBGrid::markRows(int mode)
{
    if (mode == 0) {
        clearMarks();
        return;
    }
    m_dataSet->fetchAll();
    m_marks.resize(std::size_t(m_dataSet->bookmarkCount()), false);
    const int rows = m_dataSet->RecordCount();
    for (int row = 0; row < rows; ++row) {
        const auto bookmark = std::size_t(m_dataSet->bookmark(row));
        m_marks[bookmark] = mode == 1 ? true : !m_marks[bookmark];
    }
    m_markedCount = int(std::count(m_marks.begin(), m_marks.end(), true));
    viewport()->update();
    m_indicator->viewport()->update();
    emit marksChanged();
}

QString TRxDBGrid::selectionText() const
{
    if (!m_dataSet || !m_dataSet->Active())
        return QString();
    QList<const TField *> fields;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!isColumnHidden(logical))
            fields << m_model->field(logical);
    }
    auto line = [&](int row) {
        QStringList values;
        for (const TField *field : std::as_const(fields))
            values << (field ? oneLine(m_dataSet->value(row, field).toString()) : QString());
        return values.join(QLatin1Char('\t'));
    };
    QStringList lines;
    if (m_markedCount > 0) {
        const int rows = m_dataSet->RecordCount();
        for (int row = 0; row < rows; ++row) {
            if (isRowMarked(row))
                lines << line(row);
        }
    } else if (m_dataSet->RecNo() >= 0) {
        lines << line(m_dataSet->RecNo());
    }
    return lines.join(QLatin1Char('\n'));
}

void TRxDBGrid::copyToClipboard()
{
    const QString text = selectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TRxDBGrid::optimizeColumnsWidth()
{
    m_dataSet->fetchAll();
    const QList<TRxColumn> &columns = m_model->columns();
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    for (int column = 0; column < columns.size(); ++column) {
        if (isColumnHidden(column))
            continue;
        const TField *field = m_model->field(column);
        const QFontMetrics cellMetrics(columns.at(column).font);
        const QFontMetrics titleMetrics(columns.at(column).titleFont);
        int width = titleMetrics.horizontalAdvance(columns.at(column).title) + 2 * margin;
        if (field)
            width = std::max(width, widestValue(*m_dataSet, field, cellMetrics) + margin);
        setColumnWidth(column, width);
    }
    updateVisibleRowHeights();
}

void TRxDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateVisibleRowHeights();
}

void TRxDBGrid::forgetRowHeights()
{
    m_measuredRows.assign(std::size_t(m_model->rowCount()), false);
}

void TRxDBGrid::updateVisibleRowHeights()
{
    // Wrapped names need their own height. Only the rows on screen are measured, each once for
    // the current column widths, so the cost stays the same whatever the size of the table.
    if (m_updatingHeights || !m_model->rowCount() || !wordWrap())
        return;
    m_updatingHeights = true;
    QHeaderView *rows = verticalHeader();
    const int rowCount = m_model->rowCount();
    if (m_measuredRows.size() != std::size_t(rowCount))
        m_measuredRows.resize(std::size_t(rowCount), false);
    const int viewportHeight = std::max(viewport()->height(), 1);
    const int minimum = rows->minimumSectionSize();
    // With updates off, resizing a section does not work out every row's position again, which
    // on a large table would cost more than the measuring itself.
    rows->setUpdatesEnabled(false);
    bool changed = false;
    int used = 0;
    for (int row = std::max(rowAt(0), 0); row < rowCount && used < viewportHeight; ++row) {
        if (!m_measuredRows[std::size_t(row)]) {
            const int height = std::clamp(sizeHintForRow(row), minimum, std::max(minimum, viewportHeight));
            if (rows->sectionSize(row) != height) {
                rows->resizeSection(row, height);
                changed = true;
            }
            m_measuredRows[std::size_t(row)] = true;
        }
        used += rows->sectionSize(row);
    }
    rows->setUpdatesEnabled(true);
    if (changed) {
        rows->viewport()->update();
        viewport()->update();
    }
    m_updatingHeights = false;
}
