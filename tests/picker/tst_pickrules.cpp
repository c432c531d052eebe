// The rules of "Подбор кодов" without a window or a database: folding and words, typed codes,
// levels, word forms, the ranking and the hierarchy over a small index; and how a query is read as
// people type it (noise words, codes among words, verbs, the table of words, the other keyboard
// layout, misspellings with the system's spelling dictionary, compounds, words found nowhere).

#include "data/codeindex.h"
#include "data/everyday.h"
#include "data/pickrules.h"
#include "data/spelling.h"

#include <QTest>

namespace {

// One table row as UTF-8 literals; both fields go through QString::fromUtf8 before they reach the
// index.
struct Row
{
    // A dotted code such as "45.20.1", or a single section letter such as "G" that heads the rows
    // after it.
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
    { "10.05", "Окраска и ремонт мачт" },
    { "10.06", "Ремонт и окраска мачт" },
};

// Builds a fresh index from Classifier in array order, so a row number equals the position in
// Classifier: row 3 is "45.20", row 11 is "62.01". The hierarchy cases depend on this order, since
// "47.91.2" stands before "47.91" and the "10.0x" rows come after heading "I".
CodeIndex makeIndex()
{
    CodeIndex index;
    // Rows are appended one by one in table order; nothing is sorted, so rowOfCode and chain see
    // the table exactly as listed.
    for (const Row &row : Classifier)
        index.append(QString::fromUtf8(row.code), QString::fromUtf8(row.name));
    // Each dictionary line is a phrase, a tab, then codes separated by blanks. The "# test" line
    // is a comment, as the well-formed dictionary case shows. The order of codes sets the ranking,
    // so кофейня yields 56.30 before 56.10. "99.99" has no row, and the автосервис case expects it
    // to be dropped, leaving only 45.20.
    index.setDictionary(everyday::parse("# test\n"
                                        "кофейня\t56.30 56.10\n"
                                        "автосервис\t45.20 99.99\n"
                                        "интернет-магазин\t47.91\n"));
    // Returned by value; every test builds its own index, so no state carries over between rows.
    return index;
}

// Rows for reading queries as people type them.
const Row Reading[] = {
    { "I", "ДЕЯТЕЛЬНОСТЬ ГОСТИНИЦ И ПРЕДПРИЯТИЙ ОБЩЕСТВЕННОГО ПИТАНИЯ" },
    { "55.10", "Деятельность гостиниц и прочих мест для временного проживания" },
    { "56.10", "Деятельность ресторанов и услуги по доставке продуктов питания" },
    { "56.30", "Подача напитков" },
    { "C", "ОБРАБАТЫВАЮЩИЕ ПРОИЗВОДСТВА" },
    { "10.71", "Производство хлеба и мучных кондитерских изделий" },
    { "14.13.3", "Пошив и вязание прочей верхней одежды по индивидуальному заказу населения" },
    { "G", "ТОРГОВЛЯ ОПТОВАЯ И РОЗНИЧНАЯ; РЕМОНТ АВТОТРАНСПОРТНЫХ СРЕДСТВ И МОТОЦИКЛОВ" },
    { "45.20", "Техническое обслуживание и ремонт автотранспортных средств" },
    { "45.20.4", "Шиномонтаж и балансировка колес" },
    { "45.40.2", "Торговля розничная мотоциклами" },
    { "45.40.5", "Техническое обслуживание и ремонт мотоциклов" },
    { "47.91", "Торговля розничная по почте или по информационно-коммуникационной сети Интернет" },
    { "S", "ПРЕДОСТАВЛЕНИЕ ПРОЧИХ ВИДОВ УСЛУГ" },
    { "96.02", "Предоставление услуг парикмахерскими и салонами красоты" },
    { "M", "ДЕЯТЕЛЬНОСТЬ ПРОФЕССИОНАЛЬНАЯ, НАУЧНАЯ И ТЕХНИЧЕСКАЯ" },
    { "73.11", "Деятельность рекламных агентств" },
    { "74.20", "Деятельность в области фотографии" },
    { "10.01", "Ремонт лодок и перевозка лодок" },
};

// Builds the index for reading queries. The second argument to everyday::parse is a table of
// words: word forms separated by blanks, a tab, then the word they are read as. Entries ending in
// a hyphen, such as "мото-", are first parts of compounds; the моторемонт and фотоателье cases
// depend on them.
CodeIndex makeReadingIndex()
{
    CodeIndex index;
    for (const Row &row : Reading)
        index.append(QString::fromUtf8(row.code), QString::fromUtf8(row.name));
    index.setDictionary(everyday::parse("кофейня\t56.30 56.10\n"
                                        "автосервис\t45.20\n"
                                        "seo\t73.11\n"
                                        "кейтеринг\t56.10\n"
                                        "окраска волос\t96.02\n",
                                        "шить шью шьем шил сшить шитье\tпошив\n"
                                        "красить крашу красим покраска\tокраска\n"
                                        "торговать торгую торгуем\tторговля\n"
                                        "мото-\tмотоциклов\n"
                                        "фото-\tфотографии\n"));
    // The misspelling cases of shouldReadQueriesAsPeopleTypeThem (гастиница → гостиница) depend on
    // this speller, so they also need the system's Russian Hunspell dictionary that
    // shouldAskTheSystemsSpellingDictionary checks for.
    index.setSpeller(&Speller::system());
    return index;
}

// Joins the codes of at most count rows with blanks, so a test can compare only the head of a
// result. For example, rows {3, 5, 2} of makeIndex with count 2 give "45.20 45.20.2". The default
// SIZE_MAX takes every row, and an empty list gives an empty string.
QString codesOf(const CodeIndex &index, const std::vector<int> &rows, std::size_t count = SIZE_MAX)
{
    QStringList codes;
    // Stops at whichever runs out first, so a count larger than the list is harmless.
    for (std::size_t i = 0; i < rows.size() && i < count; ++i)
        codes.append(index.code(rows[i]));
    return codes.join(QLatin1Char(' '));
}

} // namespace

