// The dictionary of everyday words and its table of words against the official classifier; the
// queries a clerk types, each of which must have a code a registrar accepts among the first five
// results; and the queries held out from the dictionary, written as people type, of which nine in
// ten must.

#include "common/classifiertable.h"
#include "data/codepicker.h"
#include "data/everyday.h"
#include "data/pickrules.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Reads a whole file. A file that cannot be opened stops the run with qFatal, so each check that
// uses it never sees empty data in place of a missing file.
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
    // Matches three quoted fields separated by semicolons. The first field is not kept, capture 1
    // is the code, and capture 2 is the name up to the last quote on the line.
    static const QRegularExpression line(QStringLiteral("^\"[^\"]*\";\"([^\"]*)\";\"(.*)\"$"));
    QHash<QString, QString> names;
    for (const QByteArray &bytes : readFile(fixture::officialCsvPath()).split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(bytes));
        // Lines that do not match, and lines whose code is blank (the section headings), are
        // skipped. A code that occurs twice keeps its later name.
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
            names.insert(match.captured(1), match.captured(2));
    }
    return names;
}

// One query line: the text typed, the codes a registrar accepts for it, and its line in the file,
// counted from 1, for the failure messages.
struct Query
{
    QString text;
    QStringList accepted;
    int line;
};

// Each line holds the query text, a tab, and the accepted codes separated by blanks. Blank lines
// and lines starting with '#' are skipped. A line without a tab gives an empty list of codes,
// which the checks then report.
QList<Query> queriesOf(const QString &path)
{
    QList<Query> queries;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines.at(i));
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = text.split(QLatin1Char('\t'));
        queries.append({ fields.value(0), fields.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts), int(i) + 1 });
    }
    return queries;
}

QList<Query> everydayQueries()
{
    return queriesOf(QStringLiteral(TARLIS_EVERYDAY_QUERIES));
}

QList<Query> heldOutQueries()
{
    return queriesOf(QStringLiteral(TARLIS_HELDOUT_QUERIES));
}

// The words of a text as the search compares them, joined by blanks.
QString wordsOf(const QString &text)
{
    // Two texts give the same result here when they differ only in what fold and words drop, so it
    // serves as the key for comparing queries and phrases.
    return pickrules::words(pickrules::fold(text)).join(QLatin1Char(' '));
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
    void shouldMapWordsOnlyToWordsOfTheNamesAndPhrases();
    void shouldFindAnAcceptedCodeAmongTheFirstFive_data();
    void shouldFindAnAcceptedCodeAmongTheFirstFive();
    void shouldHoldOutItsQueriesFromTheDictionary();
    void shouldFindNineInTenHeldOutQueriesAmongTheFirstFive();
    void cleanupTestCase();

private:
    // Says whether any of the first five search results has an accepted code. If firstFive is
    // given, it also receives those results as code and name, one per line, for the failure
    // message.
    [[nodiscard]] bool foundAmongTheFirstFive(const QString &query, const QStringList &accepted,
                                              QString *firstFive = nullptr) const;

    // The picker keeps a pointer to this table, so cleanupTestCase resets the picker first.
    std::unique_ptr<ClassifierTable> m_official;
    std::unique_ptr<CodePicker> m_picker;
};

void TestEveryday::initTestCase()
{
    // All rows are fetched before the picker is made, and indexAvailableRows then indexes them
    // without waiting for the event loop. Every later test searches this one index of 2950 rows.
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
    // The file read at run time and the dictionary built into the program must both parse without
    // error and have the same number of entries. Only the count is compared, not the entries.
    const everyday::Dictionary fromFile = everyday::parse(readFile(QStringLiteral(TARLIS_EVERYDAY_TSV)));
    const everyday::Dictionary &builtIn = everyday::builtIn();
    QCOMPARE(fromFile.error, QString());
    QCOMPARE(builtIn.error, QString());
    QCOMPARE(builtIn.entries.size(), fromFile.entries.size());
    QVERIFY2(builtIn.entries.size() >= 1500, qPrintable(QString::number(builtIn.entries.size())));
}

