// The program's own work against the engine's: each figure is measured on the real windows and
// data module, and beside it the same work done directly with the SQLite C API, in the same run.
//
//   bench_tarlis [--tables=classifier,100k,1M] [Google Benchmark flags]
//   bench_tarlis --memory=TABLE      (one table's peak memory, run by the main process)
//   bench_tarlis --prepare-only      (build the tables and stop)

#include "benchfigures.h"
#include "benchharness.h"
#include "benchtables.h"
#include "widgets/tapplication.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

// The order of this list sets the order in which tables are prepared, measured and reported.
const QList<std::pair<QString, std::int64_t>> AllTables = {
    { QStringLiteral("classifier"), -1 }, { QStringLiteral("100k"), 100000 },    { QStringLiteral("1M"), 1000000 },
    { QStringLiteral("10M"), 10000000 },  { QStringLiteral("1M-wal"), 1000000 },
};
// Made and measured only when asked for by --tables: the first file takes about 2 GB, and the
// program reads the second from a copy it makes at each opening.
const QStringList OnRequestTables = { QStringLiteral("10M"), QStringLiteral("1M-wal") };

long peakResidentKb()
{
    // Linux's VmHWM line is the process's peak resident set in kB, so "VmHWM:   123456 kB" gives
    // 123456; -1 if the file or the line is missing.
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
    // A name not in the list, such as "empty", keeps 0 rows.
    for (const auto &[tableName, tableRows] : AllTables) {
        if (tableName == name)
            rows = tableRows;
    }
    const BenchTable table = benchTable(name, rows);
    {
        // The program stays open while the peak is read, and closes at the end of the block.
        Program program(table);
        repaintGrid();
        // One line of name, rows, text bytes and peak kB, which reportMemory splits on spaces.
        std::printf("%s %lld %lld %ld\n", qPrintable(name), static_cast<long long>(table.rows),
                    static_cast<long long>(table.textBytes), peakResidentKb());
    }
    return 0;
}

void reportMemory(const QString &self, const QStringList &tables)
{
    // Each table is measured in a new run of this executable, so one table's peak cannot raise
    // another's.
    auto run = [&self](const QString &name) -> QStringList {
        QProcess process;
        process.start(self, { QStringLiteral("--memory=") + name });
        process.waitForFinished(-1);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    };
    // The empty table's peak is the baseline; if that run gives fewer than four fields, nothing is
    // printed at all.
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
        // The /text column is the memory above the baseline per MiB of text, 0 for a table with no
        // text.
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
    useBenchTemporaryFolder();
    QApplication application(argc, argv);
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));

    QStringList tables;
    for (const auto &[name, rows] : AllTables) {
        // By default every table except those made only on request.
        if (!OnRequestTables.contains(name))
            tables << name;
    }
    std::vector<char *> benchmarkArgs { argv[0] };
    bool prepareOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // --memory ends the run at once, whatever arguments follow it.
        if (arg.startsWith(QLatin1String("--memory=")))
            return measureMemory(arg.mid(9));
        if (arg == QLatin1String("--prepare-only"))
            prepareOnly = true;
        else if (arg.startsWith(QLatin1String("--tables=")))
            tables = arg.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            benchmarkArgs.push_back(argv[i]);
    }

    // The classifier file is required even when --tables leaves the classifier out.
    if (!QFile::exists(QStringLiteral(TARLIS_CLASSIFIER_CSV))) {
        std::fprintf(stderr, "The official classifier file is missing: %s\n", TARLIS_CLASSIFIER_CSV);
        return 1;
    }
    std::vector<BenchTable> prepared;
    for (const auto &[name, rows] : AllTables) {
        if (tables.contains(name))
            prepared.push_back(benchTable(name, rows));
    }
    // The empty table is always built, since the memory report needs its baseline.
    benchTable(QStringLiteral("empty"), 0);
    if (prepareOnly)
        return 0;

    registerFigures(prepared);

    int benchmarkArgc = int(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The program is closed before the memory runs, which start their own processes.
    closeProgram();

    QStringList measured;
    for (const BenchTable &table : prepared)
        measured << table.name;
    // Memory is reported only for the tables prepared in this run.
    reportMemory(QCoreApplication::applicationFilePath(), measured);
    return 0;
}
