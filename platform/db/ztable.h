#pragma once

#include "db/tdataset.h"

// A whole table, read as the engine keeps it: every column, no condition, in row id order. It is
// read-only; rows beyond the first screen are read while the program is idle. Only an ordinary
// table is read: a view or a virtual table can hold rows without end, and is refused.
class TZTable : public TDataSet
{
    Q_OBJECT

public:
    using TDataSet::TDataSet;

    [[nodiscard]] QString tableName() const { return m_tableName; }
    void setTableName(const QString &tableName) { m_tableName = tableName; }
    [[nodiscard]] bool readOnly() const { return true; }

protected:
    [[nodiscard]] QByteArray selectStatement() const override;
    [[nodiscard]] QString failureContext() const override;
    [[nodiscard]] QString workName() const override;
    [[nodiscard]] QString missingFieldMessage(const TField *field) const override;
    void checkSource() override;
    [[nodiscard]] bool fetchesInBackground() const override { return true; }
    [[nodiscard]] SeekStatements seekStatements(const QList<const TField *> &keyFields) const override;

private:
    QString m_tableName;
    QByteArray m_rowIdName; // how the row id is named in this table; empty when it has none
};

// An SQL identifier in double quotes, so that any table or column name stays a name.
[[nodiscard]] QByteArray quoteIdentifier(const QString &name);

// Throws EZDatabaseError (with the context given) when the name is a view or a virtual table of
// the connection's database: such a source can give rows without end. A name that names nothing
// is left for the engine to report.
void requireOrdinaryTable(TZConnection &connection, const QString &tableName, const QString &failureContext);
