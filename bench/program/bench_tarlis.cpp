// The program's own work against the engine's: each figure is measured on the real windows and
// data module, and beside it the same work done directly with the SQLite C API, in the same run.
//
//   bench_tarlis [--tables=classifier,100k,1M] [Google Benchmark flags]
//   bench_tarlis --memory=TABLE      (one table's peak memory, run by the main process)
//   bench_tarlis --prepare-only      (build the tables and stop)

#include "benchtables.h"
#include "data/dt1.h"
#include "data/findsearch.h"
#include "forms/mnfrm.h"
#include "forms/program.h"
#include "grid/tfilterheader.h"
#include "widgets/tapplication.h"
#include "widgets/tdbnavigator.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

const QList<std::pair<QString, std::int64_t>> AllTables = {
    { QStringLiteral("classifier"), -1 },
    { QStringLiteral("100k"), 100000 },
    { QStringLiteral("1M"), 1000000 },
    { QStringLiteral("10M"), 10000000 },
};
// Made and measured only when asked for by --tables: the file takes about 2 GB.
const QStringList OnRequestTables = { QStringLiteral("10M") };

// The rows a first screen shows at most, as the dataset fetches them on opening.
constexpr int FirstScreenRows = 200;

// The program as it runs for a user: main window, About window and data module, started in a
// folder whose BASE/tarlis.db is the table.
class Program
{
public:
    explicit Program(const BenchTable &table)
        : m_table(table)
        , m_previous(QDir::currentPath())
    {
        const QString folder = QStringLiteral(TARLIS_BENCH_DATA_DIR "/run-%1").arg(table.name);
        QDir(folder).mkpath(QStringLiteral("BASE"));
        QFile::remove(folder + QStringLiteral("/BASE/tarlis.db"));
        QFile::link(table.path, folder + QStringLiteral("/BASE/tarlis.db"));
        QDir::setCurrent(folder);
        createProgramObjects();
        FormMain->show();
        QApplication::processEvents();
        Data1->ZTableCODEVDT->fetchAll();
    }

    ~Program()
    {
        destroyProgramObjects();
        QDir::setCurrent(m_previous);
    }

    [[nodiscard]] const BenchTable &table() const { return m_table; }

private:
    BenchTable m_table;
    QString m_previous;
};

std::unique_ptr<Program> &currentProgram()
{
    static std::unique_ptr<Program> program;
    return program;
}

Program &programFor(const BenchTable &table)
{
    auto &program = currentProgram();
    if (!program || program->table().name != table.name) {
        program.reset();
        program = std::make_unique<Program>(table);
    }
    return *program;
}

