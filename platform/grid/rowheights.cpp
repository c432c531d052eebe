#include "grid/rowheights.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

TRowHeights::TRowHeights(QTableView *view, Measure measure)
    : m_view(view)
    , m_measure(std::move(measure))
{
}

int TRowHeights::rowCount() const
{
    return m_view->model() ? m_view->model()->rowCount() : 0;
}

void TRowHeights::forget()
{
    m_measured.assign(std::size_t(rowCount()), false);
}

bool TRowHeights::measure(int row)
{
    const auto count = std::size_t(rowCount());
    if (m_measured.size() != count)
        m_measured.resize(count, false);
    if (m_measured[std::size_t(row)])
        return false;
    m_measured[std::size_t(row)] = true;
    QHeaderView *rows = m_view->verticalHeader();
    const int minimum = rows->minimumSectionSize();
    const int height = std::clamp(m_measure(row), minimum, std::max(minimum, m_view->viewport()->height()));
    if (rows->sectionSize(row) == height)
        return false;
    rows->resizeSection(row, height);
    return true;
}

// With updates off, resizing a section does not work out every row's position again, which on a
// large table would cost more than the measuring itself.
void TRowHeights::beginBatch()
{
    m_busy = true;
    m_view->verticalHeader()->setUpdatesEnabled(false);
}

void TRowHeights::endBatch(bool changed)
{
    QHeaderView *rows = m_view->verticalHeader();
    rows->setUpdatesEnabled(true);
    if (changed) {
        rows->viewport()->update();
        m_view->viewport()->update();
    }
    m_busy = false;
}

bool TRowHeights::measureVisible()
{
    const int rows = rowCount();
    if (m_busy || rows == 0 || !m_view->wordWrap())
        return false;
    beginBatch();
    const int viewportHeight = std::max(m_view->viewport()->height(), 1);
    bool changed = false;
    int used = 0;
    for (int row = std::max(m_view->rowAt(0), 0); row < rows && used < viewportHeight; ++row) {
        changed = measure(row) || changed;
        used += m_view->rowHeight(row);
    }
    endBatch(changed);
    return changed;
}

void TRowHeights::measureForScrollTo(int row)
{
    const int rows = rowCount();
    if (m_busy || row < 0 || row >= rows || !m_view->wordWrap())
        return;
    // Scrolling to a row above the screen puts it at the top, with the rows below it on screen;
    // to a row below the screen, or partly on it, puts it at the bottom, with the rows above.
    const int first = m_view->rowAt(0);
    const int step = first < 0 || row < first ? 1 : -1;
    beginBatch();
    const int viewportHeight = std::max(m_view->viewport()->height(), 1);
    bool changed = measure(row);
    int used = m_view->rowHeight(row);
    for (int other = row + step; other >= 0 && other < rows && used < viewportHeight; other += step) {
        changed = measure(other) || changed;
        used += m_view->rowHeight(other);
    }
    endBatch(changed);
}

bool TRowHeights::isWhollyVisible(int row) const
{
    const QHeaderView *rows = m_view->verticalHeader();
    if (row < 0 || row >= rowCount() || rows->isSectionHidden(row))
        return false;
    const int top = rows->sectionViewportPosition(row);
    return top >= 0 && top + rows->sectionSize(row) <= m_view->viewport()->height();
}