void TestEveryday::shouldNameOnlyFormCodesOfTheOfficialFile()
{
    const QHash<QString, QString> names = officialNames();
    QCOMPARE(names.size(), 2929);
    QStringList faults;
    for (const everyday::Entry &entry : everyday::builtIn().entries) {
        for (const QString &code : entry.codes) {
            // Each code of an entry must be a code of the official file, and pickrules::formTakes
            // must also take it.
            if (!names.contains(code))
                faults.append(QStringLiteral("line %1: %2 is not in the official file").arg(entry.line).arg(code));
            else if (!pickrules::formTakes(code))
                faults.append(QStringLiteral("line %1: %2 has fewer than four digits").arg(entry.line).arg(code));
        }
        // A set drops repeated codes, so a set smaller than the list means the entry names a code
        // twice.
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
        // Phrases that fold to the same words count as one. The line of the first occurrence is
        // kept for the message, and the entry is inserted again after that.
        const QString key = pickrules::words(pickrules::fold(entry.phrase)).join(QLatin1Char(' '));
        if (seen.contains(key))
            faults.append(QStringLiteral("line %1 repeats line %2: %3").arg(entry.line).arg(seen.value(key)).arg(key));
        seen.insert(key, entry.line);
        // A phrase must already be in small letters and use е, not ё (U+0451). The check compares
        // the raw phrase, not its folded form.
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
    // Each failed QVERIFY2 in this loop ends the test at the first bad line. The line number is in
    // the message.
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
            // Every word of every official name is stemmed, and each word whose stem is not a
            // prefix of it is listed as "word → stem".
            const QString stem = stemmer.stem(word);
            if (!word.startsWith(stem))
                faults.append(word + QStringLiteral(" → ") + stem);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestEveryday::shouldMapWordsOnlyToWordsOfTheNamesAndPhrases()
{
    // A word of the table stands for words the search can meet: each is a word of an official
    // name or of a phrase, and no form means two things.
    QSet<QString> known;
    // Known words are the folded words of all official names and of all dictionary phrases.
    for (const QString &name : officialNames()) {
        const QStringList w = pickrules::words(pickrules::fold(name));
        known.unite(QSet<QString>(w.begin(), w.end()));
    }
    const everyday::Dictionary &dictionary = everyday::builtIn();
    for (const everyday::Entry &entry : dictionary.entries) {
        const QStringList w = pickrules::words(pickrules::fold(entry.phrase));
        known.unite(QSet<QString>(w.begin(), w.end()));
    }
    QStringList faults;
    // The forms map is made again on each call, so a form is checked for repeats within words and
    // within firstParts separately. A form repeated on its own line is not reported.
    const auto check = [&](const std::vector<everyday::Words> &lines) {
        QHash<QString, int> forms;
        for (const everyday::Words &line : lines) {
            for (const QString &word : line.words) {
                // The table's words are folded before the lookup, because the known set holds only
                // folded words.
                if (!known.contains(pickrules::fold(word)))
                    faults.append(QStringLiteral("line %1: %2 is in no name and no phrase").arg(line.line).arg(word));
            }
            for (const QString &form : line.forms) {
                if (form != form.toLower() || form.contains(QChar(0x0451)))
                    faults.append(QStringLiteral("line %1: write %2 in small letters with е").arg(line.line).arg(form));
                if (forms.contains(form) && forms.value(form) != line.line)
                    faults.append(QStringLiteral("line %1 repeats %2 of line %3")
                                      .arg(line.line)
                                      .arg(form)
                                      .arg(forms.value(form)));
                forms.insert(form, line.line);
            }
        }
    };
    check(dictionary.words);
    check(dictionary.firstParts);
    // The words table must have at least 150 lines. This check comes before the fault list, so a
    // short table fails first.
    QVERIFY2(dictionary.words.size() >= 150, qPrintable(QString::number(dictionary.words.size())));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

bool TestEveryday::foundAmongTheFirstFive(const QString &query, const QStringList &accepted, QString *firstFive) const
{
    const CodeIndex &index = m_picker->index();
    // The search is limited to five rows. With no rows, any_of returns false and the query counts
    // as not found.
    const CodeIndex::Result result = index.search(query, 5);
    if (firstFive) {
        QStringList shown;
        for (const int row : result.rows)
            shown.append(index.code(row) + QLatin1Char(' ') + m_picker->name(row));
        *firstFive = shown.join(QLatin1Char('\n'));
    }
    return std::any_of(result.rows.begin(), result.rows.end(),
                       [&](int row) { return accepted.contains(index.code(row)); });
}

void TestEveryday::shouldFindAnAcceptedCodeAmongTheFirstFive()
{
    QFETCH(QString, query);
    QFETCH(QStringList, accepted);
    QString firstFive;
    QVERIFY2(foundAmongTheFirstFive(query, accepted, &firstFive),
             qPrintable(QStringLiteral("accepted %1, got:\n%2").arg(accepted.join(QLatin1Char(' ')), firstFive)));
}

// Each clerk query is one data row named by its text. The typed rows are named with a "typed: "
// prefix, so they stay apart from a clerk row with the same text.
void TestEveryday::shouldFindAnAcceptedCodeAmongTheFirstFive_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("accepted");

    // What clerks type.
    for (const Query &query : everydayQueries())
        QTest::newRow(qPrintable(query.text)) << query.text << query.accepted;

    // And what people type, each kind of text the search must understand.
    const auto add = [](const char *query, const char *accepted) {
        QTest::newRow(qPrintable(QStringLiteral("typed: ") + QString::fromUtf8(query)))
            << QString::fromUtf8(query) << QString::fromUtf8(accepted).split(QLatin1Char(' '));
    };
    // Their own verbs.
    add("крашу волосы", "96.02 96.02.1");
    add("вяжу на заказ", "14.13.3 14.19.5 14.31.2 14.39.2 13.91");
    add("копчу рыбу", "10.20 10.20.1 10.20.2");
    add("собираю мебель", "31.09 31.09.2 31.01 31.02 95.24.1 43.32");
    add("настраиваю сети", "62.02 62.03 62.09 61.10 43.21");
    add("торгую на маркетплейсах", "47.91 47.91.2");
    add("обучаю вождению", "85.42.1");
    add("ремонтирую холодильники", "95.22 95.22.1 33.12");
    // Misspellings.
    add("ремот телефонов", "95.12 95.22");
    add("бугалтерия", "69.20 69.20.2");
    add("ветеренарная клиника", "75.00 75.00.2");
    add("шиномантаж", "45.20 45.20.1 45.20.2");
    add("гастиница", "55.10");
    add("рестаран", "56.10 56.10.1");
    add("автосервес", "45.20 45.20.1 45.20.2");
    // The wrong keyboard layout.
    add("rfat", "56.10 56.30 56.10.1");
    add("fgntrf", "47.73");
    add("ufcnbybwf", "55.10");
    // Loan words and abbreviations.
    add("SEO", "73.11 62.09 63.11 73.20");
    add("IT-компания", "62.01 62.02 62.09");
    add("HoReCa", "56.10 55.10 56.21 56.29 56.30 46.90");
    add("fitness", "93.13 93.11 96.04");
    add("CRM внедрение", "62.01 62.02 62.09");
    // Noise words, and a code among them.
    add("оквэд кофейня", "56.30 56.10");
    add("код оквэд для такси", "49.32");
    add("вид деятельности парикмахерская", "96.02 96.02.1");
    add("ИП грузоперевозки", "49.41 49.41.1 49.41.2");
    add("ООО строительство", "41.20 41.20.1 41.20.9 43.99");
    // A code among the words must be found: "56.10" as written, and "4711", with no dot, must
    // reach 47.11.
    add("оквэд 56.10", "56.10");
    add("код 4711", "47.11");
    // Compounds.
    add("мотосалон", "45.40 45.40.2 45.40.3 45.40.1");
    add("видеосъемка", "59.11 74.20 59.12");
    add("турфирма", "79.11 79.12 79.90");
    add("автоэлектрик", "45.20 45.20.1 45.20.2");
    add("фотостудия", "74.20");
    add("медцентр", "86.10 86.21 86.22 86.90");
    add("стройматериалы", "47.52 47.52.7 46.73");
    add("спецтехника", "77.32 77.39 46.63 49.41 43.99");
    // The texts a search always found.
    add("кофейня", "56.30 56.10");
    add("ремонт машин", "45.20 45.20.1");
    add("6201", "62.01");
}

void TestEveryday::shouldHoldOutItsQueriesFromTheDictionary()
{
    // A held-out query is no phrase of the dictionary, nor the words of one in a row, nor a
    // query of the clerks' table: it shows that the search understands, not that it was told.
    QStringList phrases;
    // Each phrase is wrapped in blanks, and so is each query. The contains check then matches only
    // whole words in a row. For example, " кофе " is not found within " кофейня ", but " ремонт "
    // is found within " ремонт телефонов ".
    for (const everyday::Entry &entry : everyday::builtIn().entries)
        phrases.append(QLatin1Char(' ') + wordsOf(entry.phrase) + QLatin1Char(' '));
    QSet<QString> clerks;
    for (const Query &query : everydayQueries())
        clerks.insert(wordsOf(query.text));
    const QHash<QString, QString> names = officialNames();
    const QList<Query> queries = heldOutQueries();
    // At least 300 held-out queries are needed, so that the nine-in-ten figure rests on enough
    // lines.
    QVERIFY2(queries.size() >= 300, qPrintable(QString::number(queries.size())));
    QStringList faults;
    QSet<QString> seen;
    for (const Query &query : queries) {
        const QString words = wordsOf(query.text);
        const QString within = QLatin1Char(' ') + words + QLatin1Char(' ');
        // Every phrase that holds the query's words in a row adds its own fault, so one query can
        // be reported more than once.
        for (const QString &phrase : std::as_const(phrases)) {
            if (phrase.contains(within))
                faults.append(QStringLiteral("line %1: «%2» is within the phrase «%3»")
                                  .arg(query.line)
                                  .arg(query.text, phrase.trimmed()));
        }
        // A held-out query whose words equal a clerk's query is reported, as is a held-out query
        // that repeats an earlier one in the same file.
        if (clerks.contains(words))
            faults.append(QStringLiteral("line %1: «%2» is a clerk's query").arg(query.line).arg(query.text));
        if (seen.contains(words))
            faults.append(QStringLiteral("line %1: «%2» twice").arg(query.line).arg(query.text));
        seen.insert(words);
        for (const QString &code : query.accepted) {
            // Accepted codes follow the same rule as the dictionary's codes: a code of the
            // official file that pickrules::formTakes takes.
            if (!names.contains(code) || !pickrules::formTakes(code))
                faults.append(
                    QStringLiteral("line %1: %2 is no form code of the official file").arg(query.line).arg(code));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestEveryday::shouldFindNineInTenHeldOutQueriesAmongTheFirstFive()
{
    const QList<Query> queries = heldOutQueries();
    QStringList missed;
    // Unlike the clerks' queries, each held-out query is searched here in one loop, and the misses
    // are counted instead of failing one by one.
    for (const Query &query : queries) {
        QString firstFive;
        if (!foundAmongTheFirstFive(query.text, query.accepted, &firstFive))
            missed.append(QStringLiteral("line %1: «%2», accepted %3, got:\n    %4")
                              .arg(query.line)
                              .arg(query.text, query.accepted.join(QLatin1Char(' ')),
                                   firstFive.replace(QLatin1Char('\n'), QStringLiteral("\n    "))));
    }
    // The queries missed are printed one by one: a failure message would be cut short.
    for (const QString &miss : std::as_const(missed))
        qInfo("%s", qPrintable(miss));
    // The share found is 1 minus misses over queries. With 300 queries, 30 misses give exactly 0.9
    // and pass, and 31 give about 0.897 and fail.
    const double found = 1.0 - double(missed.size()) / double(queries.size());
    const QString figure =
        QStringLiteral("held-out queries with an accepted code among the first five: %1 of %2 (%3 %)")
            .arg(queries.size() - missed.size())
            .arg(queries.size())
            .arg(found * 100, 0, 'f', 1);
    qInfo("%s", qPrintable(figure));
    QVERIFY2(found >= 0.9, qPrintable(figure));
}

// QTEST_GUILESS_MAIN runs the tests without a window. The test case's setup builds the index once
// for every test.
QTEST_GUILESS_MAIN(TestEveryday)
#include "tst_everyday.moc"
