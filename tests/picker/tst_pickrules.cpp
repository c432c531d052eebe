// The rules of "Подбор кодов" without a window or a database: folding and words, typed codes,
// levels, word forms, the ranking and the hierarchy over a small index.

#include "data/codeindex.h"
#include "data/everyday.h"
#include "data/pickrules.h"

#include <QTest>

namespace {

struct Row
{
    const char *code;
    const char *name;
};

// Rows in table order; the section headings stand before what they hold.
const Row Classifier[] = {
    { "G", "ТОРГОВЛЯ ОПТОВАЯ И РОЗНИЧНАЯ; РЕМОНТ АВТОТРАНСПОРТНЫХ СРЕДСТВ" },
    { "45", "Торговля оптовая и розничная автотранспортными средствами и их ремонт" },
    { "45.2", "Техническое обслуживание и ремонт автотранспортных средств" },
    { "45.20", "Техническое обслуживание и ремонт автотранспортных средств" },
    { "45.20.1", "Техническое обслуживание и ремонт легковых автомобилей и легких грузовых автотранспортных средств" },
    { "45.20.2", "Техническое обслуживание и ремонт прочих автотранспортных средств" },
    { "47.91.2",
      "Торговля розничная, осуществляемая непосредственно при помощи информационно-коммуникационной сети Интернет" },
    { "47.91", "Торговля розничная по почте или по информационно-коммуникационной сети Интернет" },
    { "J", "ДЕЯТЕЛЬНОСТЬ В ОБЛАСТИ ИНФОРМАЦИИ И СВЯЗИ" },
    { "62", "Разработка компьютерного программного обеспечения, консультационные услуги в данной области" },
    { "62.0", "Разработка компьютерного программного обеспечения, консультационные услуги в данной области" },
    { "62.01", "Разработка компьютерного программного обеспечения" },
    { "62.02", "Деятельность консультативная и работы в области компьютерных технологий" },
    { "I", "ДЕЯТЕЛЬНОСТЬ ГОСТИНИЦ И ПРЕДПРИЯТИЙ ОБЩЕСТВЕННОГО ПИТАНИЯ" },
    { "56.10", "Деятельность ресторанов и услуги по доставке продуктов питания" },
    { "56.30", "Подача напитков" },
    { "01.13.3",
      "Выращивание столовых корнеплодных и клубнеплодных культур с высоким содержанием крахмала или инулина" },
    { "03.11", "Рыболовство морское: ловля ёршей" },
    { "03.12", "Рыболовство пресноводное" },
    { "10.01", "Ремонт лодок и перевозка лодок" },
    { "10.02", "Перевозка грузов и ремонт лодок" },
    { "10.03", "Ремонт сетей, снастей, лодок" },
    { "10.04", "Хранение лодок, их ремонт" },
};

CodeIndex makeIndex()
{
    CodeIndex index;
    for (const Row &row : Classifier)
        index.append(QString::fromUtf8(row.code), QString::fromUtf8(row.name));
    index.setDictionary(everyday::parse("# test\n"
                                        "кофейня\t56.30 56.10\n"
                                        "автосервис\t45.20 99.99\n"
                                        "интернет-магазин\t47.91\n"));
    return index;
}

QString codesOf(const CodeIndex &index, const std::vector<int> &rows, std::size_t count = SIZE_MAX)
{
    QStringList codes;
    for (std::size_t i = 0; i < rows.size() && i < count; ++i)
        codes.append(index.code(rows[i]));
    return codes.join(QLatin1Char(' '));
}

} // namespace

class TestPickRules : public QObject
{
    Q_OBJECT

private slots:
    void shouldFoldAndSplitIntoWords_data();
    void shouldFoldAndSplitIntoWords();
    void shouldReadTableTextAsItsString_data();
    void shouldReadTableTextAsItsString();
    void shouldReadTypedCodes_data();
    void shouldReadTypedCodes();
    void shouldNameLevelsAndFormCodes_data();
    void shouldNameLevelsAndFormCodes();
    void shouldStemWordFormsAlike_data();
    void shouldStemWordFormsAlike();
    void shouldRankEntries_data();
    void shouldRankEntries();
    void shouldCountEveryMatchButKeepTheLimit();
    void shouldDeriveTheHierarchy_data();
    void shouldDeriveTheHierarchy();
    void shouldShowWhatItCanOfOddCodes();
    void shouldRefuseMalformedDictionaryLines_data();
    void shouldRefuseMalformedDictionaryLines();
};

void TestPickRules::shouldFoldAndSplitIntoWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");

    QTest::newRow("case of any letter") << QStringLiteral("РеМонТ ÄPFEL Straße")
                                        << QStringLiteral("ремонт|äpfel|straße");
    QTest::newRow("ё is е") << QStringLiteral("ЁЛКИ и ёжики") << QStringLiteral("елки|и|ежики");
    QTest::newRow("hyphen splits") << QStringLiteral("интернет-магазин") << QStringLiteral("интернет|магазин");
    QTest::newRow("punctuation splits") << QStringLiteral("и/или (кроме риса), 3д-печать;")
                                        << QStringLiteral("и|или|кроме|риса|3д|печать");
    QTest::newRow("only separators") << QStringLiteral(" -.,; ") << QString();
}

void TestPickRules::shouldFoldAndSplitIntoWords()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    QCOMPARE(pickrules::words(pickrules::fold(text)).join(QLatin1Char('|')), words);
}

void TestPickRules::shouldReadTableTextAsItsString_data()
{
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("Russian and Latin, ё and Ё") << QByteArray("Ёлки и ЁЖИКИ, Straße и 3д-печать");
    QTest::newRow("letters beyond the first 65,536 split words") << QByteArray("аб\xF0\x9D\x90\x80вг\xF0\x9F\x98\x80д");
    QTest::newRow("other scripts") << QByteArray("日本語 ελληνικά ĄŁŻ 𝔸");
    QTest::newRow("a byte that is not UTF-8") << QByteArray("\xD0абв\xFFгд\xE2\x82");
    QTest::newRow("an overlong form") << QByteArray("а\xC0\xAFб");
    QTest::newRow("empty") << QByteArray();
}

void TestPickRules::shouldReadTableTextAsItsString()
{
    // The index reads names as the table keeps them, in UTF-8; a query is a string: the words of
    // both must come out the same
    QFETCH(QByteArray, utf8);
    QStringList fromBytes;
    std::u16string buffer;
    const qsizetype length = pickrules::forEachWordUtf8(
        std::string_view(utf8.constData(), std::size_t(utf8.size())), buffer, [&](std::u16string_view word) {
            fromBytes.append(QString(reinterpret_cast<const QChar *>(word.data()), qsizetype(word.size())));
        });
    const QString text = QString::fromUtf8(utf8);
    QCOMPARE(fromBytes, pickrules::words(pickrules::fold(text)));
    if (!utf8.contains('\xC0') && !utf8.contains('\xE2'))
        QCOMPARE(length, text.size());
}

void TestPickRules::shouldReadTypedCodes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("digits");

    QTest::newRow("dotted") << QStringLiteral("62.01") << QStringLiteral("6201");
    QTest::newRow("digits only") << QStringLiteral("6201") << QStringLiteral("6201");
    QTest::newRow("comma") << QStringLiteral("62,01") << QStringLiteral("6201");
    QTest::newRow("blank") << QStringLiteral("62 01") << QStringLiteral("6201");
    QTest::newRow("five digits") << QStringLiteral("47912") << QStringLiteral("47912");
    QTest::newRow("two dots") << QStringLiteral("47.91.2") << QStringLiteral("47912");
    QTest::newRow("blanks around") << QStringLiteral("  45.20 ") << QStringLiteral("4520");
    QTest::newRow("a word with digits is no code") << QStringLiteral("3д печать") << QStringLiteral("-");
    QTest::newRow("a hyphen is no code separator") << QStringLiteral("62-01") << QStringLiteral("-");
    QTest::newRow("separators only") << QStringLiteral(". ,") << QStringLiteral("-");
}

void TestPickRules::shouldReadTypedCodes()
{
    QFETCH(QString, query);
    QFETCH(QString, digits);
    QCOMPARE(pickrules::typedCode(query).value_or(QStringLiteral("-")), digits);
}

void TestPickRules::shouldNameLevelsAndFormCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("formTakes");

    QTest::newRow("section") << QStringLiteral("J") << QStringLiteral("Раздел") << false;
    QTest::newRow("Cyrillic section letter") << QStringLiteral("А") << QStringLiteral("Раздел") << false;
    QTest::newRow("class") << QStringLiteral("62") << QStringLiteral("Класс") << false;
    QTest::newRow("subclass") << QStringLiteral("62.0") << QStringLiteral("Подкласс") << false;
    QTest::newRow("group") << QStringLiteral("62.01") << QStringLiteral("Группа") << true;
    QTest::newRow("subgroup") << QStringLiteral("47.91.2") << QStringLiteral("Подгруппа") << true;
    QTest::newRow("kind") << QStringLiteral("56.10.21") << QStringLiteral("Вид") << true;
    QTest::newRow("another shape") << QStringLiteral("A-17") << QString() << false;
    QTest::newRow("digits of another shape") << QStringLiteral("620100") << QString() << true;
}

void TestPickRules::shouldNameLevelsAndFormCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, level);
    QFETCH(bool, formTakes);
    QCOMPARE(pickrules::levelName(code), level);
    QCOMPARE(pickrules::formTakes(code), formTakes);
}

