#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <functional>

namespace importfixture {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder, hidden files included, so that a leftover temporary file shows up.
inline QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A classifier-shaped file of the given number of lines: section headings and unique codes with
// names of a typical length.
inline QByteArray generatedCsv(int lines)
{
    QByteArray csv;
    csv.reserve(qsizetype(lines) * 120);
    for (int i = 0; i < lines; ++i) {
        const QByteArray section(1, char('A' + (i / 10000) % 21));
        if (i % 10000 == 0)
            csv += "\"" + section + "\";\" \";\"РАЗДЕЛ " + QByteArray::number(i / 10000) + "\"\n";
        else
            csv += "\"" + section + "\";\"" + QByteArray::number(i / 100) + '.' + QByteArray::number(i % 100)
                + "\";\"Производство прочих готовых изделий, не включенных в другие группировки, номер "
                + QByteArray::number(i) + "\"\n";
    }
    return csv;
}

// One finished run of the importer as a separate program.
struct ToolRun
{
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, if one did
    QString out;
    QString err;
};

inline void startTool(QProcess &process, const QStringList &arguments, const QString &workingDirectory = QString())
{
    process.setProgram(QStringLiteral(TARLIS_IMPORT_EXE));
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
}

inline ToolRun finishedRun(QProcess &process, int timeout = 120000)
{
    ToolRun run;
    if (process.error() == QProcess::FailedToStart) {
        run.err = QStringLiteral("<cannot start %1>").arg(process.program());
        return run;
    }
    // waitForFinished() is false for a process that has already ended.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("<did not finish in %1 ms>").arg(timeout);
        return run;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        run.signal = process.exitCode(); // Qt gives the signal's number there
    else
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// childSetUp runs in the new process just before the importer starts (a resource limit, say).
inline ToolRun runTool(const QStringList &arguments, const QString &workingDirectory = QString(),
                       const std::function<void()> &childSetUp = {})
{
    QProcess process;
    if (childSetUp)
        process.setChildProcessModifier(childSetUp);
    startTool(process, arguments, workingDirectory);
    return finishedRun(process);
}

// Runs a query on a database opened read-only and returns its rows as "col|col|...".
inline QStringList query(const QString &databasePath, const char *sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return { QStringLiteral("<cannot open %1>").arg(databasePath) };
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        rows.append(QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                columns.append(QString::fromUtf8(text, sqlite3_column_bytes(statement, i)));
            }
            rows.append(columns.join(QLatin1Char('|')));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The classifier table in id order, each row as "id|CODE|NAME".
inline QStringList classifierRows(const QString &databasePath)
{
    return query(databasePath, "SELECT id, CODE, NAME FROM CODEVDT ORDER BY id");
}

} // namespace importfixture