// A data-driven QtTest class. Each "_data" slot declares columns and named rows, and the slot of
// the same name without "_data" runs once per row, reading the values with QFETCH. The slots
// without a "_data" partner run once.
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
    void shouldTellNoiseWordsAndCodesAmongThem_data();
    void shouldTellNoiseWordsAndCodesAmongThem();
    void shouldJoinAVerbAndItsNounOnlyFromSixLetters_data();
    void shouldJoinAVerbAndItsNounOnlyFromSixLetters();
    void shouldSwitchTheKeyboardLayoutKeyByKey_data();
    void shouldSwitchTheKeyboardLayoutKeyByKey();
    void shouldHearLoanWordsInRussianLetters_data();
    void shouldHearLoanWordsInRussianLetters();
    void shouldCountTheChangesBetweenWords_data();
    void shouldCountTheChangesBetweenWords();
    void shouldAskTheSystemsSpellingDictionary();
    void shouldReadQueriesAsPeopleTypeThem_data();
    void shouldReadQueriesAsPeopleTypeThem();
    void shouldTakeWordsAsTypedWhenAsked();
    void shouldTellWhyAnEntryWasFound();
};

// The expected words are joined with '|', so a whole split can be compared as one string.
void TestPickRules::shouldFoldAndSplitIntoWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");

    // Folding lowercases letters of any script; "ß" stays one letter and "Ä" becomes "ä".
    QTest::newRow("case of any letter") << QStringLiteral("РеМонТ ÄPFEL Straße")
                                        << QStringLiteral("ремонт|äpfel|straße");
    // "ё" and "Ё" fold to "е", so a query typed with е and a name written with ё end up with the
    // same words.
    QTest::newRow("ё is е") << QStringLiteral("ЁЛКИ и ёжики") << QStringLiteral("елки|и|ежики");
    QTest::newRow("hyphen splits") << QStringLiteral("интернет-магазин") << QStringLiteral("интернет|магазин");
    // Slash, parentheses, comma and semicolon split words, but digits stay inside a word: "3д" is
    // one word.
    QTest::newRow("punctuation splits") << QStringLiteral("и/или (кроме риса), 3д-печать;")
                                        << QStringLiteral("и|или|кроме|риса|3д|печать");
    // A text of separators alone gives an empty list, whose join is an empty string equal to
    // QString().
    QTest::newRow("only separators") << QStringLiteral(" -.,; ") << QString();
}

void TestPickRules::shouldFoldAndSplitIntoWords()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    // Folds first and then splits, the same order in which the index treats a query.
    QCOMPARE(pickrules::words(pickrules::fold(text)).join(QLatin1Char('|')), words);
}

void TestPickRules::shouldReadTableTextAsItsString_data()
{
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("Russian and Latin, ё and Ё") << QByteArray("Ёлки и ЁЖИКИ, Straße и 3д-печать");
    // The row name states what is expected: such characters separate the words around them.
    QTest::newRow("letters beyond the first 65,536 split words") << QByteArray("аб\xF0\x9D\x90\x80вг\xF0\x9F\x98\x80д");
    QTest::newRow("other scripts") << QByteArray("日本語 ελληνικά ĄŁŻ 𝔸");
    // Bytes that are not valid UTF-8 must give the same words as QString::fromUtf8 reads from
    // them.
    QTest::newRow("a byte that is not UTF-8") << QByteArray("\xD0абв\xFFгд\xE2\x82");
    QTest::newRow("an overlong form") << QByteArray("а\xC0\xAFб");
    // An empty input must give no words and a length of zero.
    QTest::newRow("empty") << QByteArray();
}

void TestPickRules::shouldReadTableTextAsItsString()
{
    // The index reads names as the table keeps them, in UTF-8; a query is a string: the words of
    // both must come out the same
    QFETCH(QByteArray, utf8);
    QStringList fromBytes;
    std::u16string buffer;
    // forEachWordUtf8 calls the lambda once per word with a UTF-16 view and returns a length,
    // which is compared below with the UTF-16 length that Qt reads.
    const qsizetype length = pickrules::forEachWordUtf8(
        std::string_view(utf8.constData(), std::size_t(utf8.size())), buffer, [&](std::u16string_view word) {
            // QString's (QChar *, size) constructor copies the characters, so the list holds its
            // own text whatever later happens to buffer.
            fromBytes.append(QString(reinterpret_cast<const QChar *>(word.data()), qsizetype(word.size())));
        });
    // Qt's own UTF-8 decoding, followed by fold and words, is the reference reading the byte path
    // must match.
    const QString text = QString::fromUtf8(utf8);
    QCOMPARE(fromBytes, pickrules::words(pickrules::fold(text)));
    // The length is not compared for the rows holding byte 0xC0 or 0xE2, the overlong form and the
    // row with bytes that are not UTF-8. For every other row it must equal the QString length.
    if (!utf8.contains('\xC0') && !utf8.contains('\xE2'))
        QCOMPARE(length, text.size());
}

