/*
 * Packs each fetched row into one contiguous run of bytes handed out by reserve() from large
 * blocks. appendRow() writes a one-byte CellType tag per column, followed by eight raw bytes for a
 * number or a variable-length length and the bytes for text and blobs, and cell() walks a run back
 * column by column. Rows are reached through m_rows, whose pointers stay valid until clear(),
 * since blocks are never moved or freed before then.
 */
#include "db/rowstore.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Lengths are stored as variable-length integers: names are short, so one or two bytes each.
char *putLength(char *out, std::uint64_t length)
{
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
    // becomes 0xAC 0x02.
    while (length >= 0x80) {
        *out++ = char(std::uint8_t(length) | 0x80);
        length >>= 7;
    }
    *out++ = char(length);
    return out;
}

const char *getLength(const char *in, std::uint64_t &length)
{
    length = 0;
    int shift = 0;
    std::uint8_t byte;
    // Reads back what putLength() wrote, stopping at the first byte whose high bit is clear; the
    // input must be a length written by putLength().
    do {
        byte = std::uint8_t(*in++);
        length |= std::uint64_t(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return in;
}

// A 64-bit length needs at most ten seven-bit bytes, the room reserved for it before its encoded
// size is known.
constexpr std::size_t MaxLengthBytes = 10;

} // namespace

void RowStore::clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_free = nullptr;
    m_freeLeft = 0;
    m_blockBytes = 0;
}

char *RowStore::reserve(std::size_t size)
{
    // A request larger than the block size gets a block of its own, so a row always fits in one
    // block; whatever was left in the previous block goes unused.
    if (size > m_freeLeft) {
        const std::size_t blockSize = std::max(size, m_blockSize);
        m_blocks.push_back(std::make_unique<char[]>(blockSize));
        m_blockBytes += blockSize;
        m_free = m_blocks.back().get();
        m_freeLeft = blockSize;
    }
    char *start = m_free;
    m_free += size;
    m_freeLeft -= size;
    return start;
}

void RowStore::appendRow(sqlite3_stmt *statement)
{
    // Read every column once, in its own type, before any conversion can change it; the sizes
    // are then exact, so a row never straddles two blocks.
    m_scratch.resize(std::size_t(m_columnCount));
    std::size_t size = 0;
    // Each column costs one tag byte, plus 8 for a number or MaxLengthBytes plus its length for
    // text or a blob, so a 3-byte text reserves 14 bytes.
    for (int column = 0; column < m_columnCount; ++column) {
        Cell &cell = m_scratch[std::size_t(column)];
        cell = Cell();
        size += 1;
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            cell.type = CellType::Integer;
            cell.integer = sqlite3_column_int64(statement, column);
            size += 8;
            break;
        case SQLITE_FLOAT:
            cell.type = CellType::Float;
            cell.real = sqlite3_column_double(statement, column);
            size += 8;
            break;
        case SQLITE_TEXT: {
            cell.type = CellType::Text;
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            // A null pointer from the engine for an empty value becomes an empty view, and the
            // copy below is then skipped.
            cell.bytes = std::string_view(data ? data : "", std::size_t(sqlite3_column_bytes(statement, column)));
            size += MaxLengthBytes + cell.bytes.size();
            break;
        }
        case SQLITE_BLOB: {
            cell.type = CellType::Blob;
            const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
            cell.bytes = std::string_view(data ? data : "", std::size_t(sqlite3_column_bytes(statement, column)));
            size += MaxLengthBytes + cell.bytes.size();
            break;
        }
        default:
            break;
        }
    }

    char *start = reserve(size);
    char *out = start;
    for (const Cell &cell : m_scratch) {
        *out++ = char(cell.type);
        switch (cell.type) {
        case CellType::Integer:
            std::memcpy(out, &cell.integer, 8);
            out += 8;
            break;
        case CellType::Float:
            std::memcpy(out, &cell.real, 8);
            out += 8;
            break;
        case CellType::Text:
        case CellType::Blob:
            out = putLength(out, cell.bytes.size());
            if (!cell.bytes.empty())
                std::memcpy(out, cell.bytes.data(), cell.bytes.size());
            out += cell.bytes.size();
            break;
        case CellType::Null:
            break;
        }
    }
    // Hand back what the length estimate over-reserved.
    const auto unused = std::size_t(start + size - out);
    m_free -= unused;
    m_freeLeft += unused;
    m_rows.push_back(start);
}

RowStore::Cell RowStore::cell(int row, int column) const
{
    Cell cell;
    // A row or column out of range yields a Null cell.
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columnCount)
        return cell;
    const char *in = m_rows[std::size_t(row)];
    // Skips the earlier cells by their tag and length until the wanted column is reached; the
    // range check above ensures that it is.
    for (int current = 0;; ++current) {
        const auto type = CellType(std::uint8_t(*in++));
        std::uint64_t length = 0;
        switch (type) {
        case CellType::Integer:
        case CellType::Float:
            length = 8;
            break;
        case CellType::Text:
        case CellType::Blob:
            in = getLength(in, length);
            break;
        case CellType::Null:
            break;
        }
        if (current == column) {
            cell.type = type;
            if (type == CellType::Integer)
                std::memcpy(&cell.integer, in, 8);
            else if (type == CellType::Float)
                std::memcpy(&cell.real, in, 8);
            else if (type == CellType::Text || type == CellType::Blob)
                cell.bytes = std::string_view(in, std::size_t(length));
            return cell;
        }
        in += length;
    }
}

QVariant RowStore::value(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (c.type) {
    case CellType::Integer:
        return QVariant(qlonglong(c.integer));
    case CellType::Float:
        return QVariant(c.real);
    case CellType::Text:
        return QVariant(QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
    case CellType::Blob:
        return QVariant(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
    case CellType::Null:
        break;
    }
    return QVariant();
}

std::size_t RowStore::allocatedBytes() const
{
    // Counts whole blocks, including the unused tail of each, plus the index of rows.
    return m_blockBytes + m_rows.capacity() * sizeof(const char *);
}
