#pragma once

#include <vector>

// Which rows of a result a dataset shows, and in what order, while a filter or a sort order
// narrows or reorders it; rows are named by bookmark (their place in the result).
class RowView
{
public:
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] int rowCount() const { return int(m_bookmarks.size()); }
    // -1 when the row is out of range.
    [[nodiscard]] int bookmark(int row) const;
    // -1 when the view does not show that result row.
    [[nodiscard]] int rowOf(int bookmark) const;

    // Shows the given result rows in the given order; a bookmark that names no row of a result of
    // `bookmarkCount` rows, or one given twice, is left out.
    void set(std::vector<int> bookmarks, int bookmarkCount);
    void clear();

private:
    bool m_active = false;
    std::vector<int> m_bookmarks;
    std::vector<int> m_rowOfBookmark;
};
