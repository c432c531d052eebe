/*
 * Runs the import from start to end: the names are checked, then the target, and only then is the
 * CSV opened. Entries flow one at a time from ClassifierReader into DatabaseWriter, and the writer
 * commits only after the reader reaches the end without a fault. Each failing step ends the run
 * with its exit code and message, both kept in one ImportResult.
 */
#include "import/csvimport.h"

#include "import/messages.h"

namespace csvimport {

ImportResult importFile(const QString &csvPath, const QString &dbPath, bool replace)
{
    ImportResult result;
    // Fills the shared result and returns a copy of it, so an early return keeps whatever count
    // the loop had reached.
    const auto finish = [&result](int exitCode, const QString &message) {
        result.exitCode = exitCode;
        result.message = message;
        return result;
    };

    if (csvPath.isEmpty())
        return finish(ExitUsage, QStringLiteral("пустое имя CSV-файла"));
    if (const QString problem = databaseNameProblem(dbPath); !problem.isEmpty())
        return finish(ExitUsage, problem);
    // Before anything is read: a large file is not read for nothing, and the input is never the
    // file written over.
    if (const WriteResult target = checkTarget(dbPath, replace, csvPath); !target.ok())
        return finish(ExitCannotWrite, target.message);

    FileSource source;
    QString problem;
    if (!source.open(csvPath, problem))
        return finish(ExitBadInput, problem);
    DatabaseWriter writer;
    if (!writer.begin(dbPath, replace))
        return finish(ExitCannotWrite, writer.result().message);

    ClassifierReader reader(source);
    Entry entry;
    while (reader.next(entry)) {
        if (!writer.add(entry.code, entry.name))
            return finish(ExitCannotWrite, writer.result().message);
        ++result.count;
    }
    result.encoding = reader.encoding();
    if (!reader.ok()) {
        // A fault anywhere in the file discards the whole temporary database, so nothing is
        // written and the count goes back to 0.
        writer.discard();
        result.count = 0;
        const QString shownCsv = shownPath(csvPath);
        return finish(ExitBadInput,
                      reader.errorLine() > 0 ? QStringLiteral("%1, строка %2: %3")
                                                   .arg(shownCsv, QString::number(reader.errorLine()), reader.message())
                                             : QStringLiteral("%1: %2").arg(shownCsv, reader.message()));
    }
    if (!writer.commit())
        return finish(ExitCannotWrite, writer.result().message);

    return finish(
        ExitSuccess,
        QStringLiteral("Записано %1 из %2 (кодировка %3) в базу %4")
            .arg(entryCountText(result.count), shownPath(csvPath), encodingName(result.encoding), shownPath(dbPath)));
}

WriteResult writeDatabase(const std::vector<Entry> &entries, const QString &path, bool replace)
{
    DatabaseWriter writer;
    bool written = writer.begin(path, replace);
    // The loop stops at the first add that fails; the writer's result then says why, and commit is
    // skipped.
    for (auto it = entries.begin(); written && it != entries.end(); ++it)
        written = writer.add(it->code, it->name);
    if (written)
        written = writer.commit();
    return writer.result();
}

QString entryCountText(std::size_t count)
{
    // Russian plural forms: 11 to 14 take the genitive plural whatever the last digit, so 111
    // gives "111 записей", while 21 gives "21 запись" and 23 gives "23 записи".
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    QString word;
    if (lastTwo >= 11 && lastTwo <= 14)
        word = QStringLiteral("записей");
    else if (last == 1)
        word = QStringLiteral("запись");
    else if (last >= 2 && last <= 4)
        word = QStringLiteral("записи");
    else
        word = QStringLiteral("записей");
    return QStringLiteral("%1 %2").arg(QString::number(count), word);
}

} // namespace csvimport