void TestPickRules::shouldReadTypedCodes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("digits");

    // typedCode returns only the digits of a code, so every accepted spelling of 62.01 gives
    // "6201".
    QTest::newRow("dotted") << QStringLiteral("62.01") << QStringLiteral("6201");
    QTest::newRow("digits only") << QStringLiteral("6201") << QStringLiteral("6201");
    QTest::newRow("comma") << QStringLiteral("62,01") << QStringLiteral("6201");
    // A blank between digit groups is accepted as a separator, just as a dot or a comma is.
    QTest::newRow("blank") << QStringLiteral("62 01") << QStringLiteral("6201");
    QTest::newRow("five digits") << QStringLiteral("47912") << QStringLiteral("47912");
    QTest::newRow("two dots") << QStringLiteral("47.91.2") << QStringLiteral("47912");
    QTest::newRow("blanks around") << QStringLiteral("  45.20 ") << QStringLiteral("4520");
    // A letter anywhere in the query means it is not a code, so the result is empty and shows here
    // as "-".
    QTest::newRow("a word with digits is no code") << QStringLiteral("3д печать") << QStringLiteral("-");
    // A hyphen is not accepted between digit groups, so "62-01" is not a code.
    QTest::newRow("a hyphen is no code separator") << QStringLiteral("62-01") << QStringLiteral("-");
    // Separators without any digits give no code.
    QTest::newRow("separators only") << QStringLiteral(". ,") << QStringLiteral("-");
}

void TestPickRules::shouldReadTypedCodes()
{
    QFETCH(QString, query);
    QFETCH(QString, digits);
    // value_or("-") turns an empty optional into "-", so a single string column covers both
    // outcomes.
    QCOMPARE(pickrules::typedCode(query).value_or(QStringLiteral("-")), digits);
}

void TestPickRules::shouldNameLevelsAndFormCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("formTakes");

    QTest::newRow("section") << QStringLiteral("J") << QStringLiteral("Раздел") << false;
    // The Cyrillic letter А counts as a section letter too.
    QTest::newRow("Cyrillic section letter") << QStringLiteral("А") << QStringLiteral("Раздел") << false;
    QTest::newRow("class") << QStringLiteral("62") << QStringLiteral("Класс") << false;
    QTest::newRow("subclass") << QStringLiteral("62.0") << QStringLiteral("Подкласс") << false;
    // formTakes turns true from the group level, four digits, downward; section, class and
    // subclass are false.
    QTest::newRow("group") << QStringLiteral("62.01") << QStringLiteral("Группа") << true;
    QTest::newRow("subgroup") << QStringLiteral("47.91.2") << QStringLiteral("Подгруппа") << true;
    QTest::newRow("kind") << QStringLiteral("56.10.21") << QStringLiteral("Вид") << true;
    // A code of no known shape has no level name, which shows as an empty string.
    QTest::newRow("another shape") << QStringLiteral("A-17") << QString() << false;
    // Six digits without dots have no level name yet formTakes is true, so formTakes does not
    // follow from levelName.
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
    // A new Stemmer per row; both forms of a pair must stem to the same string.
    pickrules::Stemmer stemmer;
    QCOMPARE(stemmer.stem(a), stemmer.stem(b));
}

// first is the expected head of the result list, in order; count is only a lower bound on total,
// or exactly zero when it is 0.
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
    // Without a trailing blank the last word is still being typed, so "кофей" already finds the
    // phrase кофейня.
    QTest::newRow("dictionary phrase being typed") << QStringLiteral("кофей") << 2 << QStringLiteral("56.30 56.10");
    // автосервис lists 45.20 and 99.99; only 45.20 is a row, so one code is shown.
    QTest::newRow("dictionary code the table lacks is dropped")
        << QStringLiteral("автосервис") << 1 << QStringLiteral("45.20");
    // The hyphen in the dictionary phrase splits it into two words, so the same words typed with a
    // blank match it.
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
    // The trailing blank marks "програм" as finished, so it must match a whole word; no name has
    // that word, and total is 0.
    QTest::newRow("a finished word is no start") << QStringLiteral("програм ") << 0 << QString();
    // "и" is a noise word and is left out of matching.
    QTest::newRow("noise words left out")
        << QStringLiteral("ремонт и перевозка лодок") << 4 << QStringLiteral("10.01 10.02");
    // Every word before some words; then the score (shorter names, words close together, codes
    // a form takes); then the typed order, equal names' four-digit codes, code order.
    QTest::newRow("every word first, then most")
        << QStringLiteral("перевозка лодок") << 4 << QStringLiteral("10.01 10.02 10.04 10.03");
    // All four names hold both words. In 10.01 and 10.02 they stand side by side, in 10.04 one
    // word lies between them ("лодок, их ремонт"), and in 10.03 two do, which gives the expected
    // order.
    QTest::newRow("closer words first") << QStringLiteral("ремонт лодок") << 4
                                        << QStringLiteral("10.01 10.02 10.04 10.03");
    // 10.05 and 10.06 have names of equal length with the two words equally far apart, so the
    // order in which the words were typed decides which comes first.
    QTest::newRow("typed order when as close")
        << QStringLiteral("окраска ремонт") << 2 << QStringLiteral("10.05 10.06");
    QTest::newRow("typed order the other way")
        << QStringLiteral("ремонт окраска") << 2 << QStringLiteral("10.06 10.05");
    // 45.2 and 45.20 share one name, and the four-digit code 45.20 goes first. 45.20.2 has a
    // shorter name than 45.20.1 and is placed ahead of it.
    QTest::newRow("codes of four digits ahead, then shorter names")
        << QStringLiteral("обслуживание ремонт") << 5 << QStringLiteral("45.20 45.20.2 45.2 45.20.1");
    // 62 and 62.0 have equal names and neither has four digits, so code order puts 62 first.
    // 62.01, with the shorter name, leads.
    QTest::newRow("code order last") << QStringLiteral("разработка обеспечения") << 2
                                     << QStringLiteral("62.01 62 62.0");
    // A word that matches nothing does not empty the list; the other words still rank 56.30.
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
    // A typed class code lists itself and everything whose code begins with it, in code order.
    QTest::newRow("start of a code lists what lies under it")
        << QStringLiteral("62") << 4 << QStringLiteral("62 62.0 62.01 62.02");
    // The exact code comes first even though 47.91.2 stands earlier in the table.
    QTest::newRow("exact code before those under it") << QStringLiteral("4791") << 2 << QStringLiteral("47.91 47.91.2");
    // No row's code begins with 99; the dictionary's 99.99 does not count because it has no row.
    QTest::newRow("unknown code") << QStringLiteral("99") << 0 << QString();
}

