#include "grid/columnfit.h"

#include "db/tdataset.h"
#include "grid/gridfilter.h"

#include <QFontMetrics>

#include <algorithm>

int widestValue(const TDataSet &dataSet, const TField *field, const QFontMetrics &metrics, int enough)
{
    struct Candidate
    {
        int bookmark;
        qsizetype characters;
    };
    const int rows = dataSet.RecordCount();
    std::vector<Candidate> candidates;
    candidates.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const int bookmark = dataSet.bookmark(row);
        const RowStore::Cell cell = dataSet.bookmarkCell(bookmark, field);
        qsizetype characters = 0;
        if (cell.type == RowStore::CellType::Text) {
            for (const char byte : cell.bytes)
                characters += (std::uint8_t(byte) & 0xC0) != 0x80;
        } else {
            characters = bookmarkText(dataSet, bookmark, field).size();
        }
        candidates.push_back({ bookmark, characters });
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.characters > b.characters; });
    const int widestCharacter = std::max(metrics.maxWidth(), 1);
    int widest = 0;
    for (const Candidate &candidate : candidates) {
        if (widest >= enough || candidate.characters * widestCharacter <= widest)
            break;
        widest = std::max(widest, metrics.horizontalAdvance(bookmarkText(dataSet, candidate.bookmark, field)));
    }
    return widest;
}

std::vector<int> fitColumnWidths(const TDataSet &dataSet, const std::vector<TColumnToFit> &columns, int margin)
{
    std::vector<int> widths;
    widths.reserve(columns.size());
    for (const TColumnToFit &column : columns) {
        int width = QFontMetrics(column.titleFont).horizontalAdvance(column.title) + 2 * margin;
        if (column.field)
            width = std::max(width, widestValue(dataSet, column.field, QFontMetrics(column.font)) + margin);
        widths.push_back(width);
    }
    return widths;
}
