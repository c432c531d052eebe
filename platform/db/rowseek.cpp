/*
 * Builds the list of row ids in table order with append(), noting whether they rise strictly and
 * which key fields equal the row id, and keeps windows of WindowRows whole rows in a map keyed by
 * each window's first position. begin() comes before append(), and keyIsRowId() can answer true
 * only after finish().
 */
#include "db/rowseek.h"

#include <algorithm>

void RowSeek::clear()
{
    m_active = false;
    m_complete = false;
    m_counted = -1;
    m_rowIds.clear();
    m_rowIds.shrink_to_fit();
    m_ascending = true;
    m_keyIsRowId.clear();
    m_windows.clear();
}

void RowSeek::begin(int keyFields)
{
    clear();
    m_active = true;
    m_keyIsRowId.assign(std::size_t(keyFields), true);
}

void RowSeek::append(qint64 rowId, const std::vector<std::optional<qint64>> &keys)
{
    // An equal or smaller id marks the list as not strictly ascending, which turns off the binary
    // search in positionOf() until clear().
    if (!m_rowIds.empty() && rowId <= m_rowIds.back())
        m_ascending = false;
    m_rowIds.push_back(rowId);
    for (std::size_t key = 0; key < m_keyIsRowId.size() && key < keys.size(); ++key) {
        // A null key never equals the row id, so one non-integer value clears that field's flag
        // for good; keys beyond those counted in begin() are ignored.
        if (m_keyIsRowId[key] && keys[key] != rowId)
            m_keyIsRowId[key] = false;
    }
}

int RowSeek::positionOf(qint64 rowId) const
{
    if (!m_ascending)
        return -1;
    const auto found = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    return found != m_rowIds.end() && *found == rowId ? int(found - m_rowIds.begin()) : -1;
}

bool RowSeek::keyIsRowId(int keyField) const
{
    return m_complete && m_ascending && keyField >= 0 && std::size_t(keyField) < m_keyIsRowId.size()
        && m_keyIsRowId[std::size_t(keyField)];
}

const RowStore *RowSeek::window(int position) const
{
    const auto found = m_windows.find(windowStart(position));
    return found == m_windows.end() ? nullptr : found->second.get();
}

RowStore &RowSeek::addWindow(int position, int columns)
{
    // Past MaxWindows every window is dropped at once rather than one at a time, and any of them
    // is read again when it is next asked for.
    if (m_windows.size() >= MaxWindows)
        m_windows.clear();
    auto &window = m_windows[windowStart(position)];
    window = std::make_unique<RowStore>(RowStore::SmallBlockSize);
    window->setColumnCount(columns);
    return *window;
}

void RowSeek::dropWindowsBelow(int position)
{
    m_windows.erase(m_windows.begin(), m_windows.lower_bound(windowStart(position)));
}

void RowSeek::dropWindow(int position)
{
    m_windows.erase(windowStart(position));
}

std::size_t RowSeek::bytes() const
{
    std::size_t total = m_rowIds.capacity() * sizeof(qint64);
    for (const auto &[start, window] : m_windows)
        total += window->allocatedBytes();
    return total;
}
