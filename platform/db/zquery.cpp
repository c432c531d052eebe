/*
 * Keeps the text and named parameter values of a read-only query and hands them to the dataset
 * base through its overrides. The base asks for the text, then has bindParameters fill the
 * prepared statement's placeholders from the stored values, which are matched by name without
 * regard to case.
 */
#include "db/zquery.h"

#include "db/zconnection.h"

#include <sqlite3.h>

void TZReadOnlyQuery::setSQL(const QString &sql)
{
    // An unchanged text leaves the query open and its parameter values in place.
    if (sql == m_sql)
        return;
    Close();
    m_sql = sql;
    m_params.clear();
}

void TZReadOnlyQuery::setParamValue(const QString &name, const QVariant &value)
{
    m_params.insert(name.toLower(), value);
}

QVariant TZReadOnlyQuery::paramValue(const QString &name) const
{
    return m_params.value(name.toLower());
}

void TZReadOnlyQuery::bindParameters(sqlite3_stmt *statement) const
{
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const char *rawName = sqlite3_bind_parameter_name(statement, index);
        // A nameless "?" placeholder is left unbound.
        if (!rawName)
            continue;
        // The first character, the placeholder's prefix, is skipped, so ":Name" finds the value
        // stored as "name"; a name never set gives an invalid QVariant, which binds as NULL below.
        const QVariant value = m_params.value(QString::fromUtf8(rawName + 1).toLower());
        if (value.isNull()) {
            sqlite3_bind_null(statement, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT has SQLite copy the bytes, since the local array is gone once this
            // branch ends.
            sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                   || value.typeId() == QMetaType::UInt) {
            sqlite3_bind_int64(statement, index, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            sqlite3_bind_double(statement, index, value.toDouble());
        } else {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

QString TZReadOnlyQuery::failureContext() const
{
    return tr("Не удалось выполнить запрос к базе данных %1.")
        .arg(connection() ? connection()->fileLabel() : QString());
}

QString TZReadOnlyQuery::workName() const
{
    return m_workName.isEmpty() ? tr("Запрос к базе данных…") : m_workName;
}