void TestPickRules::shouldRankEntries()
{
    QFETCH(QString, query);
    QFETCH(int, count);
    QFETCH(QString, first);

    const CodeIndex index = makeIndex();
    // A limit of 100 is more than the table holds, so no expected row can be cut off.
    const CodeIndex::Result result = index.search(query, 100);
    // The number of codes to compare is the number of blanks in first plus one: "56.30 56.10"
    // gives 2, and an empty first gives 0.
    const std::size_t shown = std::size_t(first.isEmpty() ? 0 : first.count(QLatin1Char(' ')) + 1);
    QCOMPARE(codesOf(index, result.rows, shown), first);
    if (count > 0)
        QVERIFY2(result.total >= count, qPrintable(codesOf(index, result.rows)));
    else
        QCOMPARE(result.total, 0);
}

// The limit cuts the rows returned but not total, and the three rows kept are exactly the first
// three of the unlimited search.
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

    // chain runs from the section down to the row itself; children lists only the rows directly
    // below.
    QTest::newRow("group under its subclass, class and section")
        << QStringLiteral("62.01") << QStringLiteral("J 62 62.0 62.01") << QString();
    QTest::newRow("class lists its subclass")
        << QStringLiteral("62") << QStringLiteral("J 62") << QStringLiteral("62.0");
    QTest::newRow("subclass lists its groups")
        << QStringLiteral("62.0") << QStringLiteral("J 62 62.0") << QStringLiteral("62.01 62.02");
    // J lists only 62, not 62.0 or the groups, because children are direct.
    QTest::newRow("section lists its top codes") << QStringLiteral("J") << QStringLiteral("J") << QStringLiteral("62");
    QTest::newRow("every step up to the section")
        << QStringLiteral("45.20.1") << QStringLiteral("G 45 45.2 45.20 45.20.1") << QString();
    // Classifier has no row "47" and holds 47.91.2 before 47.91, yet 47.91 sits directly under
    // section G and still finds its child.
    QTest::newRow("child before its parent in the table")
        << QStringLiteral("47.91") << QStringLiteral("G 47.91") << QStringLiteral("47.91.2");
    // There is no class 10 in the table; 10.02 follows heading "I", the nearest heading above it,
    // so "I" is its section.
    QTest::newRow("section of the nearest heading before")
        << QStringLiteral("10.02") << QStringLiteral("I 10.02") << QString();
}

void TestPickRules::shouldDeriveTheHierarchy()
{
    QFETCH(QString, code);
    QFETCH(QString, chain);
    QFETCH(QString, children);

    const CodeIndex index = makeIndex();
    // The code must be present in the table, so the row must not be negative.
    const int row = index.rowOfCode(code);
    QVERIFY(row >= 0);
    QCOMPARE(codesOf(index, index.chain(row)), chain);
    QCOMPARE(codesOf(index, index.children(row)), children);
}

void TestPickRules::shouldShowWhatItCanOfOddCodes()
{
    // No sections, codes of no known shape, a code twice and an empty one.
    CodeIndex index;
    // Codes of no known level shape, with no section letter rows.
    index.append(QStringLiteral("B7"), QStringLiteral("Первая запись"));
    index.append(QStringLiteral("B7-1"), QStringLiteral("Вторая запись"));
    index.append(QStringLiteral("B7"), QStringLiteral("Повтор кода"));
    index.append(QString(), QStringLiteral("Запись без кода"));

    // With "B7" appearing twice, rowOfCode returns the first row, 0.
    QCOMPARE(index.rowOfCode(QStringLiteral("B7")), 0);
    // "B7-1" is chained under "B7" because its code begins with it, even though neither has a
    // known shape.
    QCOMPARE(codesOf(index, index.chain(1)), QStringLiteral("B7 B7-1"));
    QCOMPARE(codesOf(index, index.children(0)), QStringLiteral("B7-1"));
    // An empty code has no parent, so its chain holds only the row itself.
    QCOMPARE(index.chain(3), std::vector<int> { 3 });
    // Rows 0, 1 and 3 contain "запись"; the row without a code is counted too, and "Повтор кода"
    // is not.
    QCOMPARE(index.search(QStringLiteral("запись"), 10).total, 3);
    QCOMPARE(pickrules::levelName(index.code(1)), QString());
}

