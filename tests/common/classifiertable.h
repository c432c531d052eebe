#pragma once

#include "common/fixture.h"
#include "db/zconnection.h"
#include "db/ztable.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// A classifier database made in a temporary folder and opened through the program's own layer:
// a connection and the browse table with the fields id, CODE and NAME.
class ClassifierTable
{
public:
    explicit ClassifierTable(const QList<fixture::Entry> &entries);
    // The official classifier, imported by the program's own importer.
    [[nodiscard]] static std::unique_ptr<ClassifierTable> official();

    [[nodiscard]] TZTable &table() { return m_table; }
    [[nodiscard]] TZConnection &connection() { return m_connection; }
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("classifier.db")); }
    // The fields a grid of code and name shows, in that order.
    [[nodiscard]] QList<const TField *> codeAndName() const;
    // Every row of the result and every field, as one text: equal before and after means that
    // nothing was changed.
    [[nodiscard]] QString dump();

private:
    // `create` makes the database at the path.
    explicit ClassifierTable(const std::function<void(const QString &path)> &create);

    QTemporaryDir m_dir;
    TZConnection m_connection;
    TZTable m_table;
};
