/*
 * Benchmarks the classifier import with Google Benchmark: the whole import into a database, run on
 * the official CSV file and on a generated million-line file, and the parser alone, run on the
 * generated bytes. The generated file is written once into a temporary folder and shared by the
 * two benchmarks that read it. Each import benchmark reports the entry count and the file size as
 * counters.
 */
#include "import/csvimport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString officialCsv()
{
    // The path is a string literal fixed when the benchmark is built, not read at run time.
    return QStringLiteral(TARLIS_CLASSIFIER_CSV);
}

// A classifier-shaped file of the given size: sections, headings and unique dotted codes with
// names of a typical length, some with quotes and ";" inside.
QByteArray generatedCsv(int lines)
{
    QByteArray csv;
    // About 110 bytes a line is reserved up front, so appending a million lines rarely
    // reallocates.
    csv.reserve(qsizetype(lines) * 110);
    for (int i = 0; i < lines; ++i) {
        const char section = char('A' + (i / 50000) % 21);
        // Each section's first line is its heading, with a blank code, in place of an entry.
        if (i % 50000 == 0) {
            csv += "\"" + QByteArray(1, section) + "\";\" \";\"РАЗДЕЛ " + QByteArray::number(i / 50000) + "\"\n";
            continue;
        }
        // The code is built from parts of i, so i = 123456 gives "12.34.56.123456"; the last part
        // keeps every code unique.
        const QByteArray code = QByteArray::number(i / 10000) + '.' + QByteArray::number(i / 100 % 100) + '.'
            + QByteArray::number(i % 100) + '.' + QByteArray::number(i);
        csv += "\"" + QByteArray(1, section) + "\";\"" + code + "\";\"";
        // Every seventh entry has doubled quotes and a ";" inside its quoted name, so the parser's
        // quoting path is exercised too.
        csv += i % 7 == 0 ? "Производство \"\"особых\"\" изделий; прочее, номер "
                          : "Производство прочих готовых изделий, не включенных в другие группировки, номер ";
        csv += QByteArray::number(i) + "\"\n";
    }
    return csv;
}

const QString &millionLineCsv()
{
    // Both statics live until the process ends, so the file is generated once and the benchmarks
    // after the first reuse it.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("million.csv"));
        QFile out(file);
        // If the file cannot be opened the path is still returned, and the import or parse of it
        // then ends that benchmark with an error.
        if (out.open(QIODevice::WriteOnly))
            out.write(generatedCsv(1000000));
        return file;
    }();
    return path;
}

void importInto(benchmark::State &state, const QString &csvPath)
{
    QTemporaryDir dir;
    // Every iteration imports into the same database path inside a folder that is removed when the
    // function returns.
    const QString dbPath = dir.filePath(QStringLiteral("BASE/tarlis.db"));
    std::size_t count = 0;
    for (auto _ : state) {
        const csvimport::ImportResult result = csvimport::importFile(csvPath, dbPath, true);
        if (result.exitCode != csvimport::ExitSuccess) {
            // The first failed import skips the benchmark with the importer's own message.
            state.SkipWithError(result.message.toUtf8().constData());
            return;
        }
        // Only the last iteration's count is kept; each import reads the same file.
        count = result.count;
    }
    state.counters["entries"] = double(count);
    state.counters["bytes"] = double(QFileInfo(csvPath).size());
}

void BM_ImportOfficialFile(benchmark::State &state)
{
    if (!QFileInfo::exists(officialCsv())) {
        state.SkipWithError("okved2.csv not found");
        return;
    }
    importInto(state, officialCsv());
}

void BM_ImportMillionLines(benchmark::State &state)
{
    importInto(state, millionLineCsv());
}

void BM_ParseMillionLines(benchmark::State &state)
{
    QFile file(millionLineCsv());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the generated file");
        return;
    }
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        // Parsing only, with no database: the view points into bytes, which outlives the loop.
        const csvimport::ParseResult parsed =
            csvimport::parseClassifier(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!parsed.ok()) {
            state.SkipWithError(parsed.message.toUtf8().constData());
            return;
        }
        // Keeps the parsed entries from being optimised away.
        benchmark::DoNotOptimize(parsed.entries.data());
    }
}

} // namespace

BENCHMARK(BM_ImportOfficialFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// The million-line runs are limited to three iterations each.
BENCHMARK(BM_ImportMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParseMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