void TestPickRules::shouldRefuseMalformedDictionaryLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // A comment line and a blank line are skipped, and codes may be separated by blanks.
    QTest::newRow("well formed") << QByteArray("# comment\n\nкафе\t56.10 56.30\n") << QString();
    QTest::newRow("no tab") << QByteArray("кафе 56.10\n")
                            << QStringLiteral("строка 1: нужны два поля через табуляцию: фраза и коды");
    // Line numbers count from 1 and include comment lines, so the empty code list on the second
    // line is reported as "строка 2".
    QTest::newRow("no codes") << QByteArray("# c\nкафе\t \n") << QStringLiteral("строка 2: нет кодов");
    QTest::newRow("no phrase") << QByteArray("\t56.10\n") << QStringLiteral("строка 1: пустая фраза");
}

void TestPickRules::shouldRefuseMalformedDictionaryLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const everyday::Dictionary dictionary = everyday::parse(text);
    QCOMPARE(dictionary.error, error);
    // In each row here, an error comes with an empty entry list, and a well-formed text comes with
    // entries.
    QCOMPARE(dictionary.entries.empty(), !error.isEmpty());
}

void TestPickRules::shouldTellNoiseWordsAndCodesAmongThem_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("code");

    // When every other word is a noise word, codeAmongNoise returns the code's digits as typedCode
    // would.
    QTest::newRow("оквэд and a dotted code") << QStringLiteral("оквэд 56.10") << QStringLiteral("5610");
    QTest::newRow("код and digits") << QStringLiteral("код 4711") << QStringLiteral("4711");
    QTest::newRow("several noise words") << QStringLiteral("Код ОКВЭД для ИП 62.01") << QStringLiteral("6201");
    // A meaningful word next to the code means the query is not just a code, so the result is
    // empty.
    QTest::newRow("a word that says something") << QStringLiteral("кафе 56.10") << QStringLiteral("-");
    // Noise words without a code give nothing.
    QTest::newRow("noise words alone") << QStringLiteral("код оквэд") << QStringLiteral("-");
}

void TestPickRules::shouldTellNoiseWordsAndCodesAmongThem()
{
    QFETCH(QString, query);
    QFETCH(QString, code);
    QCOMPARE(pickrules::codeAmongNoise(query).value_or(QStringLiteral("-")), code);
    for (const char *noise :
         { "оквэд", "okved", "код", "вид", "деятельности", "ип", "ооо", "ао", "для", "занимаюсь", "свою" })
        QVERIFY2(pickrules::isNoiseWord(QString::fromUtf8(noise)), noise);
    // "видео" and "кодирование" begin with the noise words "вид" and "код" but are not noise
    // themselves, so the check compares whole words.
    for (const char *meaningful : { "кафе", "ремонт", "такси", "видео", "кодирование" })
        QVERIFY2(!pickrules::isNoiseWord(QString::fromUtf8(meaningful)), meaningful);
}

void TestPickRules::shouldJoinAVerbAndItsNounOnlyFromSixLetters_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("meet");

    QTest::newRow("equal stems") << QStringLiteral("лодк") << QStringLiteral("лодк") << true;
    QTest::newRow("a verb and its noun") << QStringLiteral("ремонтиру") << QStringLiteral("ремонт") << true;
    QTest::newRow("the other way round") << QStringLiteral("фотограф") << QStringLiteral("фотографиру") << true;
    // When one stem begins the other and they share six letters, they meet.
    QTest::newRow("six letters shared") << QStringLiteral("продаж") << QStringLiteral("продажн") << true;
    // "ремонтирова" is five letters longer than "ремонт" and meets it; "маркетплесах" below is six
    // longer than "маркет" and does not.
    QTest::newRow("five letters longer") << QStringLiteral("ремонт") << QStringLiteral("ремонтирова") << true;
    QTest::newRow("a compound it begins") << QStringLiteral("маркет") << QStringLiteral("маркетплесах") << false;
    // Only five letters shared is too few, even though one stem begins the other.
    QTest::newRow("five letters shared are too few") << QStringLiteral("печат") << QStringLiteral("печатн") << false;
    QTest::newRow("short equal stems") << QStringLiteral("газ") << QStringLiteral("газ") << true;
    // A stem shorter than six letters meets only an equal stem.
    QTest::newRow("a short start of another") << QStringLiteral("газ") << QStringLiteral("газов") << false;
    QTest::newRow("neither begins the other") << QStringLiteral("обуча") << QStringLiteral("обучен") << false;
    QTest::newRow("different from the sixth letter") << QStringLiteral("строит") << QStringLiteral("строй") << false;
    // A vowel that comes and goes before к, as in лодк/лодок, still lets two stems meet.
    QTest::newRow("a vowel that comes and goes") << QStringLiteral("лодк") << QStringLiteral("лодок") << true;
    QTest::newRow("and with е") << QStringLiteral("кошк") << QStringLiteral("кошек") << true;
    // Only о and е are accepted as that vowel; "а" breaks the match.
    QTest::newRow("another vowel") << QStringLiteral("лодк") << QStringLiteral("лодак") << false;
    QTest::newRow("too short for it") << QStringLiteral("ск") << QStringLiteral("сок") << false;
    // The inserted vowel is accepted only before к or ц, so ремн/ремон do not meet.
    QTest::newRow("only before к and ц") << QStringLiteral("ремн") << QStringLiteral("ремон") << false;
}

