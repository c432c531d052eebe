#pragma once

// What every figure of bench_tarlis stands on: the program started as a user starts it, the
// engine on its own beside it, and the timing of the two in the same iterations.

#include "benchtables.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Private copies the program makes (of a database in WAL mode) go under the benchmarks' data
// folder, unless TMPDIR names another; called before the application object is made.
void useBenchTemporaryFolder();

// The rows a first screen shows at most, as the dataset fetches them on opening.
constexpr int FirstScreenRows = 200;

// The program as it runs for a user: main window, About window and data module, started in a
// folder whose BASE/tarlis.db is the table.
class Program
{
public:
    explicit Program(const BenchTable &table);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    [[nodiscard]] const BenchTable &table() const { return m_table; }

private:
    BenchTable m_table;
    QString m_previous;
};

// The program started on the table, every row read; one program at a time, kept for the next
// figure on the same table.
Program &programFor(const BenchTable &table);
void closeProgram();

// The engine on its own: a read-only handle on the same file.
class Engine
{
public:
    explicit Engine(const QString &path);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    sqlite3_stmt *prepare(const char *sql);

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// Reads what a row holds, as the program must: every column's bytes.
std::size_t readRow(sqlite3_stmt *statement);
void bindText(sqlite3_stmt *statement, int index, const QByteArray &text);
// Binds the patterns of the text to the program's Find statement.
void bindFind(sqlite3_stmt *statement, const QString &text);
// The engine's Find: the program's statement with the patterns of the text, every row read.
void engineFind(const BenchTable &table, const QString &text);

// Times the program's work and the engine's in every iteration; the iteration time reported is
// the program's, and the counters give both and their ratio.
void measurePair(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &ours,
                 const std::function<void()> &engine);

void repaintGrid();
// Typing the text anew, so that the next press runs a new search.
void setSearchText(const QString &text);
// Opening anew: the first screen painted, the rest of the rows still to come.
void reopen();
// Every row read, the first one current.
void loadEverything();
