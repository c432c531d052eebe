/*
 * Measures how wide a field's values are drawn and shares a grid's width among its columns.
 * widestValue counts the characters of every shown row, sorts the rows longest first, and measures
 * only while a row could still be wider. fitColumnWidths first gives each unwrapped column its
 * title width or its widest value, then divides what is left among the word-wrapped columns, from
 * the smallest need up.
 */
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
            // Counting the bytes that are not UTF-8 continuation bytes (10xxxxxx) gives the code
            // points without decoding: "é" is two bytes and counts once.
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
        // Rows come longest first, so once a length times the widest glyph cannot pass the best
        // width, no later row can: with maxWidth 10 and widest 95, a 9-character value (90) ends
        // the search.
        if (widest >= enough || candidate.characters * widestCharacter <= widest)
            break;
        widest = std::max(widest, metrics.horizontalAdvance(bookmarkText(dataSet, candidate.bookmark, field)));
    }
    return widest;
}

std::vector<int> fitColumnWidths(const TDataSet &dataSet, const std::vector<TColumnToFit> &columns, int available,
                                 int margin)
{
    std::vector<int> widths(columns.size(), 0);
    std::vector<int> titles(columns.size(), 0);
    std::vector<std::size_t> wrapped;
    int used = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnToFit &column = columns[i];
        titles[i] = QFontMetrics(column.titleFont).horizontalAdvance(column.title) + 2 * margin;
        if (column.wordWrap && column.field) {
            wrapped.push_back(i);
            continue;
        }
        widths[i] = titles[i];
        if (column.field)
            widths[i] = std::max(widths[i], widestValue(dataSet, column.field, QFontMetrics(column.font)) + margin);
        used += widths[i];
    }

    // The room left goes to the narrowest needs first, so a column that needs less than an even
    // share leaves the rest to the others.
    int left = std::max(available - used, 0);
    std::vector<int> needs(columns.size(), 0);
    for (const std::size_t i : wrapped)
        needs[i] = widestValue(dataSet, columns[i].field, QFontMetrics(columns[i].font), left) + margin;
    std::sort(wrapped.begin(), wrapped.end(), [&needs](std::size_t a, std::size_t b) { return needs[a] < needs[b]; });
    for (std::size_t n = 0; n < wrapped.size(); ++n) {
        const std::size_t i = wrapped[n];
        // The share is taken again for each column from what remains: with narrow titles, 300
        // pixels and needs of 50, 200 and 400 give 50, then 250/2 = 125, then 125.
        const int share = left / int(wrapped.size() - n);
        widths[i] = std::max(std::min(needs[i], share), titles[i]);
        left = std::max(left - widths[i], 0);
    }
    return widths;
}
