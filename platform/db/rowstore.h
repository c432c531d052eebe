#pragma once

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// The fetched rows of a result set, kept as compactly as the engine hands them over: each row is
// one run of bytes (a type tag and the value for every column) in large blocks, so a table of a
// million names costs little more than its text.
class RowStore
{
public:
    enum class CellType : std::uint8_t { Null, Integer, Float, Text, Blob };

    struct Cell
    {
        CellType type = CellType::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view bytes; // Text and Blob: points into the store, valid until clear()
    };

    static constexpr std::size_t DefaultBlockSize = std::size_t(1) << 20;
    // For a store of a few rows.
    static constexpr std::size_t SmallBlockSize = std::size_t(16) << 10;

    explicit RowStore(std::size_t blockSize = DefaultBlockSize)
        : m_blockSize(blockSize)
    {
    }
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void clear();
    void setColumnCount(int count) { m_columnCount = count; }
    [[nodiscard]] int columnCount() const { return m_columnCount; }
    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }

    // Room for this many rows in the index of rows, made once rather than as it grows.
    void reserveRows(int rows) { m_rows.reserve(std::size_t(std::max(rows, 0))); }
    // Copies the current row of a stepped statement.
    void appendRow(sqlite3_stmt *statement);

    [[nodiscard]] Cell cell(int row, int column) const;
    [[nodiscard]] QVariant value(int row, int column) const;

    // Bytes held for row data, for measuring what a large table costs.
    [[nodiscard]] std::size_t allocatedBytes() const;

private:
    char *reserve(std::size_t size);

    std::size_t m_blockSize;
    int m_columnCount = 0;
    std::vector<const char *> m_rows;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    std::size_t m_freeLeft = 0;
    std::size_t m_blockBytes = 0;
    std::vector<Cell> m_scratch;
};
