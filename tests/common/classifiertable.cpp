/*
 * Builds a throwaway classifier database and opens it through the program's own connection and
 * table classes. Both public constructors reach the private one, which runs the given creator on a
 * path inside the temporary folder and then connects and opens CODEVDT with the fields id, CODE
 * and NAME.
 */
#include "common/classifiertable.h"

ClassifierTable::ClassifierTable(const QList<fixture::Entry> &entries)
    : ClassifierTable([&entries](const QString &path) { fixture::createClassifier(path, entries); })
{
}

std::unique_ptr<ClassifierTable> ClassifierTable::official()
{
    // This uses plain new rather than make_unique because the constructor called here is private.
    return std::unique_ptr<ClassifierTable>(new ClassifierTable(&fixture::importOfficial));
}

ClassifierTable::ClassifierTable(const std::function<void(const QString &path)> &create)
{
    create(path());
    m_connection.setDatabase(path());
    m_connection.Connect();
    m_table.setConnection(&m_connection);
    m_table.setTableName(QStringLiteral("CODEVDT"));
    m_table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    m_table.addField(QStringLiteral("CODE"), TFieldType::ftString);
    m_table.addField(QStringLiteral("NAME"), TFieldType::ftString);
    m_table.Open();
}

QList<const TField *> ClassifierTable::codeAndName() const
{
    return { m_table.FieldByName(QStringLiteral("CODE")), m_table.FieldByName(QStringLiteral("NAME")) };
}

QString ClassifierTable::dump()
{
    // All rows are fetched first so the bookmarks cover the whole result. Fields are joined with
    // '|' and rows with newlines, and null shows as <null> so that it differs from an empty
    // string.
    m_table.fetchAll();
    QStringList rows;
    for (int bookmark = 0; bookmark < m_table.bookmarkCount(); ++bookmark) {
        QStringList values;
        for (const TField *field : m_table.fields()) {
            const QVariant value = m_table.bookmarkValue(bookmark, field);
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}