void TestPickRules::shouldJoinAVerbAndItsNounOnlyFromSixLetters()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, meet);
    const auto view = [](const QString &text) {
        // A u16string_view over the QString's own UTF-16 storage; a and b outlive both calls that
        // use it.
        return std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    };
    QCOMPARE(pickrules::stemsMeet(view(a), view(b)), meet);
    // Both argument orders are checked, so stemsMeet must be symmetric.
    QCOMPARE(pickrules::stemsMeet(view(b), view(a)), meet);
}

void TestPickRules::shouldSwitchTheKeyboardLayoutKeyByKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("meant");

    QTest::newRow("Latin keys for Russian") << QStringLiteral("rfat") << QStringLiteral("кафе");
    QTest::newRow("capitals") << QStringLiteral("FGNTRF") << QStringLiteral("АПТЕКА");
    // The punctuation keys next to the letters switch as well, so "[" and "," stand for х and б.
    QTest::newRow("the keys beside the letters") << QStringLiteral("[kt,") << QStringLiteral("хлеб");
    QTest::newRow("ж and э") << QStringLiteral("gkz; 'nj") << QStringLiteral("пляж это");
    QTest::newRow("Russian keys for Latin") << QStringLiteral("ыущ") << QStringLiteral("seo");
    // Digits stay as they are while the letters around them switch.
    QTest::newRow("digits stay") << QStringLiteral("3в") << QStringLiteral("3d");
    // A word that mixes both alphabets, or has letters of neither, gives an empty string.
    QTest::newRow("letters of both") << QStringLiteral("it-компания") << QString();
    QTest::newRow("letters of neither") << QStringLiteral("62.01") << QString();
}

void TestPickRules::shouldSwitchTheKeyboardLayoutKeyByKey()
{
    QFETCH(QString, typed);
    QFETCH(QString, meant);
    QCOMPARE(pickrules::switchLayout(typed), meant);
    // Except for the row with a digit 3, switching the expected text back must give exactly what
    // was typed.
    if (!meant.isEmpty() && !typed.contains(QLatin1Char('3')))
        QCOMPARE(pickrules::switchLayout(meant), typed);
}

void TestPickRules::shouldHearLoanWordsInRussianLetters_data()
{
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("heard");

    QTest::newRow("sh") << QStringLiteral("barbershop") << QStringLiteral("барбершоп");
    QTest::newRow("c before a") << QStringLiteral("catering") << QStringLiteral("катеринг");
    // A "c" before "e" is heard as "с", and the final "e" is written as "е".
    QTest::newRow("c before e") << QStringLiteral("service") << QStringLiteral("сервисе");
    // Doubled letters collapse, and "oo" becomes "у".
    QTest::newRow("doubled letters, oo") << QStringLiteral("tattoo") << QStringLiteral("тату");
    QTest::newRow("y before a vowel") << QStringLiteral("yoga") << QStringLiteral("йога");
    QTest::newRow("ch, x, j") << QStringLiteral("chexjam") << QStringLiteral("чексджам");
    QTest::newRow("not Latin") << QStringLiteral("кафе") << QString();
    // Any character that is not a Latin letter, here a digit, gives an empty result.
    QTest::newRow("digits") << QStringLiteral("b2b") << QString();
}

void TestPickRules::shouldHearLoanWordsInRussianLetters()
{
    QFETCH(QString, latin);
    QFETCH(QString, heard);
    QCOMPARE(pickrules::transliterate(latin), heard);
}

void TestPickRules::shouldCountTheChangesBetweenWords_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");

    QTest::newRow("the same") << QStringLiteral("ремонт") << QStringLiteral("ремонт") << 0;
    QTest::newRow("a letter left out") << QStringLiteral("ремот") << QStringLiteral("ремонт") << 1;
    QTest::newRow("a letter added") << QStringLiteral("кофеейня") << QStringLiteral("кофейня") << 1;
    QTest::newRow("a letter changed") << QStringLiteral("гастиница") << QStringLiteral("гостиница") << 1;
    QTest::newRow("two neighbours swapped") << QStringLiteral("проивзодство") << QStringLiteral("производство") << 1;
    QTest::newRow("two changes") << QStringLiteral("бугалтерея") << QStringLiteral("бухгалтерия") << 2;
    // The last argument caps the count: when the words differ by more than 2, the result is 3, one
    // past the cap, rather than the full distance.
    QTest::newRow("more than the most asked") << QStringLiteral("кот") << QStringLiteral("собака") << 3;
    // From an empty word the distance is the other word's length.
    QTest::newRow("to nothing") << QString() << QStringLiteral("аб") << 2;
}

void TestPickRules::shouldCountTheChangesBetweenWords()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    const auto view = [](const QString &text) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    };
    QCOMPARE(pickrules::editDistance(view(a), view(b), 2), distance);
    QCOMPARE(pickrules::editDistance(view(b), view(a), 2), distance);
    // A word may hold one change from five letters and two from eight.
    QCOMPARE(pickrules::allowedEdits(4), 0);
    QCOMPARE(pickrules::allowedEdits(5), 1);
    QCOMPARE(pickrules::allowedEdits(7), 1);
    QCOMPARE(pickrules::allowedEdits(8), 2);
    // Letters that sound alike.
    QCOMPARE(pickrules::soundForm(QStringLiteral("детский")), pickrules::soundForm(QStringLiteral("децкий")));
    QCOMPARE(pickrules::soundForm(QStringLiteral("объявление")), pickrules::soundForm(QStringLiteral("обьявлениэ")));
    // A Latin letter among Cyrillic ones is replaced by its Cyrillic look-alike, while a word of
    // Latin letters alone is left unchanged.
    QCOMPARE(pickrules::unmixScripts(QStringLiteral("aзс")), QStringLiteral("азс"));
    QCOMPARE(pickrules::unmixScripts(QStringLiteral("seo")), QStringLiteral("seo"));
}

