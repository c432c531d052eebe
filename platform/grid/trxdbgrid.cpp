#include "grid/trxdbgrid.h"

#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/tdatalink.h"
#include "db/tdataset.h"
#include "grid/gridcorner.h"
#include "grid/gridpainting.h"
#include "grid/rowheights.h"
#include "grid/tdbgridmodel.h"
#include "grid/tfilterheader.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace {

const QString LoadingState = QStringLiteral("loading");
// Often enough to follow, seldom enough not to flood a screen reader with changes.
constexpr int LoadingShownEveryMs = 500;

} // namespace

TRxDBGrid::TRxDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_link(new TDataLink(this))
    , m_model(new TDBGridModel(m_link, this))
    , m_header(new TFilterHeader(this))
    , m_indicator(new TGridIndicator(this))
    , m_corner(new TGridCorner(this))
    , m_heights(std::make_unique<TRowHeights>(this, [this](int row) { return sizeHintForRow(row); }))
    , m_loadingShown(new QTimer(this))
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
    m_commands = std::make_unique<TGridCommands>(this, [this](TRxDBGridCommand command) { executeCommand(command); });

    connect(m_link, &TDataLink::dataSetChanged, this, &TRxDBGrid::dataSetChanged);
    connect(m_link, &TDataLink::currentChanged, this, &TRxDBGrid::followDataSet);
    connect(m_link, &TDataLink::resetDone, this, &TRxDBGrid::showNarrowing);
    connect(m_corner, &TGridCorner::statesChanged, this, &TRxDBGrid::describeStates);
    m_loadingShown->setSingleShot(true);
    m_loadingShown->setInterval(LoadingShownEveryMs);
    connect(m_loadingShown, &QTimer::timeout, this, &TRxDBGrid::showLoading);
    connect(m_link, &TDataLink::loadingChanged, this, &TRxDBGrid::showLoading);
    connect(m_link, &TDataLink::dataSetChanged, this, &TRxDBGrid::showLoading);
    // Rows that showed empty while the engine was busy with other work are there now.
    connect(m_link, &TDataLink::windowRead, viewport(), qOverload<>(&QWidget::update));
    connect(m_link, &TDataLink::fetchedChanged, this, [this] {
        if (!m_loadingShown->isActive())
            m_loadingShown->start();
    });
    // The table's size is told as soon as it is known.
    connect(m_link, &TDataLink::rowsAppended, this, [this] {
        if (dataSet() && dataSet()->recordCountKnown() != m_loadingCountShown)
            showLoading();
    });
    connect(m_link, &TDataLink::activeChanged, this, [this](bool active) {
        marksUpdated(m_marks.clear());
        updateActions();
        if (active)
            apperror::run([this] { applyRowView(); });
    });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_heights->measureVisible(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &TFilterHeader::placeEditors);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        m_heights->forget();
        m_heights->measureVisible();
    });
    // The rows shown after a reset are measured once the view has laid them out, or has scrolled
    // to the current row.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_heights->forget(); });
    // The quick filter's pause may end inside events let through by engine work: the filter is
    // then applied once the work has ended, the latest text winning.
    connect(m_header, &TFilterHeader::filtersChanged, this, apperror::guarded([this] {
                EngineActivity::instance().whenIdle(this, "quick filter", [this] { applyRowView(); });
            }));
    connect(m_header, &TFilterHeader::leaveRequested, this, [this] { setFocus(Qt::OtherFocusReason); });

    setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines);
    updateActions();
}

TRxDBGrid::~TRxDBGrid() = default;

TDataSource *TRxDBGrid::dataSource() const
{
    return m_link->dataSource();
}

void TRxDBGrid::setDataSource(TDataSource *dataSource)
{
    m_link->setDataSource(dataSource);
}

TDataSet *TRxDBGrid::dataSet() const
{
    return m_link->dataSet();
}

void TRxDBGrid::dataSetChanged()
{
    marksUpdated(m_marks.clear());
    updateActions();
    followDataSet(dataSet() ? dataSet()->RecNo() : -1);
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
        bringRowIntoView(index);
    }
    m_following = false;
    m_indicator->viewport()->update();
}

