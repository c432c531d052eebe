#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The rows of a result by the integer value of one field, for exact lookups: built once from every
// row, then each lookup costs a binary search. Rows are named by bookmark.
class IntegerIndex
{
public:
    using KeyOf = std::function<std::optional<qint64>(int bookmark)>;

    IntegerIndex(int bookmarkCount, const KeyOf &keyOf);

    // The bookmarks of the rows holding the key, in ascending order.
    [[nodiscard]] std::vector<int> bookmarksOf(qint64 key) const;

private:
    std::vector<std::pair<qint64, int>> m_entries;
};
