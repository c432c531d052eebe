// The dictionary of everyday words against the official classifier, and the queries a clerk
// types, each of which must have a code a registrar accepts among the first five results.

#include "common/classifiertable.h"
#include "data/codepicker.h"
#include "data/everyday.h"
#include "data/pickrules.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Code → name of every entry of the official file (section headings have no code).
QHash<QString, QString> officialNames()
{
    static const QRegularExpression line(QStringLiteral("^\"[^\"]*\";\"([^\"]*)\";\"(.*)\"$"));
    QHash<QString, QString> names;
    for (const QByteArray &bytes : readFile(fixture::officialCsvPath()).split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(bytes));
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
            names.insert(match.captured(1), match.captured(2));
    }
    return names;
}

struct Query
{
    QString text;
    QStringList accepted;
    int line;
};

QList<Query> everydayQueries()
{
    QList<Query> queries;
    const QList<QByteArray> lines = readFile(QStringLiteral(TARLIS_EVERYDAY_QUERIES)).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = text.split(QLatin1Char('\t'));
        queries.append({ fields.value(0), fields.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts), int(i) + 1 });
    }
    return queries;
}

} // namespace

class TestEveryday : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldBuildTheFileIntoTheProgram();
    void shouldNameOnlyFormCodesOfTheOfficialFile();
    void shouldListNoPhraseTwice();
    void shouldAcceptEveryQueryLine();
    void shouldStemEveryNameWordToAStartOfIt();
    void shouldFindAnAcceptedCodeAmongTheFirstFive_data();
    void shouldFindAnAcceptedCodeAmongTheFirstFive();
    void cleanupTestCase();

private:
    std::unique_ptr<ClassifierTable> m_official;
    std::unique_ptr<CodePicker> m_picker;
};

void TestEveryday::initTestCase()
{
    m_official = ClassifierTable::official();
    m_official->table().fetchAll();
    TZTable &table = m_official->table();
    m_picker = std::make_unique<CodePicker>(&table, table.FieldByName(QStringLiteral("CODE")),
                                            table.FieldByName(QStringLiteral("NAME")));
    m_picker->indexAvailableRows();
    QCOMPARE(m_picker->index().rowCount(), 2950);
}

void TestEveryday::cleanupTestCase()
{
    m_picker.reset();
    m_official.reset();
}

void TestEveryday::shouldBuildTheFileIntoTheProgram()
{
    const everyday::Dictionary fromFile = everyday::parse(readFile(QStringLiteral(TARLIS_EVERYDAY_TSV)));
    const everyday::Dictionary &builtIn = everyday::builtIn();
    QCOMPARE(fromFile.error, QString());
    QCOMPARE(builtIn.error, QString());
    QCOMPARE(builtIn.entries.size(), fromFile.entries.size());
    QVERIFY2(builtIn.entries.size() >= 200, qPrintable(QString::number(builtIn.entries.size())));
}

void TestEveryday::shouldNameOnlyFormCodesOfTheOfficialFile()
{
    const QHash<QString, QString> names = officialNames();
    QCOMPARE(names.size(), 2929);
    QStringList faults;
    for (const everyday::Entry &entry : everyday::builtIn().entries) {
        for (const QString &code : entry.codes) {
            if (!names.contains(code))
                faults.append(QStringLiteral("line %1: %2 is not in the official file").arg(entry.line).arg(code));
            else if (!pickrules::formTakes(code))
                faults.append(QStringLiteral("line %1: %2 has fewer than four digits").arg(entry.line).arg(code));
        }
        if (QSet<QString>(entry.codes.begin(), entry.codes.end()).size() != entry.codes.size())
            faults.append(QStringLiteral("line %1: a code twice").arg(entry.line));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestEveryday::shouldListNoPhraseTwice()
{
    QHash<QString, int> seen;
    QStringList faults;
    for (const everyday::Entry &entry : everyday::builtIn().entries) {
        const QString key = pickrules::words(pickrules::fold(entry.phrase)).join(QLatin1Char(' '));
        if (seen.contains(key))
            faults.append(QStringLiteral("line %1 repeats line %2: %3").arg(entry.line).arg(seen.value(key)).arg(key));
        seen.insert(key, entry.line);
        if (entry.phrase != entry.phrase.toLower() || entry.phrase.contains(QChar(0x0451)))
            faults.append(QStringLiteral("line %1: write the phrase in small letters with е: %2")
                              .arg(entry.line)
                              .arg(entry.phrase));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestEveryday::shouldAcceptEveryQueryLine()
{
    const QHash<QString, QString> names = officialNames();
    const QList<Query> queries = everydayQueries();
    QVERIFY2(queries.size() >= 60, qPrintable(QString::number(queries.size())));
    for (const Query &query : queries) {
        QVERIFY2(!query.text.trimmed().isEmpty() && !query.accepted.isEmpty(), qPrintable(QString::number(query.line)));
        for (const QString &code : query.accepted)
            QVERIFY2(names.contains(code) && pickrules::formTakes(code),
                     qPrintable(QStringLiteral("line %1: %2").arg(query.line).arg(code)));
    }
}

void TestEveryday::shouldStemEveryNameWordToAStartOfIt()
{
    // The index stems only the words that begin with a query word's stem: that holds only while
    // a stem is always the start of its word.
    pickrules::Stemmer stemmer;
    QStringList faults;
    for (const QString &name : officialNames()) {
        for (const QString &word : pickrules::words(pickrules::fold(name))) {
            const QString stem = stemmer.stem(word);
            if (!word.startsWith(stem))
                faults.append(word + QStringLiteral(" → ") + stem);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestEveryday::shouldFindAnAcceptedCodeAmongTheFirstFive_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("accepted");
    for (const Query &query : everydayQueries())
        QTest::newRow(qPrintable(query.text)) << query.text << query.accepted;
}

void TestEveryday::shouldFindAnAcceptedCodeAmongTheFirstFive()
{
    QFETCH(QString, query);
    QFETCH(QStringList, accepted);

    const CodeIndex &index = m_picker->index();
    const CodeIndex::Result result = index.search(query, 5);
    QStringList firstFive;
    for (const int row : result.rows)
        firstFive.append(index.code(row) + QLatin1Char(' ') + m_picker->name(row));
    const bool found = std::any_of(result.rows.begin(), result.rows.end(),
                                   [&](int row) { return accepted.contains(index.code(row)); });
    QVERIFY2(found,
             qPrintable(QStringLiteral("accepted %1, got:\n%2")
                            .arg(accepted.join(QLatin1Char(' ')), firstFive.join(QLatin1Char('\n')))));
}

QTEST_GUILESS_MAIN(TestEveryday)
#include "tst_everyday.moc"