void TestPickRules::shouldAskTheSystemsSpellingDictionary()
{
    Speller &speller = Speller::system();
    // Every other check here needs the dictionary to load; the message names the package that
    // provides it.
    QVERIFY2(speller.load(), "the Russian dictionary of Hunspell (Debian's hunspell-ru) is not installed");
    QVERIFY(speller.knows(QStringLiteral("гостиница")));
    QVERIFY(!speller.knows(QStringLiteral("гастиница")));
    QCOMPARE(speller.suggestions(QStringLiteral("гастиница")).value(0), QStringLiteral("гостиница"));
    QCOMPARE(speller.suggestions(QStringLiteral("ремот")).value(0), QStringLiteral("ремонт"));
    // Asked again, the answer is the one kept.
    QCOMPARE(speller.suggestions(QStringLiteral("ремот")).value(0), QStringLiteral("ремонт"));

    // A speller given paths that do not exist fails to load, knows no word and suggests nothing,
    // instead of failing in any other way.
    Speller missing(QStringLiteral("/nonexistent/ru_RU.aff"), QStringLiteral("/nonexistent/ru_RU.dic"));
    QVERIFY(!missing.load());
    QVERIFY(!missing.knows(QStringLiteral("гостиница")));
    QVERIFY(missing.suggestions(QStringLiteral("гастиница")).isEmpty());
}

namespace {

// How a result read its query, as one line: "исправлено a → b; раскладка c → d; не учтено e".
QString readingOf(const CodeIndex::Result &result)
{
    // The notes are always listed in a fixed order: corrections, then layout switches, then words
    // left unmatched. This is why the expected reading for "ufcnbybwf" puts its correction before
    // its layout switch.
    QStringList notes;
    const auto changes = [&](const char *what, const QList<CodeIndex::Change> &changes) {
        for (const CodeIndex::Change &change : changes)
            notes.append(QStringLiteral("%1 %2 → %3").arg(QString::fromUtf8(what), change.typed, change.read));
    };
    changes("исправлено", result.reading.corrected);
    changes("раскладка", result.reading.switched);
    // "не учтено" appears only when some word was left unmatched, so a query read without changes
    // gives an empty string.
    if (!result.reading.unmatched.isEmpty())
        notes.append(QStringLiteral("не учтено ") + result.reading.unmatched.join(QLatin1Char(' ')));
    return notes.join(QStringLiteral("; "));
}

} // namespace

void TestPickRules::shouldReadQueriesAsPeopleTypeThem_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("reading");

    // Noise words, and codes among them.
    QTest::newRow("noise words left out")
        << QStringLiteral("оквэд для кофейня") << QStringLiteral("56.30 56.10") << QString();
    // A query of noise words alone is still searched; nothing matches, and both words are reported
    // as unmatched.
    QTest::newRow("noise words alone are searched")
        << QStringLiteral("код оквэд ") << QString() << QStringLiteral("не учтено код оквэд");
    QTest::newRow("a code among noise words") << QStringLiteral("ОКВЭД 56.10") << QStringLiteral("56.10") << QString();
    // A code among meaningful words comes first, followed by the rows that the words find.
    QTest::newRow("a code among words comes first")
        << QStringLiteral("напитки 56.10 ") << QStringLiteral("56.10 56.30") << QString();
    // A number that is no row's code is treated as an ordinary word; it matches nothing and is
    // listed as unmatched.
    QTest::newRow("a number the table has no code of is a word")
        << QStringLiteral("напитки 9999 ") << QStringLiteral("56.30") << QStringLiteral("не учтено 9999");
    // Verbs and the table of words.
    QTest::newRow("a verb meets its noun")
        << QStringLiteral("ремонтирую лодки") << QStringLiteral("10.01") << QString();
    // "шью" is listed in the table of words under "пошив", which is how it finds 14.13.3.
    QTest::newRow("a verb of the table") << QStringLiteral("шью одежду ") << QStringLiteral("14.13.3") << QString();
    // "крашу" is read as "окраска", and together with "волосы" it matches the dictionary phrase
    // "окраска волос".
    QTest::newRow("a verb of the table meets a phrase")
        << QStringLiteral("крашу волосы") << QStringLiteral("96.02") << QString();
    // Misspellings.
    QTest::newRow("Hunspell") << QStringLiteral("гастиница ") << QStringLiteral("55.10")
                              << QStringLiteral("исправлено гастиница → гостиница");
    // Without a trailing blank the word is still being typed, so the correction shows only the
    // start "гостиниц".
    QTest::newRow("the start of a word while typing")
        << QStringLiteral("гастиница") << QStringLiteral("55.10") << QStringLiteral("исправлено гастиница → гостиниц");
    // The corrected word comes from the index's own words, since the row name says Hunspell does
    // not know it.
    QTest::newRow("a word Hunspell does not know") << QStringLiteral("шиномантаж ") << QStringLiteral("45.20.4")
                                                   << QStringLiteral("исправлено шиномантаж → шиномонтаж");
    QTest::newRow("the start of such a word, being typed")
        << QStringLiteral("шиномант") << QStringLiteral("45.20.4") << QStringLiteral("исправлено шиномант → шиномонт");
    // A word of a dictionary phrase can be the target of a correction.
    QTest::newRow("a dictionary word") << QStringLiteral("автосервес ") << QStringLiteral("45.20")
                                       << QStringLiteral("исправлено автосервес → автосервис");
    // The Latin "o" in "пoдача" is replaced without a note, so the reading stays empty.
    QTest::newRow("a Latin letter among Russian ones")
        << QStringLiteral("пoдача ") << QStringLiteral("56.30") << QString();
    // The other keyboard layout.
    QTest::newRow("Russian typed with Latin keys")
        << QStringLiteral("gjlfxf yfgbnrjd") << QStringLiteral("56.30")
        << QStringLiteral("раскладка gjlfxf → подача; раскладка yfgbnrjd → напитков");
    QTest::newRow("the keys beside the letters")
        << QStringLiteral("[kt,f ") << QStringLiteral("10.71") << QStringLiteral("раскладка [kt,f → хлеба");
    QTest::newRow("Latin typed with Russian keys")
        << QStringLiteral("ыущ") << QStringLiteral("73.11") << QStringLiteral("раскладка ыущ → seo");
    // The note shows the folded word, "catering", and it is read as the dictionary word
    // "кейтеринг".
    QTest::newRow("a loan word in Latin letters")
        << QStringLiteral("Catering ") << QStringLiteral("56.10") << QStringLiteral("исправлено catering → кейтеринг");
    // The layout switch gives "гастиница", which is then corrected; the correction's "typed" side
    // is the switched word.
    QTest::newRow("the other layout and a misspelling")
        << QStringLiteral("ufcnbybwf ") << QStringLiteral("55.10")
        << QStringLiteral("исправлено гастиница → гостиница; раскладка ufcnbybwf → гастиница");
    // Compounds.
    QTest::newRow("a known first part") << QStringLiteral("моторемонт ") << QStringLiteral("45.40.5") << QString();
    // The first part is read through "фото-", and the remaining "ателье" is found nowhere, so it
    // is reported as unmatched.
    QTest::newRow("a known first part, the rest found nowhere")
        << QStringLiteral("фотоателье ") << QStringLiteral("74.20") << QStringLiteral("не учтено ателье");
    // Two index words written together without a blank are split and both are used.
    QTest::newRow("two words of the index") << QStringLiteral("ремонтлодок ") << QStringLiteral("10.01") << QString();
    // Words found nowhere never empty the list.
    QTest::newRow("one word found nowhere") << QStringLiteral("подача напитков бегемотам") << QStringLiteral("56.30")
                                            << QStringLiteral("не учтено бегемотам");
    // When no word is found, the list is empty and the word is still reported as unmatched.
    QTest::newRow("no word found") << QStringLiteral("бегемоты ") << QString() << QStringLiteral("не учтено бегемоты");
}

