// Writes the seed corpus of fuzz_open_database: a few small classifier databases, each of a shape
// the program meets or has to refuse. They are made at build time, so that no binary file is
// kept in the sources.
//   fuzz_make_database_seeds FOLDER

#include "import/csvimport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "fuzz_make_database_seeds: %s\n", what.c_str());
    std::exit(1);
}

// A fresh database with small pages (so that a seed is a few pages), made by the statements.
void make(const QString &path, const char *statements)
{
    for (const char *suffix : { "", "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        fail("cannot create " + path.toStdString());
    char *error = nullptr;
    const std::string script = std::string("PRAGMA page_size=512; PRAGMA auto_vacuum=NONE;") + statements;
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        fail(path.toStdString() + ": " + message);
    }
    if (sqlite3_close(db) != SQLITE_OK)
        fail("cannot close " + path.toStdString());
}

const char ClassifierTable[] = "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT);";

// Rows with the letters Find folds, ё and Ё included, codes at several depths and a section.
const char Rows[] =
    "INSERT INTO CODEVDT VALUES (1, 'A', 'РАЗДЕЛ A СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО, ОХОТА, РЫБОЛОВСТВО И РЫБОВОДСТВО');"
    "INSERT INTO CODEVDT VALUES (2, '01', 'Растениеводство и животноводство, охота');"
    "INSERT INTO CODEVDT VALUES (3, '01.1', 'Выращивание однолетних культур');"
    "INSERT INTO CODEVDT VALUES (4, '01.11.1', 'Выращивание зерновых культур');"
    "INSERT INTO CODEVDT VALUES (5, '62.01', 'Разработка компьютерного программного обеспечения');"
    "INSERT INTO CODEVDT VALUES (6, '02.40', 'Ёлки, ёмкости: предоставление услуг в области лесоводства');"
    "INSERT INTO CODEVDT VALUES (7, '10.8', 'Производство прочих пищевых продуктов 100% _');";

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        fail("usage: fuzz_make_database_seeds FOLDER");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        fail("cannot make " + folder.toStdString());
    auto file = [&folder](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };

    // As the program's own importer writes it.
    const std::string csv = "\"A\";\"\";\"РАЗДЕЛ A СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО\"\n"
                            "\"A\";\"01\";\"Растениеводство и животноводство, охота\"\n"
                            "\"A\";\"01.11\";\"Выращивание зерновых «культур»\"\n"
                            "\"J\";\"62.01\";\"Разработка компьютерного программного обеспечения\"\n";
    const csvimport::ParseResult parsed = csvimport::parseClassifier(csv);
    if (!parsed.ok())
        fail("the importer's sample: " + parsed.message.toStdString());
    const csvimport::WriteResult written = csvimport::writeDatabase(parsed.entries, file("importer.db"), true);
    if (!written.ok())
        fail("the importer's sample: " + written.message.toStdString());

    make(file("classifier.db"), (std::string(ClassifierTable) + Rows).c_str());

    // A database left in WAL mode with no log beside it: read from a private copy.
    make(file("wal.db"), (std::string("PRAGMA journal_mode=WAL;") + ClassifierTable + Rows).c_str());

    // The same with only the read version saying WAL: the engine still looks for the log.
    make(file("wal-read-version.db"), (std::string("PRAGMA journal_mode=WAL;") + ClassifierTable + Rows).c_str());
    {
        QFile seed(file("wal-read-version.db"));
        if (!seed.open(QIODevice::ReadWrite) || !seed.seek(18) || seed.write("\x01", 1) != 1)
            fail("cannot set the write version of wal-read-version.db");
    }

    // More rows than the first fetch, an index on the codes Find orders by, and text as UTF-16.
    make(file("indexed-utf16.db"),
         "PRAGMA encoding='UTF-16le';"
         "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT);"
         "CREATE INDEX CODEVDT_CODE ON CODEVDT (CODE);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240)"
         " INSERT INTO CODEVDT SELECT i, printf('%02d.%d', i / 10, i % 10), 'Вид ' || i FROM n;");

    // Values of every storage class where text is expected, and missing ones.
    make(file("mixed-types.db"),
         "CREATE TABLE CODEVDT (ID, CODE, NAME, EXTRA);"
         "INSERT INTO CODEVDT VALUES (1, NULL, 'без кода', 1);"
         "INSERT INTO CODEVDT VALUES (2, '02', NULL, 2.5);"
         "INSERT INTO CODEVDT VALUES ('3', 3, X'D09FD180D0BED187D0B5D0B5', NULL);"
         "INSERT INTO CODEVDT VALUES (4.0, 4.25, '', 'x');"
         "INSERT INTO CODEVDT VALUES (NULL, '', 'Ё', X'00');"
         "INSERT INTO CODEVDT VALUES (1, '01', 'Повтор id', NULL);");

    // Ids that are real numbers: whole, fractional, and beyond any 64-bit integer.
    make(file("real-ids.db"),
         "CREATE TABLE CODEVDT (id REAL, CODE TEXT, NAME TEXT);"
         "INSERT INTO CODEVDT VALUES (1.0, '01', 'Целый');"
         "INSERT INTO CODEVDT VALUES (2.5, '02', 'Дробный');"
         "INSERT INTO CODEVDT VALUES (-9223372036854775808.0, '03', 'Наименьший');"
         "INSERT INTO CODEVDT VALUES (9223372036854775808.0, '04', 'За наибольшим');"
         "INSERT INTO CODEVDT VALUES (1e300, '05', 'Огромный');"
         "INSERT INTO CODEVDT VALUES (-1e999, '06', 'Минус бесконечность');");

    // Tables whose row id cannot be used, so that they are read in order only.
    make(file("without-rowid.db"),
         "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT) WITHOUT ROWID;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240)"
         " INSERT INTO CODEVDT SELECT 241 - i, printf('%02d.%d', i / 10, i % 10), 'Вид ' || i FROM n;");
    make(file("rowid-column.db"),
         "CREATE TABLE CODEVDT (rowid TEXT, id INTEGER, CODE TEXT, NAME TEXT);"
         "INSERT INTO CODEVDT VALUES ('x', 1, '01', 'Первый'), (NULL, 2, '02', 'Второй');");

    // Shapes that have to be refused with a message.
    make(file("view.db"),
         "CREATE TABLE OTHER (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT);"
         "CREATE VIEW CODEVDT AS SELECT * FROM OTHER;"
         "INSERT INTO OTHER VALUES (1, '01', 'Представление');");
    make(file("no-name-column.db"),
         "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT);"
         "INSERT INTO CODEVDT VALUES (1, '01');");
    make(file("no-table.db"),
         "CREATE TABLE OTHER (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT);"
         "CREATE VIEW CODEVDT_V AS SELECT * FROM OTHER;"
         "INSERT INTO OTHER VALUES (1, '01', 'Не та таблица');");
    return 0;
}
