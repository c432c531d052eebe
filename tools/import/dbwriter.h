#pragma once

#include "import/tempfile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Writes the program's database: table CODEVDT (id, CODE, NAME), one row per entry in the order
// given. The target is never touched until the new file is whole: rows go into a temporary file
// beside it (see tempfile.h), which is flushed and renamed over the target at the end.
namespace csvimport {

enum class WriteStatus { Written, TargetExists, Failed };

struct WriteResult
{
    WriteStatus status = WriteStatus::Written;
    QString message;

    [[nodiscard]] bool ok() const { return status == WriteStatus::Written; }
};

// Why path cannot name a database file at all (empty, or a folder's name such as "out/"), in the
// words of a usage error; empty when it can.
[[nodiscard]] QString databaseNameProblem(const QString &path);

// What can be known about the target before anything is read or written: it is not the input
// under another name, it is not a folder, and it exists only if it may be replaced.
[[nodiscard]] WriteResult checkTarget(const QString &path, bool replace, const QString &inputPath = QString());

class DatabaseWriter
{
public:
    DatabaseWriter() = default;
    ~DatabaseWriter(); // discards what is not committed
    DatabaseWriter(const DatabaseWriter &) = delete;
    DatabaseWriter &operator=(const DatabaseWriter &) = delete;

    // Checks the target, makes its missing folders and opens the temporary file with an empty
    // table. An existing target is replaced only when replace is set.
    [[nodiscard]] bool begin(const QString &path, bool replace);
    [[nodiscard]] bool add(std::string_view code, std::string_view name);
    // Finishes the file and puts it in the target's place.
    [[nodiscard]] bool commit();
    // Removes the temporary file and the folders made for it.
    void discard();

    // Written once committed; otherwise the first failure, with its message.
    [[nodiscard]] const WriteResult &result() const { return m_result; }
    [[nodiscard]] const QString &temporaryPath() const { return m_file.path(); }

private:
    bool fail(WriteStatus status, const QString &message);
    bool failOnEngine(int code);
    void closeDatabase();

    QString m_target;
    bool m_replace = false;
    QStringList m_createdFolders; // outermost first
    TemporaryFile m_file;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    std::int64_t m_rows = 0;
    WriteResult m_result;
};

} // namespace csvimport
