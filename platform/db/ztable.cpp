#include "db/ztable.h"

#include "db/zconnection.h"

#include <sqlite3.h>

QByteArray quoteIdentifier(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray TZTable::selectStatement() const
{
    return "SELECT * FROM " + quoteIdentifier(m_tableName);
}

QString TZTable::failureContext() const
{
    return tr("Не удалось прочитать таблицу «%1» из базы данных %2.")
        .arg(m_tableName, connection() ? connection()->fileLabel() : QString());
}

QString TZTable::missingFieldMessage(const TField *field) const
{
    // Asking the engine for the column gives its own words for what is missing. Grave accents,
    // because a double-quoted name that names no column would be taken for a string.
    sqlite3 *db = connection()->handle();
    QByteArray column = field->fieldName().toUtf8();
    column.replace('`', "``");
    const QByteArray probe = "SELECT `" + column + "` FROM " + quoteIdentifier(m_tableName);
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, probe.constData(), int(probe.size()), &statement, nullptr);
    const QString message = rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(db)) : TDataSet::missingFieldMessage(field);
    sqlite3_finalize(statement);
    return message;
}