void TestPickRules::shouldReadQueriesAsPeopleTypeThem()
{
    QFETCH(QString, query);
    QFETCH(QString, first);
    QFETCH(QString, reading);

    const CodeIndex index = makeReadingIndex();
    // A limit of 10 is more than the rows of Reading that any expected head needs.
    const CodeIndex::Result result = index.search(query, 10);
    const std::size_t shown = std::size_t(first.isEmpty() ? 0 : first.count(QLatin1Char(' ')) + 1);
    QCOMPARE(codesOf(index, result.rows, shown), first);
    QCOMPARE(readingOf(result), reading);
}

void TestPickRules::shouldTakeWordsAsTypedWhenAsked()
{
    const CodeIndex index = makeReadingIndex();
    CodeIndex::Options options;
    // Words listed in asTyped are taken exactly as typed: neither corrected nor switched to the
    // other layout. Both therefore match nothing, total is 0, and both are reported as unmatched.
    options.asTyped = QStringList { QStringLiteral("гастиница"), QStringLiteral("rfat") };
    const CodeIndex::Result result = index.search(QStringLiteral("гастиница rfat"), 10, options);
    QCOMPARE(result.total, 0);
    QCOMPARE(readingOf(result), QStringLiteral("не учтено гастиница rfat"));
}

void TestPickRules::shouldTellWhyAnEntryWasFound()
{
    const CodeIndex index = makeReadingIndex();
    // Reading[11] is the row with code 45.40.5.
    const QString name = QString::fromUtf8(Reading[11].name); // 45.40.5
    const CodeIndex::Result byName = index.search(QStringLiteral("ремонтирую мотоциклы"), 10);
    QCOMPARE(index.code(byName.rows.front()), QStringLiteral("45.40.5"));
    QStringList matched;
    // matchedWords gives (start, length) pairs into the name, which are turned back into the
    // matched words with mid.
    for (const auto &[start, length] : index.matchedWords(byName, name))
        matched.append(name.mid(start, length));
    // The verb "ремонтирую" marks "ремонт" in the name, and "мотоциклы" marks "мотоциклов", the
    // form the name uses.
    QCOMPARE(matched.join(QLatin1Char(' ')), QStringLiteral("ремонт мотоциклов"));
    // phraseOf is empty for a row found through its name rather than through a dictionary phrase.
    QCOMPARE(CodeIndex::phraseOf(byName, byName.rows.front()), QString());

    const CodeIndex::Result byPhrase = index.search(QStringLiteral("кофейни"), 10);
    // For a row found through the dictionary, phraseOf gives the phrase as the dictionary writes
    // it, "кофейня", even though "кофейни" was typed.
    QCOMPARE(CodeIndex::phraseOf(byPhrase, byPhrase.rows.front()), QStringLiteral("кофейня"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no window system is needed; the
// .moc include that follows is required because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPickRules)
#include "tst_pickrules.moc"