// The engine on its own: a read-only handle on the same file.
class Engine
{
public:
    explicit Engine(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Engine()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        m_statements.push_back(statement);
        return statement;
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// Reads what a row holds, as the program must: every column's bytes.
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
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Times the program's work and the engine's in every iteration; the iteration time reported is
// the program's, and the counters give both and their ratio.
void measurePair(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &ours,
                 const std::function<void()> &engine)
{
    double oursSeconds = 0;
    double engineSeconds = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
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
    if (iterations == 0)
        return;
    state.counters["ours_ms"] = oursSeconds / double(iterations) * 1e3;
    state.counters["engine_ms"] = engineSeconds / double(iterations) * 1e3;
    state.counters["ratio"] = engineSeconds > 0 ? oursSeconds / engineSeconds : 0;
}

void repaintGrid()
{
    QApplication::processEvents();
    FormMain->RxDBGridCode->viewport()->repaint();
}

void benchOpen(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    measurePair(
        state, [] { Data1->ZConnectionDict->Disconnect(); },
        [] {
            FormMain->FormShow(FormMain);
            repaintGrid();
        },
        [&table] {
            Engine engine(table.path);
            sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT");
            for (int row = 0; row < FirstScreenRows && sqlite3_step(statement) == SQLITE_ROW; ++row)
                readRow(statement);
        });
    Data1->ZTableCODEVDT->fetchAll();
}

// Typing the text anew, so that the next press runs a new search.
void setSearchText(const QString &text)
{
    FormMain->EditFind->clear();
    FormMain->EditFind->setText(text);
}

void bindFind(sqlite3_stmt *statement, const QString &text)
{
    const FindPatterns patterns = makeFindPatterns(makeSearchForms(text.toUtf8()));
    bindText(statement, 1, patterns.nameLower);
    bindText(statement, 2, patterns.nameCapitalised);
    bindText(statement, 3, patterns.codeStart);
}

void benchFindNew(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    // Locating by id builds its index once, at the first search of a run.
    Data1->ZTableCODEVDT->Locate(QStringLiteral("ID"), 1);
    measurePair(
        state, [&table] { setSearchText(table.findText); },
        [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [&table] {
            Engine engine(table.path);
            sqlite3_stmt *statement = engine.prepare(FindStatement);
            bindFind(statement, table.findText);
            while (sqlite3_step(statement) == SQLITE_ROW)
                readRow(statement);
        });
    state.counters["matches"] = double(findMatches(table, table.findText));
}

void benchFindStep(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    setSearchText(table.findText);
    FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind);
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare(FindStatement);
    bindFind(statement, table.findText);
    measurePair(
        state, nullptr, [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [statement] {
            if (sqlite3_step(statement) != SQLITE_ROW) {
                sqlite3_reset(statement);
                sqlite3_step(statement);
            }
            readRow(statement);
        });
}

// Locating one id at random: on the browse dataset alone (the data layer's own cost), or in
// the running program, where the grid then follows the current row to wherever it is.
void locateRandomIds(benchmark::State &state, const BenchTable &table, TZTable *dataSet)
{
    dataSet->Locate(QStringLiteral("ID"), 1);
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> ids(1, std::max<std::int64_t>(1, table.rows));
    std::int64_t id = 1;
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT WHERE id = ?");
    measurePair(
        state, [&] { id = ids(random); },
        [&] { benchmark::DoNotOptimize(dataSet->Locate(QStringLiteral("ID"), qlonglong(id))); },
        [&id, statement] {
            sqlite3_bind_int64(statement, 1, id);
            if (sqlite3_step(statement) == SQLITE_ROW)
                readRow(statement);
            sqlite3_reset(statement);
        });
}

void benchLocate(benchmark::State &state, const BenchTable &table)
{
    TData1 data;
    data.ZConnectionDict->setDatabase(table.path);
    data.ZConnectionDict->Connect();
    data.ZTableCODEVDT->Open();
    data.ZTableCODEVDT->fetchAll();
    locateRandomIds(state, table, data.ZTableCODEVDT);
}

void benchLocateInGrid(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    locateRandomIds(state, table, Data1->ZTableCODEVDT);
}

void benchPageDown(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->setFocus();
    Data1->ZTableCODEVDT->First();
    repaintGrid();
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT WHERE rowid > ? ORDER BY rowid LIMIT 20");
    std::int64_t lastRowid = 0;
    measurePair(
        state,
        [grid] {
            if (Data1->ZTableCODEVDT->RecNo() >= Data1->ZTableCODEVDT->RecordCount() - 1) {
                Data1->ZTableCODEVDT->First();
                repaintGrid();
            }
        },
        [grid] {
            QTest::keyClick(grid, Qt::Key_PageDown);
            grid->viewport()->repaint();
        },
        [&lastRowid, statement] {
            sqlite3_bind_int64(statement, 1, lastRowid);
            int rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                readRow(statement);
                lastRowid = sqlite3_column_int64(statement, 0);
                ++rows;
            }
            sqlite3_reset(statement);
            if (rows == 0)
                lastRowid = 0;
        });
}

// Opening anew: the first screen painted, the rest of the rows still to come.
void reopen()
{
    Data1->ZConnectionDict->Disconnect();
    FormMain->FormShow(FormMain);
    repaintGrid();
}

// Every row read, the first one current.
void loadEverything()
{
    Data1->ZTableCODEVDT->fetchAll();
    Data1->ZTableCODEVDT->First();
    repaintGrid();
}

// Going to the table's last row with the navigator's Last or with Ctrl+End in the grid, at once
// after opening or with every row read; the engine reads the last rows by row id. The counter
// true_end says whether the program landed on the table's true last row.
void benchToEnd(benchmark::State &state, const BenchTable &table, bool whileLoading, bool byKey)
{
    programFor(table);
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT ORDER BY rowid DESC LIMIT 20");
    bool trueEnd = true;
    measurePair(
        state, whileLoading ? reopen : loadEverything,
        [&] {
            TRxDBGrid *grid = FormMain->RxDBGridCode;
            if (byKey) {
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            } else {
                QTest::mouseClick(FormMain->DBNavigator1->button(nbLast), Qt::LeftButton);
            }
            grid->viewport()->repaint();
            const TZTable *browse = Data1->ZTableCODEVDT;
            trueEnd = trueEnd && browse->recordCountKnown() && browse->RecNo() == browse->RecordCount() - 1
                && browse->RecordCount() == table.rows;
        },
        [statement] {
            while (sqlite3_step(statement) == SQLITE_ROW)
                readRow(statement);
            sqlite3_reset(statement);
        });
    state.counters["true_end"] = trueEnd ? 1 : 0;
    loadEverything();
}

// A new search at once after opening, with rows still to come, or with every row read.
void benchFindWhile(benchmark::State &state, const BenchTable &table, bool whileLoading)
{
    programFor(table);
    measurePair(
        state,
        [&] {
            if (whileLoading)
                reopen();
            else
                loadEverything();
            setSearchText(table.findText);
        },
        [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [&table] {
            Engine engine(table.path);
            sqlite3_stmt *statement = engine.prepare(FindStatement);
            bindFind(statement, table.findText);
            while (sqlite3_step(statement) == SQLITE_ROW)
                readRow(statement);
        });
    loadEverything();
}

void benchQuickFilter(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->executeCommand(rxgcShowQuickFilter);
    QLineEdit *editor = grid->filterHeader()->editor(1);
    const QStringList keystrokes = { QStringLiteral("торг"), QStringLiteral("торго") };
    int next = 0;
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT id FROM CODEVDT WHERE NAME LIKE ?");
    measurePair(
        state, nullptr,
        [&] {
            editor->setText(keystrokes.at(next));
            emit grid->filterHeader()->filtersChanged();
            grid->viewport()->repaint();
        },
        [&] {
            bindText(statement, 1, '%' + keystrokes.at(next).toUtf8() + '%');
            while (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            sqlite3_reset(statement);
            next = 1 - next;
        });
    grid->executeCommand(rxgcHideQuickFilter);
}

// The grid's own tools, each against the engine doing the nearest thing in SQL.
void benchGridTool(benchmark::State &state, const BenchTable &table, const QString &tool)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    Engine engine(table.path);
    bool flip = false;
    std::function<void()> ours;
    sqlite3_stmt *statement = nullptr;
    if (tool == QLatin1String("Filter")) {
        statement = engine.prepare("SELECT id FROM CODEVDT WHERE NAME LIKE '%торговля%' OR CODE LIKE '4%'");
        ours = [&] {
            flip = !flip;
            grid->setFilter(flip ? TGridFilter { { { 1, TFilterOperator::Contains, QStringLiteral("ТОРГОВЛЯ") },
                                                   { 0, TFilterOperator::StartsWith, QStringLiteral("4") } },
                                                 false }
                                 : TGridFilter());
        };
    } else if (tool == QLatin1String("Sort")) {
        statement = engine.prepare("SELECT id FROM CODEVDT ORDER BY NAME");
        ours = [&] {
            flip = !flip;
            grid->setSortKeys(flip ? QList<TSortKey> { { 1, false } } : QList<TSortKey>());
        };
    } else if (tool == QLatin1String("MarkAll")) {
        statement = engine.prepare("SELECT id FROM CODEVDT");
        ours = [&] {
            flip = !flip;
            grid->executeCommand(flip ? rxgcSelectAll : rxgcDeSelectAll);
        };
    } else if (tool == QLatin1String("InvertMarks")) {
        statement = engine.prepare("SELECT id FROM CODEVDT");
        ours = [&] { grid->executeCommand(rxgcInvertSelection); };
    } else {
        statement = engine.prepare("SELECT max(length(CODE)), max(length(NAME)) FROM CODEVDT");
        ours = [&] { grid->executeCommand(rxgcOptimizeColumnsWidth); };
    }
    measurePair(
        state, nullptr,
        [&] {
            ours();
            grid->viewport()->repaint();
        },
        [statement] {
            while (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            sqlite3_reset(statement);
        });
    grid->setFilter({});
    grid->setSortKeys({});
    grid->executeCommand(rxgcDeSelectAll);
    grid->setColumnWidth(0, 100);
    grid->setColumnWidth(1, 620);
}

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int measureMemory(const QString &name)
{
    std::int64_t rows = 0;
    for (const auto &[tableName, tableRows] : AllTables) {
        if (tableName == name)
            rows = tableRows;
    }
    const BenchTable table = benchTable(name, rows);
    {
        Program program(table);
        repaintGrid();
        std::printf("%s %lld %lld %ld\n", qPrintable(name), static_cast<long long>(table.rows),
                    static_cast<long long>(table.textBytes), peakResidentKb());
    }
    return 0;
}

void reportMemory(const QString &self, const QStringList &tables)
{
    auto run = [&self](const QString &name) -> QStringList {
        QProcess process;
        process.start(self, { QStringLiteral("--memory=") + name });
        process.waitForFinished(-1);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    };
    const QStringList empty = run(QStringLiteral("empty"));
    if (empty.size() < 4)
        return;
    const double baselineKb = empty.at(3).toDouble();
    std::printf("\nPeak resident memory after opening (the grid showing the table, every row fetched)\n");
    std::printf("%-12s %10s %14s %12s %14s %8s\n", "table", "rows", "text_MiB", "peak_MiB", "over_base_MiB", "/text");
    std::printf("%-12s %10s %14s %12.1f %14s %8s\n", "empty", "0", "0", baselineKb / 1024, "-", "-");
    for (const QString &name : tables) {
        const QStringList fields = run(name);
        if (fields.size() < 4)
            continue;
        const double textMiB = fields.at(2).toDouble() / (1024.0 * 1024.0);
        const double peakKb = fields.at(3).toDouble();
        const double overMiB = (peakKb - baselineKb) / 1024;
        std::printf("%-12s %10s %14.1f %12.1f %14.1f %8.2f\n", qPrintable(name), qPrintable(fields.at(1)), textMiB,
                    peakKb / 1024, overMiB, textMiB > 0 ? overMiB / textMiB : 0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));

    QStringList tables;
    for (const auto &[name, rows] : AllTables) {
        if (!OnRequestTables.contains(name))
            tables << name;
    }
    std::vector<char *> benchmarkArgs { argv[0] };
    bool prepareOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--memory=")))
            return measureMemory(arg.mid(9));
        if (arg == QLatin1String("--prepare-only"))
            prepareOnly = true;
        else if (arg.startsWith(QLatin1String("--tables=")))
            tables = arg.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            benchmarkArgs.push_back(argv[i]);
    }

    if (!QFile::exists(QStringLiteral(TARLIS_CLASSIFIER_CSV))) {
        std::fprintf(stderr, "The official classifier file is missing: %s\n", TARLIS_CLASSIFIER_CSV);
        return 1;
    }
    std::vector<BenchTable> prepared;
    for (const auto &[name, rows] : AllTables) {
        if (tables.contains(name))
            prepared.push_back(benchTable(name, rows));
    }
    benchTable(QStringLiteral("empty"), 0);
    if (prepareOnly)
        return 0;

    using Bench = void (*)(benchmark::State &, const BenchTable &);
    const QList<std::pair<const char *, Bench>> figures = {
        { "Open", benchOpen },       { "FindNew", benchFindNew }, { "FindStep", benchFindStep },
        { "Locate", benchLocate },   { "LocateInGrid", benchLocateInGrid },
        { "PageDown", benchPageDown }, { "QuickFilterKey", benchQuickFilter },
    };
    for (const BenchTable &table : prepared) {
        for (const auto &[figure, function] : figures) {
            const std::string name = std::string(figure) + "/" + table.name.toStdString();
            benchmark::RegisterBenchmark(name.c_str(), function, table)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        if (table.name != QLatin1String("classifier")) {
            for (const bool whileLoading : { true, false }) {
                const std::string when = whileLoading ? "Loading/" : "Loaded/";
                const std::string suffix = when + table.name.toStdString();
                benchmark::RegisterBenchmark(("EndKey" + suffix).c_str(), benchToEnd, table, whileLoading, true)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Last" + suffix).c_str(), benchToEnd, table, whileLoading, false)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Find" + suffix).c_str(), benchFindWhile, table, whileLoading)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            continue;
        }
        for (const char *tool : { "Filter", "Sort", "MarkAll", "InvertMarks", "FitWidths" }) {
            const std::string name = std::string("GridTool") + tool + "/" + table.name.toStdString();
            benchmark::RegisterBenchmark(name.c_str(), benchGridTool, table, QString::fromLatin1(tool))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }

    int benchmarkArgc = int(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    currentProgram().reset();

    QStringList measured;
    for (const BenchTable &table : prepared)
        measured << table.name;
    reportMemory(QCoreApplication::applicationFilePath(), measured);
    return 0;
}
