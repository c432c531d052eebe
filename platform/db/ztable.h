#pragma once

#include "db/tdataset.h"

// A whole table, read as the engine returns it: every column, no condition, no ordering. It
// is read-only; rows beyond the first screen are fetched while the program is idle.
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
    [[nodiscard]] QString missingFieldMessage(const TField *field) const override;
    [[nodiscard]] bool fetchesInBackground() const override { return true; }

private:
    QString m_tableName;
};

// An SQL identifier in double quotes, so that any table or column name stays a name.
[[nodiscard]] QByteArray quoteIdentifier(const QString &name);
