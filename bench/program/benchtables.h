#pragma once

#include <QString>

#include <cstdint>

// The tables the benchmarks run on: the classifier itself, and larger ones made from it.
struct BenchTable
{
    QString name;     // "classifier", "100k", "1M"; "1M-wal" is "1M" in WAL mode
    QString path;     // the database file
    QString findText; // a search text that matches a few hundred rows of this table
    std::int64_t rows = 0;
    std::int64_t textBytes = 0; // bytes of CODE and NAME together
};

// Builds the table when it is missing. The classifier comes from the official file; the larger
// tables repeat its entries with varied codes and names and ids that are not in code order.
// rows == 0 makes an empty table (the memory baseline). A name ending in "-wal" is the table of
// the name before it, copied and switched to WAL mode.
BenchTable benchTable(const QString &name, std::int64_t rows);

// How many rows the Find statement returns for a text, as the engine counts them.
std::int64_t findMatches(const BenchTable &table, const QString &text);
