/*
 * Holds sorted (key, bookmark) pairs for the rows that yield a key, sorting only if not already
 * ordered, and answers lookups by binary search.
 */
#include "db/locateindex.h"

#include <algorithm>
#include <climits>

IntegerIndex::IntegerIndex(int bookmarkCount, const KeyOf &keyOf)
{
    m_entries.reserve(std::size_t(std::max(bookmarkCount, 0)));
    for (int bookmark = 0; bookmark < bookmarkCount; ++bookmark) {
        if (const std::optional<qint64> key = keyOf(bookmark))
            m_entries.emplace_back(*key, bookmark);
    }
    if (!std::is_sorted(m_entries.begin(), m_entries.end()))
        std::sort(m_entries.begin(), m_entries.end());
}

std::vector<int> IntegerIndex::bookmarksOf(qint64 key) const
{
    std::vector<int> bookmarks;
    // Pairing the key with INT_MIN makes lower_bound land on the first pair holding that key,
    // whatever its bookmark.
    for (auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(key, INT_MIN));
         it != m_entries.end() && it->first == key; ++it)
        bookmarks.push_back(it->second);
    return bookmarks;
}