void TestPickRules::shouldStemWordFormsAlike_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    QTest::newRow("plural genitive") << QStringLiteral("автомобиль") << QStringLiteral("автомобилей");
    QTest::newRow("case endings") << QStringLiteral("перевозка") << QStringLiteral("перевозки");
    QTest::newRow("adjective") << QStringLiteral("грузовые") << QStringLiteral("грузового");
    QTest::newRow("ремонт") << QStringLiteral("ремонт") << QStringLiteral("ремонта");
}

void TestPickRules::shouldStemWordFormsAlike()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    pickrules::Stemmer stemmer;
    QCOMPARE(stemmer.stem(a), stemmer.stem(b));
}

void TestPickRules::shouldRankEntries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");

    // Dictionary hits and typed codes come first.
    QTest::newRow("dictionary phrase, its codes in order")
        << QStringLiteral("кофейня") << 2 << QStringLiteral("56.30 56.10");
    QTest::newRow("dictionary phrase in another form")
        << QStringLiteral("кофейни") << 2 << QStringLiteral("56.30 56.10");
    QTest::newRow("dictionary phrase being typed") << QStringLiteral("кофей") << 2 << QStringLiteral("56.30 56.10");
    QTest::newRow("dictionary code the table lacks is dropped")
        << QStringLiteral("автосервис") << 1 << QStringLiteral("45.20");
    QTest::newRow("dictionary phrase with a hyphen, typed without")
        << QStringLiteral("интернет магазин") << 1 << QStringLiteral("47.91");
    QTest::newRow("dictionary hit before names") << QStringLiteral("Интернет-магазин") << 1 << QStringLiteral("47.91");
    // Word forms, order, case, ё.
    QTest::newRow("another word form") << QStringLiteral("ремонт автомобиля") << 1 << QStringLiteral("45.20.1");
    QTest::newRow("words in another order") << QStringLiteral("автомобилей ремонт") << 1 << QStringLiteral("45.20.1");
    QTest::newRow("capitals") << QStringLiteral("РАЗРАБОТКА ПРОГРАММНОГО") << 1 << QStringLiteral("62.01");
    QTest::newRow("е finds ё") << QStringLiteral("ершей") << 1 << QStringLiteral("03.11");
    QTest::newRow("ё finds ё") << QStringLiteral("Ёрши") << 1 << QStringLiteral("03.11");
    QTest::newRow("word being typed is a start") << QStringLiteral("програм") << 1 << QStringLiteral("62.01");
    QTest::newRow("a finished word is no start") << QStringLiteral("програм ") << 0 << QString();
    QTest::newRow("stop words left out") << QStringLiteral("ремонт и перевозка лодок") << 3
                                         << QStringLiteral("10.01 10.02 10.03");
    // Every word before most words, typed order, closeness, form codes, shorter names, code order.
    QTest::newRow("every word first, then most")
        << QStringLiteral("перевозка лодок") << 4 << QStringLiteral("10.01 10.02 10.04 10.03");
    QTest::newRow("typed order first") << QStringLiteral("лодок ремонт") << 4
                                       << QStringLiteral("10.04 10.01 10.02 10.03");
    QTest::newRow("closer words first") << QStringLiteral("ремонт лодок") << 4
                                        << QStringLiteral("10.01 10.02 10.03 10.04");
    QTest::newRow("four digits before fewer, then shorter names")
        << QStringLiteral("обслуживание ремонт") << 5 << QStringLiteral("45.20 45.20.2 45.20.1 45.2");
    QTest::newRow("code order last") << QStringLiteral("разработка обеспечения") << 2
                                     << QStringLiteral("62.01 62 62.0");
    QTest::newRow("some words match nothing")
        << QStringLiteral("подача напитков бегемотам") << 1 << QStringLiteral("56.30");
    QTest::newRow("no word matches") << QStringLiteral("бегемоты") << 0 << QString();
    QTest::newRow("nothing typed") << QStringLiteral("  ") << 0 << QString();
    // Codes typed any way.
    QTest::newRow("code with dot") << QStringLiteral("62.01") << 1 << QStringLiteral("62.01");
    QTest::newRow("code without dot") << QStringLiteral("6201") << 1 << QStringLiteral("62.01");
    QTest::newRow("code with comma") << QStringLiteral("62,01") << 1 << QStringLiteral("62.01");
    QTest::newRow("code with blank") << QStringLiteral("62 01") << 1 << QStringLiteral("62.01");
    QTest::newRow("five digits") << QStringLiteral("47912") << 1 << QStringLiteral("47.91.2");
    QTest::newRow("start of a code lists what lies under it")
        << QStringLiteral("62") << 4 << QStringLiteral("62 62.0 62.01 62.02");
    QTest::newRow("exact code before those under it") << QStringLiteral("4791") << 2 << QStringLiteral("47.91 47.91.2");
    QTest::newRow("unknown code") << QStringLiteral("99") << 0 << QString();
}