void TRxDBGrid::bringRowIntoView(const QModelIndex &index)
{
    // The scroll position is worked out from the heights the rows have at that moment, so the
    // rows that will share the screen with this one get their wrapped heights first, and the
    // scroll range is brought up to date with them (the view would do it only later, with the
    // scroll value already cut to the old range).
    // Until then, the rows on screen are about to scroll away and are not worth measuring.
    m_bringingIntoView = true;
    executeDelayedItemsLayout();
    m_heights->measureForScrollTo(index.row());
    updateGeometries();
    m_bringingIntoView = false;
    scrollTo(index);
    if (m_heights->measureVisible() || !m_heights->isWhollyVisible(index.row())) {
        updateGeometries();
        scrollTo(index);
    }
}

void TRxDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    if (m_following || !current.isValid() || !dataSet() || current.row() == previous.row())
        return;
    apperror::run([this, row = current.row()] { dataSet()->setRecNo(row); });
}

void TRxDBGrid::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+click marks or unmarks a row, and makes it current, without touching the others.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            setRowMarked(index.row(), !isRowMarked(index.row()));
            if (dataSet())
                apperror::run([this, row = index.row()] { dataSet()->setRecNo(row); });
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TRxDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeCorner();
    // Laying out again after rows came, or after a resize, can put other rows on screen without a
    // scroll: at the end of the scroll bar the view shows the last rows, and once more rows have
    // come the same scroll value shows rows further up.
    if (!m_bringingIntoView)
        m_heights->measureVisible();
}

QModelIndex TRxDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+End goes to the true end of a table whose rows still arrive: its size is read first.
    TDataSet *rows = dataSet();
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier) && rows && rows->Active())
        apperror::run([rows] { rows->fetchRecordCount(); });
    return QTableView::moveCursor(cursorAction, modifiers);
}

void TRxDBGrid::showLoading()
{
    const TDataSet *rows = dataSet();
    if (!rows || !rows->loading()) {
        m_loadingCountShown = false;
        m_loadingShown->stop();
        m_corner->clearState(LoadingState);
        return;
    }
    m_loadingCountShown = rows->recordCountKnown();
    const QString fetched = QLocale(QLocale::Russian).toString(rows->fetchedCount());
    const QString spoken = rows->recordCountKnown()
        ? QStringLiteral("Строки ещё загружаются: прочитано %1 из %2")
              .arg(fetched, QLocale(QLocale::Russian).toString(rows->RecordCount()))
        : QStringLiteral("Строки ещё загружаются: прочитано %1, сколько всего — ещё не известно").arg(fetched);
    m_corner->setState({ LoadingState, QStringLiteral("З"),
                         spoken + QStringLiteral(". Любую строку уже можно открыть и найти."), spoken });
}

void TRxDBGrid::placeCorner()
{
    const int frame = frameWidth();
    const int width =
        std::max(verticalHeader()->isVisible() ? verticalHeader()->width() : 0, m_corner->sizeHint().width());
    const int height = m_header->isVisible() ? m_header->height() : m_corner->sizeHint().height();
    m_corner->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(frame, frame, width, height)));
}

void TRxDBGrid::describeStates()
{
    // A screen reader reads the table, not the widgets over it, so the states go into the grid's
    // own description after what its owner wrote there.
    if (accessibleDescription() != m_ownDescription)
        m_baseDescription = accessibleDescription();
    const QString spoken = m_corner->spokenText();
    if (spoken.isEmpty())
        m_ownDescription = m_baseDescription;
    else if (m_baseDescription.isEmpty())
        m_ownDescription = spoken;
    else
        m_ownDescription = m_baseDescription + QStringLiteral(". ") + spoken;
    setAccessibleDescription(m_ownDescription);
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
    followDataSet(dataSet() ? dataSet()->RecNo() : -1);
}

void TRxDBGrid::applyColumnLayout()
{
    m_heights->forget();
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

bool TRxDBGrid::isRowMarked(int row) const
{
    return dataSet() && m_marks.isRowMarked(*dataSet(), row);
}

void TRxDBGrid::setRowMarked(int row, bool marked)
{
    if (dataSet())
        marksUpdated(m_marks.setMarked(dataSet()->bookmark(row), marked));
}

void TRxDBGrid::marksUpdated(bool changed)
{
    if (!changed)
        return;
    viewport()->update();
    m_indicator->viewport()->update();
    emit marksChanged();
}
