/*
 * Keeps one flag per bookmark in a growable vector<bool>, with m_count holding how many are set so
 * queries can return early when nothing is marked. Rows are turned into bookmarks through the
 * passed dataset on each call.
 */
#include "grid/rowmarks.h"

#include "db/tdataset.h"

#include <algorithm>

bool TRowMarks::isMarked(int bookmark) const
{
    return bookmark >= 0 && std::size_t(bookmark) < m_marks.size() && m_marks[std::size_t(bookmark)];
}

bool TRowMarks::isRowMarked(const TDataSet &dataSet, int row) const
{
    return m_count > 0 && isMarked(dataSet.bookmark(row));
}

bool TRowMarks::setMarked(int bookmark, bool marked)
{
    // Negative bookmarks and requests that change nothing return false, so the vector never grows
    // just to store an unmarked flag.
    if (bookmark < 0 || isMarked(bookmark) == marked)
        return false;
    if (std::size_t(bookmark) >= m_marks.size())
        m_marks.resize(std::size_t(bookmark) + 1, false);
    m_marks[std::size_t(bookmark)] = marked;
    m_count += marked ? 1 : -1;
    return true;
}

bool TRowMarks::clear()
{
    const bool hadMarks = m_count > 0;
    m_marks.clear();
    m_marks.shrink_to_fit();
    m_count = 0;
    return hadMarks;
}

bool TRowMarks::markShownRows(const TDataSet &dataSet)
{
    return changeShownRows(dataSet, false);
}

bool TRowMarks::invertShownRows(const TDataSet &dataSet)
{
    return changeShownRows(dataSet, true);
}

bool TRowMarks::changeShownRows(const TDataSet &dataSet, bool invert)
{
    const int rows = dataSet.RecordCount();
    bool changed = false;
    for (int row = 0; row < rows; ++row) {
        const int bookmark = dataSet.bookmark(row);
        if (bookmark < 0)
            continue;
        if (std::size_t(bookmark) >= m_marks.size())
            m_marks.resize(std::max(std::size_t(bookmark) + 1, std::size_t(dataSet.bookmarkCount())), false);
        // auto yields the vector<bool> reference proxy, not a bool copy, so assigning to mark
        // below writes into m_marks.
        auto mark = m_marks[std::size_t(bookmark)];
        const bool marked = invert ? !mark : true;
        changed = changed || marked != mark;
        mark = marked;
    }
    // Many flags may have changed in the loop, so the count is rebuilt from the vector rather than
    // adjusted.
    m_count = int(std::count(m_marks.begin(), m_marks.end(), true));
    return changed;
}

std::vector<int> TRowMarks::bookmarks() const
{
    std::vector<int> marked;
    for (std::size_t bookmark = 0; bookmark < m_marks.size() && int(marked.size()) < m_count; ++bookmark) {
        if (m_marks[bookmark])
            marked.push_back(int(bookmark));
    }
    return marked;
}

std::vector<int> TRowMarks::shownRows(const TDataSet &dataSet) const
{
    std::vector<int> rows;
    if (m_count == 0)
        return rows;
    const int count = dataSet.RecordCount();
    for (int row = 0; row < count; ++row) {
        if (isMarked(dataSet.bookmark(row)))
            rows.push_back(row);
    }
    return rows;
}
