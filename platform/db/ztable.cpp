#include "db/ztable.h"

#include "db/enginemessage.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QSet>

#include <sqlite3.h>

namespace {

// Rows of a statement's first columns as text, for reading the schema.
QList<QStringList> rowsOf(sqlite3 *db, const QByteArray &sql, const QString &parameter, int columns)
{
    QList<QStringList> rows;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rows;
    }
    const QByteArray bound = parameter.toUtf8();
    if (!parameter.isNull())
        sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < columns; ++column)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
        rows << row;
    }
    sqlite3_finalize(statement);
    return rows;
}

} // namespace

QByteArray quoteIdentifier(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

void requireOrdinaryTable(TZConnection &connection, const QString &tableName, const QString &failureContext)
{
    const QList<QStringList> found =
        rowsOf(connection.handle(),
               "SELECT type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE",
               tableName, 2);
    if (found.isEmpty())
        return;
    if (found.first().at(0) == QLatin1String("view"))
        throw EZDatabaseError(failureContext,
                              TZTable::tr("«%1» в этой базе — представление (VIEW), а не таблица; "
                                          "справочник читает только обычные таблицы.")
                                  .arg(tableName));
    if (found.first().at(1).simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        throw EZDatabaseError(failureContext,
                              TZTable::tr("«%1» в этой базе — виртуальная таблица; справочник "
                                          "читает только обычные таблицы.")
                                  .arg(tableName));
}

void TZTable::checkSource()
{
    requireOrdinaryTable(*connection(), m_tableName, failureContext());
    sqlite3 *db = connection()->handle();

    // The row id goes by any of three names that a column of the table has not taken, and a
    // table declared WITHOUT ROWID has none.
    QSet<QString> columns;
    for (const QStringList &column :
         rowsOf(db, "PRAGMA table_info(" + quoteIdentifier(m_tableName) + ")", QString(), 2))
        columns.insert(column.at(1).toLower());
    m_rowIdName.clear();
    for (const char *name : { "rowid", "_rowid_", "oid" }) {
        if (columns.contains(QLatin1String(name)))
            continue;
        const QByteArray probe = QByteArray("SELECT ") + name + " FROM " + quoteIdentifier(m_tableName) + " LIMIT 0";
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, probe.constData(), int(probe.size()), &statement, nullptr) == SQLITE_OK)
            m_rowIdName = name;
        sqlite3_finalize(statement);
        break;
    }
}

QByteArray TZTable::selectStatement() const
{
    QByteArray statement = "SELECT * FROM " + quoteIdentifier(m_tableName);
    if (!m_rowIdName.isEmpty())
        statement += " ORDER BY " + m_rowIdName;
    return statement;
}

TDataSet::SeekStatements TZTable::seekStatements(const QList<const TField *> &keyFields) const
{
    if (m_rowIdName.isEmpty())
        return {};
    const QByteArray table = quoteIdentifier(m_tableName);
    const QByteArray order = " ORDER BY " + m_rowIdName;
    SeekStatements statements;
    statements.rowIds = "SELECT " + m_rowIdName;
    for (const TField *field : keyFields)
        statements.rowIds += ", " + quoteIdentifier(field->fieldName());
    statements.rowIds += " FROM " + table + order;
    statements.rowIdsAfter = statements.rowIds;
    statements.rowIdsAfter.insert(statements.rowIdsAfter.size() - order.size(), " WHERE " + m_rowIdName + " > ?1");
    statements.rowsAfter = "SELECT * FROM " + table + " WHERE " + m_rowIdName + " > ?1" + order;
    // Not the engine's one-step count of a whole table: that runs without its progress reports,
    // so the window could not paint for seconds on a very large table. Counted row by row it
    // reports as any other statement does.
    statements.count = "SELECT count(*) FROM " + table + " WHERE " + m_rowIdName + " IS NOT NULL";
    statements.byRowId = "SELECT * FROM " + table + " WHERE " + m_rowIdName + " BETWEEN ?1 AND ?2" + order;
    statements.fromStart = "SELECT * FROM " + table + order + " LIMIT ?2 OFFSET ?1";
    statements.fromEnd = "SELECT * FROM " + table + " WHERE " + m_rowIdName + " >= (SELECT " + m_rowIdName + " FROM "
        + table + order + " DESC LIMIT 1 OFFSET ?1)" + order + " LIMIT ?2";
    return statements;
}

QString TZTable::failureContext() const
{
    return tr("Не удалось прочитать таблицу «%1» из базы данных %2.")
        .arg(m_tableName, connection() ? connection()->fileLabel() : QString());
}

QString TZTable::workName() const
{
    return tr("Чтение таблицы «%1»…").arg(m_tableName);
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
    const QString message = rc != SQLITE_OK ? engineMessage(db) : TDataSet::missingFieldMessage(field);
    sqlite3_finalize(statement);
    return message;
}
