/*
 * Keeps two maps that mirror each other: m_bookmarks turns a view row into a bookmark, and
 * m_rowOfBookmark turns a bookmark back into its row, or -1. set() rebuilds both together, so each
 * stays the inverse of the other.
 */
#include "db/rowview.h"

int RowView::bookmark(int row) const
{
    return row >= 0 && row < rowCount() ? m_bookmarks[std::size_t(row)] : -1;
}

int RowView::rowOf(int bookmark) const
{
    return bookmark >= 0 && std::size_t(bookmark) < m_rowOfBookmark.size() ? m_rowOfBookmark[std::size_t(bookmark)]
                                                                           : -1;
}

void RowView::set(std::vector<int> bookmarks, int bookmarkCount)
{
    // With a negative count the table is empty, and every bookmark fails the range test below.
    m_rowOfBookmark.assign(std::size_t(std::max(bookmarkCount, 0)), -1);
    m_bookmarks.clear();
    m_bookmarks.reserve(bookmarks.size());
    for (const int bookmark : bookmarks) {
        // A slot that already holds a row marks a repeat. For example, set({2, 0, 2}, 3) shows
        // bookmarks 2 and 0, and rowOf(2) is 0.
        if (bookmark < 0 || bookmark >= bookmarkCount || m_rowOfBookmark[std::size_t(bookmark)] >= 0)
            continue;
        m_rowOfBookmark[std::size_t(bookmark)] = int(m_bookmarks.size());
        m_bookmarks.push_back(bookmark);
    }
    m_active = true;
}

void RowView::clear()
{
    m_active = false;
    m_bookmarks.clear();
    m_bookmarks.shrink_to_fit();
    m_rowOfBookmark.clear();
    m_rowOfBookmark.shrink_to_fit();
}