void TestPickRules::shouldRankEntries()
{
    QFETCH(QString, query);
    QFETCH(int, count);
    QFETCH(QString, first);

    const CodeIndex index = makeIndex();
    const CodeIndex::Result result = index.search(query, 100);
    const std::size_t shown = std::size_t(first.isEmpty() ? 0 : first.count(QLatin1Char(' ')) + 1);
    QCOMPARE(codesOf(index, result.rows, shown), first);
    if (count > 0)
        QVERIFY2(result.total >= count, qPrintable(codesOf(index, result.rows)));
    else
        QCOMPARE(result.total, 0);
}

void TestPickRules::shouldCountEveryMatchButKeepTheLimit()
{
    const CodeIndex index = makeIndex();
    const CodeIndex::Result all = index.search(QStringLiteral("ремонт"), 100);
    const CodeIndex::Result limited = index.search(QStringLiteral("ремонт"), 3);
    QCOMPARE(limited.total, all.total);
    QCOMPARE(codesOf(index, limited.rows), codesOf(index, all.rows, 3));
}

void TestPickRules::shouldDeriveTheHierarchy_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("children");

    QTest::newRow("group under its subclass, class and section")
        << QStringLiteral("62.01") << QStringLiteral("J 62 62.0 62.01") << QString();
    QTest::newRow("class lists its subclass")
        << QStringLiteral("62") << QStringLiteral("J 62") << QStringLiteral("62.0");
    QTest::newRow("subclass lists its groups")
        << QStringLiteral("62.0") << QStringLiteral("J 62 62.0") << QStringLiteral("62.01 62.02");
    QTest::newRow("section lists its top codes") << QStringLiteral("J") << QStringLiteral("J") << QStringLiteral("62");
    QTest::newRow("every step up to the section")
        << QStringLiteral("45.20.1") << QStringLiteral("G 45 45.2 45.20 45.20.1") << QString();
    QTest::newRow("child before its parent in the table")
        << QStringLiteral("47.91") << QStringLiteral("G 47.91") << QStringLiteral("47.91.2");
    QTest::newRow("section of the nearest heading before")
        << QStringLiteral("10.02") << QStringLiteral("I 10.02") << QString();
}

void TestPickRules::shouldDeriveTheHierarchy()
{
    QFETCH(QString, code);
    QFETCH(QString, chain);
    QFETCH(QString, children);

    const CodeIndex index = makeIndex();
    const int row = index.rowOfCode(code);
    QVERIFY(row >= 0);
    QCOMPARE(codesOf(index, index.chain(row)), chain);
    QCOMPARE(codesOf(index, index.children(row)), children);
}

void TestPickRules::shouldShowWhatItCanOfOddCodes()
{
    // No sections, codes of no known shape, a code twice and an empty one.
    CodeIndex index;
    index.append(QStringLiteral("B7"), QStringLiteral("Первая запись"));
    index.append(QStringLiteral("B7-1"), QStringLiteral("Вторая запись"));
    index.append(QStringLiteral("B7"), QStringLiteral("Повтор кода"));
    index.append(QString(), QStringLiteral("Запись без кода"));

    QCOMPARE(index.rowOfCode(QStringLiteral("B7")), 0);
    QCOMPARE(codesOf(index, index.chain(1)), QStringLiteral("B7 B7-1"));
    QCOMPARE(codesOf(index, index.children(0)), QStringLiteral("B7-1"));
    QCOMPARE(index.chain(3), std::vector<int> { 3 });
    QCOMPARE(index.search(QStringLiteral("запись"), 10).total, 3);
    QCOMPARE(pickrules::levelName(index.code(1)), QString());
}

void TestPickRules::shouldRefuseMalformedDictionaryLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("well formed") << QByteArray("# comment\n\nкафе\t56.10 56.30\n") << QString();
    QTest::newRow("no tab") << QByteArray("кафе 56.10\n")
                            << QStringLiteral("строка 1: нужны два поля через табуляцию: фраза и коды");
    QTest::newRow("no codes") << QByteArray("# c\nкафе\t \n") << QStringLiteral("строка 2: нет кодов");
    QTest::newRow("no phrase") << QByteArray("\t56.10\n") << QStringLiteral("строка 1: пустая фраза");
}

void TestPickRules::shouldRefuseMalformedDictionaryLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const everyday::Dictionary dictionary = everyday::parse(text);
    QCOMPARE(dictionary.error, error);
    QCOMPARE(dictionary.entries.empty(), !error.isEmpty());
}

QTEST_GUILESS_MAIN(TestPickRules)
#include "tst_pickrules.moc"
