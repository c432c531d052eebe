/*
 * Starts the program on a benchmark table, keeps one such program alive between figures, puts a
 * read-only SQLite handle on the same file beside it, and times the two together. programFor
 * builds a Program in a per-table run folder whose BASE/tarlis.db links to the table file, so the
 * program opens the table as its own database. Asking for another table destroys the running
 * program before the next is built. Engine owns every statement it prepares. measurePair runs
 * prepare, then ours, then engine in each iteration, and reports only ours as the iteration time.
 */
#include "benchharness.h"

#include "data/dt1.h"
#include "data/findsearch.h"
#include "forms/mnfrm.h"
#include "forms/program.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Program> &currentProgram()
{
    static std::unique_ptr<Program> program;
    return program;
}

} // namespace

void useBenchTemporaryFolder()
{
    // A TMPDIR already set is left as it is.
    if (!qEnvironmentVariableIsEmpty("TMPDIR"))
        return;
    const QString folder = QStringLiteral(TARLIS_BENCH_DATA_DIR "/tmp");
    QDir().mkpath(folder);
    qputenv("TMPDIR", QFile::encodeName(folder));
}

Program::Program(const BenchTable &table)
    : m_table(table)
    , m_previous(QDir::currentPath())
{
    const QString folder = QStringLiteral(TARLIS_BENCH_DATA_DIR "/run-%1").arg(table.name);
    QDir(folder).mkpath(QStringLiteral("BASE"));
    // QFile::link fails if the link name already exists, so a link left by an earlier run is
    // removed first.
    QFile::remove(folder + QStringLiteral("/BASE/tarlis.db"));
    QFile::link(table.path, folder + QStringLiteral("/BASE/tarlis.db"));
    // The working folder is switched before the program objects are made, so that the relative
    // BASE/tarlis.db they open is this table.
    QDir::setCurrent(folder);
    createProgramObjects();
    FormMain->show();
    QApplication::processEvents();
    // Every row is read before the first figure runs, as programFor promises.
    Data1->ZTableCODEVDT->fetchAll();
}

Program::~Program()
{
    destroyProgramObjects();
    // The old folder is restored only after the program objects are gone.
    QDir::setCurrent(m_previous);
}

Program &programFor(const BenchTable &table)
{
    auto &program = currentProgram();
    if (!program || program->table().name != table.name) {
        // The old program is destroyed before the new one is made, so two programs never exist at
        // once.
        program.reset();
        program = std::make_unique<Program>(table);
    }
    return *program;
}

void closeProgram()
{
    currentProgram().reset();
}

Engine::Engine(const QString &path)
{
    sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
}

Engine::~Engine()
{
    for (sqlite3_stmt *statement : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

sqlite3_stmt *Engine::prepare(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    // Kept so that the destructor finalizes it; a statement stays usable only while its Engine
    // lives, and callers must not finalize it themselves.
    m_statements.push_back(statement);
    return statement;
}

// Returns the bytes of the row's text columns; every other column is read as a 64-bit integer and
// counts for nothing.
std::size_t readRow(sqlite3_stmt *statement)
{
    std::size_t bytes = 0;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            bytes += std::size_t(sqlite3_column_bytes(statement, column));
        } else {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, column));
        }
    }
    return bytes;
}

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary QByteArray may be passed.
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void measurePair(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &ours,
                 const std::function<void()> &engine)
{
    double oursSeconds = 0;
    double engineSeconds = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        // prepare may be empty; it runs outside both clocks, and under manual time it is left out
        // of the reported figure.
        if (prepare)
            prepare();
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        engine();
        const auto t2 = Clock::now();
        const double oursTime = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(oursTime);
        oursSeconds += oursTime;
        engineSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++iterations;
    }
    // With no iterations there are no counters, and no division by zero.
    if (iterations == 0)
        return;
    state.counters["ours_ms"] = oursSeconds / double(iterations) * 1e3;
    state.counters["engine_ms"] = engineSeconds / double(iterations) * 1e3;
    // For example, 3 ms of ours against 1.5 ms of engine gives a ratio of 2; an engine time of
    // zero gives 0.
    state.counters["ratio"] = engineSeconds > 0 ? oursSeconds / engineSeconds : 0;
}

void engineFind(const BenchTable &table, const QString &text)
{
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare(FindStatement);
    bindFind(statement, text);
    while (sqlite3_step(statement) == SQLITE_ROW)
        readRow(statement);
}

void repaintGrid()
{
    QApplication::processEvents();
    FormMain->RxDBGridCode->viewport()->repaint();
}

void setSearchText(const QString &text)
{
    FormMain->EditFind->clear();
    FormMain->EditFind->setText(text);
}

void bindFind(sqlite3_stmt *statement, const QString &text)
{
    // The three patterns must be bound in this order, matching the placeholders ?1, ?2 and ?3 of
    // FindStatement.
    const FindPatterns patterns = makeFindPatterns(makeSearchForms(text.toUtf8()));
    bindText(statement, 1, patterns.nameLower);
    bindText(statement, 2, patterns.nameCapitalised);
    bindText(statement, 3, patterns.codeStart);
}

void reopen()
{
    Data1->ZConnectionDict->Disconnect();
    FormMain->FormShow(FormMain);
    repaintGrid();
}

void loadEverything()
{
    Data1->ZTableCODEVDT->fetchAll();
    Data1->ZTableCODEVDT->First();
    repaintGrid();
}
