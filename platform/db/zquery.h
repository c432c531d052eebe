#pragma once

#include "db/tdataset.h"

#include <QMap>

// A read-only query: a statement text with named parameters (":name"), bound as values and never
// spliced into the text. Opening reads the whole result and lets the engine go at once, so that
// no other program waits on a result the user is stepping through. The prepared statement is
// kept while its text stays the same; the user may stop a long opening.
class TZReadOnlyQuery : public TDataSet
{
    Q_OBJECT

public:
    using TDataSet::TDataSet;

    [[nodiscard]] QString SQL() const { return m_sql; }
    // A new text closes the query and forgets the parameter values.
    void setSQL(const QString &sql);

    // A QByteArray value is bound as text exactly as its bytes stand; a QString as its UTF-8.
    void setParamValue(const QString &name, const QVariant &value);
    [[nodiscard]] QVariant paramValue(const QString &name) const;

    // What the user is told while the query runs long.
    void setWorkName(const QString &name) { m_workName = name; }

protected:
    [[nodiscard]] QByteArray selectStatement() const override { return m_sql.toUtf8(); }
    void bindParameters(sqlite3_stmt *statement) const override;
    [[nodiscard]] QString failureContext() const override;
    [[nodiscard]] QString workName() const override;
    [[nodiscard]] bool openCancellable() const override { return true; }
    [[nodiscard]] bool keepsStatement() const override { return true; }

private:
    QString m_sql;
    QString m_workName;
    QMap<QString, QVariant> m_params; // keyed by lower-case name
};
