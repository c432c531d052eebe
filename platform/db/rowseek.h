#pragma once

#include "db/rowstore.h"

#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// How a table is read out of order while its rows still arrive in order: every row's row id by
// its place in the table, read first because it is quick, and then windows of whole rows read by
// row id wherever they are asked for. Which integer fields hold the row id in every row is noted
// on the way, so that a row is found by such a field without reading the table.
class RowSeek
{
public:
    static constexpr int WindowRows = 128;
    // Windows kept at most; past it, the earlier ones are read again when they are needed.
    static constexpr std::size_t MaxWindows = 512;

    void clear();
    // Begins a list of row ids; `keyFields` fields are checked against the row id in each row.
    void begin(int keyFields);
    // One row's row id and its key fields' values (null for a value that is no integer).
    void append(qint64 rowId, const std::vector<std::optional<qint64>> &keys);
    void finish() { m_complete = true; }
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] bool complete() const { return m_complete; }
    // Row ids read so far.
    [[nodiscard]] int count() const { return int(m_rowIds.size()); }
    // The number of rows, once every row id is read or the rows have been counted; -1 before.
    [[nodiscard]] int size() const { return m_complete ? count() : m_counted; }
    void setCounted(int rows) { m_counted = rows; }
    [[nodiscard]] qint64 rowId(int position) const { return m_rowIds[std::size_t(position)]; }
    // The place of the row with the row id, or -1.
    [[nodiscard]] int positionOf(qint64 rowId) const;
    // Whether the key field (by its number in begin()) equals the row id in every row.
    [[nodiscard]] bool keyIsRowId(int keyField) const;

    [[nodiscard]] static int windowStart(int position) { return position - position % WindowRows; }
    // The window holding the position, or null when it has not been read.
    [[nodiscard]] const RowStore *window(int position) const;
    RowStore &addWindow(int position, int columns);
    // Windows below the position are no longer needed: the rows in order have come that far.
    void dropWindowsBelow(int position);
    void dropWindow(int position);
    [[nodiscard]] std::size_t bytes() const;

private:
    bool m_active = false;
    bool m_complete = false;
    int m_counted = -1;
    std::vector<qint64> m_rowIds;
    bool m_ascending = true;
    std::vector<bool> m_keyIsRowId;
    std::map<int, std::unique_ptr<RowStore>> m_windows; // by first position
};
