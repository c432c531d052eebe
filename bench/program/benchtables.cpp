/*
 * Builds each SQLite file the benchmarks use under the data folder, once, and describes it as a
 * BenchTable: its path, row count, text size and the text Find looks for. benchTable chooses how
 * to build a missing file by its name. A "-wal" name copies its base table (built first if needed)
 * and switches the copy to WAL. "classifier" imports the official CSV. Any other name generates
 * the given number of rows from the parsed classifier entries. Generated and copied files are
 * written under a ".part" name and renamed at the end, so the final path only ever holds a
 * finished file.
 */
#include "benchtables.h"

#include "import/csvimport.h"
#include "data/findsearch.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

// SQLITE_DONE and SQLITE_ROW count as success because this also checks the results of
// sqlite3_step.
void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Reads the first column of the first row only; the statement must return a row.
std::int64_t scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    check(db, sqlite3_step(statement));
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void generate(const QString &path, std::int64_t rows, const std::vector<csvimport::Entry> &entries)
{
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(QFile::encodeName(partial).constData(), &db));
    // No journal, no syncing and a single transaction (committed after the loop) keep the build
    // fast; an interrupted build leaves only the ".part" file, which the next build removes.
    check(db,
          sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT); BEGIN",
                       nullptr, nullptr, nullptr));
    sqlite3_stmt *insert = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO CODEVDT VALUES (?, ?, ?)", -1, &insert, nullptr));
    // A few hundred rows share each "партия" mark, whatever the size of the table.
    const std::int64_t batches = std::max<std::int64_t>(1, rows / 400);
    for (std::int64_t i = 0; i < rows; ++i) {
        // Entries are used in turn, and copy counts the passes: with 1000 entries, row 2500 takes
        // entry 500 with code suffix ".3".
        const csvimport::Entry &entry = entries[std::size_t(i) % entries.size()];
        const std::int64_t copy = i / std::int64_t(entries.size());
        const std::string code = std::string(entry.code) + "." + std::to_string(copy + 1);
        const std::string name = std::string(entry.name) + " (партия " + std::to_string(i % batches) + ")";
        // A permutation of 1..rows: the engine keeps rows by id, so codes come out of order.
        const std::int64_t id = (i * 7919) % rows + 1;
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, code.data(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, name.data(), int(name.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    // QFile::rename does not replace an existing file, so the old one is removed first.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename the generated table");
}

// The same table in WAL mode, as another program that writes to it may leave it.
void makeWriteAheadCopy(const QString &from, const QString &path)
{
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(from, partial))
        throw std::runtime_error("cannot copy " + from.toStdString());
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(QFile::encodeName(partial).constData(), &db));
    // WAL mode is stored in the file itself, so the copy stays in WAL mode after it is closed.
    check(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename the WAL copy");
}

} // namespace

BenchTable benchTable(const QString &name, std::int64_t rows)
{
    BenchTable table;
    table.name = name;
    QDir().mkpath(QStringLiteral(TARLIS_BENCH_DATA_DIR));
    table.path = QStringLiteral(TARLIS_BENCH_DATA_DIR "/%1.db").arg(name);
    const QString csv = QStringLiteral(TARLIS_CLASSIFIER_CSV);

    // An existing file is reused whatever rows is asked for; a different size needs the file
    // deleted first.
    if (!QFile::exists(table.path)) {
        if (name.endsWith(QLatin1String("-wal"))) {
            // chopped(4) drops the "-wal" suffix; the recursive call builds the base table if it
            // is missing.
            makeWriteAheadCopy(benchTable(name.chopped(4), rows).path, table.path);
        } else if (name == QLatin1String("classifier")) {
            const csvimport::ImportResult result = csvimport::importFile(csv, table.path, true);
            if (result.exitCode != csvimport::ExitSuccess)
                throw std::runtime_error(result.message.toStdString());
        } else {
            QFile file(csv);
            // The CSV is needed only when rows are asked for; zero rows makes an empty table
            // without it.
            if (rows > 0 && !file.open(QIODevice::ReadOnly))
                throw std::runtime_error("the official classifier file is missing: " + csv.toStdString());
            const QByteArray bytes = rows > 0 ? file.readAll() : QByteArray();
            csvimport::ParseResult parsed;
            if (rows > 0) {
                parsed = csvimport::parseClassifier(std::string_view(bytes.constData(), std::size_t(bytes.size())));
                if (!parsed.ok())
                    throw std::runtime_error(parsed.message.toStdString());
            }
            generate(table.path, rows, parsed.entries);
        }
    }

    sqlite3 *db = nullptr;
    check(db, sqlite3_open_v2(QFile::encodeName(table.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr));
    // Counted from the file rather than taken from the argument, so the imported classifier and
    // reused files report their real size.
    table.rows = scalar(db, "SELECT count(*) FROM CODEVDT");
    table.textBytes =
        scalar(db, "SELECT coalesce(sum(length(CAST(CODE AS BLOB)) + length(CAST(NAME AS BLOB))), 0) FROM CODEVDT");
    sqlite3_close(db);
    // The closing parenthesis keeps "партия 17)" from also matching "(партия 170)".
    table.findText = name == QLatin1String("classifier") ? QStringLiteral("торговля") : QStringLiteral("партия 17)");
    return table;
}

std::int64_t findMatches(const BenchTable &table, const QString &text)
{
    const FindPatterns patterns = makeFindPatterns(makeSearchForms(text.toUtf8()));
    sqlite3 *db = nullptr;
    check(db, sqlite3_open_v2(QFile::encodeName(table.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt *statement = nullptr;
    check(db, sqlite3_prepare_v2(db, FindStatement, -1, &statement, nullptr));
    sqlite3_bind_text(statement, 1, patterns.nameLower.constData(), int(patterns.nameLower.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, patterns.nameCapitalised.constData(), int(patterns.nameCapitalised.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, patterns.codeStart.constData(), int(patterns.codeStart.size()), SQLITE_TRANSIENT);
    std::int64_t count = 0;
    // Rows are only counted, never read.
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++count;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}
