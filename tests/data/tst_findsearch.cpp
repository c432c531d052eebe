// What the Find command decides without a window: the case folding of Russian letters, the
// three forms of a search text and the patterns the statement gets.

#include "data/findsearch.h"

#include <QTest>

class TestFindSearch : public QObject
{
    Q_OBJECT

private slots:
    void shouldFoldCaseAndBuildSearchForms_data();
    void shouldFoldCaseAndBuildSearchForms();
    void shouldRaiseSmallLettersForAnyNonZeroMode();
    void shouldTellWhatTheEngineCanSearchFor_data();
    void shouldTellWhatTheEngineCanSearchFor();
};

// Each row gives a search text and the lowercase and capitalised forms that are expected from it.
void TestFindSearch::shouldFoldCaseAndBuildSearchForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lower");
    QTest::addColumn<QByteArray>("capitalised");

    // Latin letters, digits, punctuation and blanks are never changed in any form.
    QTest::newRow("latin, digits, punctuation, blanks")
        << QByteArray("Ab z.1-_%  ;'\"") << QByteArray("Ab z.1-_%  ;'\"") << QByteArray("Ab z.1-_%  ;'\"");
    // The capitalised form raises only the first letter and lowers the rest, Ё and ё included.
    QTest::newRow("capital word with Ё") << QByteArray("ЁЛКИ-ПАЛКИ ЪЯЩЕРЫ") << QByteArray("ёлки-палки ъящеры")
                                         << QByteArray("Ёлки-палки ъящеры");
    QTest::newRow("every letter") << QByteArray("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")
                                  << QByteArray("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")
                                  << QByteArray("Абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    QTest::newRow("mixed case") << QByteArray("вЫРАЩИВАНИЕ") << QByteArray("выращивание") << QByteArray("Выращивание");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("single letter") << QByteArray("ж") << QByteArray("ж") << QByteArray("Ж");
    QTest::newRow("one byte") << QByteArray("q") << QByteArray("q") << QByteArray("q");
    // A byte that is not part of a whole letter stays as it is, and the letters next to it are
    // still folded.
    QTest::newRow("lone byte at the start") << QByteArray("\x96ЖУК") << QByteArray("\x96жук") << QByteArray("\x96Жук");
    QTest::newRow("lone byte at the end") << QByteArray("ЖУК\xD0") << QByteArray("жук\xD0") << QByteArray("Жук\xD0");
    QTest::newRow("lone lead byte of Ё at the end")
        << QByteArray("Ё\xD0") << QByteArray("ё\xD0") << QByteArray("Ё\xD0");
    // The capitalised form takes the first two bytes: a Russian letter cut there stays as typed
    QTest::newRow("latin letter then Russian") << QByteArray("kОВЁР") << QByteArray("kовёр") << QByteArray("kОвёр");
    // "1" and the first byte of "а" fill the two bytes, so "а" is not raised.
    QTest::newRow("digit then Russian") << QByteArray("1абв") << QByteArray("1абв") << QByteArray("1абв");
    // "10" fills both bytes, so Я is lowered along with the rest.
    QTest::newRow("two ASCII then Russian") << QByteArray("10ЯМА") << QByteArray("10яма") << QByteArray("10яма");
    // Cyrillic letters outside the Russian alphabet are left as typed in every form.
    QTest::newRow("non-Russian Cyrillic unchanged") << QByteArray("ЄІЇҐ") << QByteArray("ЄІЇҐ") << QByteArray("ЄІЇҐ");
}

void TestFindSearch::shouldFoldCaseAndBuildSearchForms()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lower);
    QFETCH(QByteArray, capitalised);

    const SearchForms forms = makeSearchForms(text);
    QCOMPARE(forms.lower, lower);
    QCOMPARE(forms.capitalised, capitalised);
    QCOMPARE(forms.asTyped, text);
    // Mode 0 of LUCase gives the same result as the lowercase search form.
    QCOMPARE(LUCase(text, 0), lower);

    const FindPatterns patterns = makeFindPatterns(forms);
    // Name patterns have a wildcard on both sides and match anywhere in the name. The code pattern
    // has one only at the end and matches codes that start with the text as typed.
    QCOMPARE(patterns.nameLower, '%' + lower + '%');
    QCOMPARE(patterns.nameCapitalised, '%' + capitalised + '%');
    QCOMPARE(patterns.codeStart, text + '%');
}

void TestFindSearch::shouldRaiseSmallLettersForAnyNonZeroMode()
{
    // The comma, blank, "x1" and the trailing lone byte must come through unchanged in both
    // directions.
    const QByteArray small("абвгдеёжзийклмнопрстуфхцчшщъыьэюя, x1\xD1");
    const QByteArray capitals("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ, x1\xD1");
    // Any non-zero mode, negative or the largest qint16 included, raises small letters.
    for (const qint16 mode : { qint16(1), qint16(2), qint16(-1), qint16(32767) })
        QCOMPARE(LUCase(small, mode), capitals);
    QCOMPARE(LUCase(capitals, 0), small);
    // Already in the asked case: nothing changes
    QCOMPARE(LUCase(capitals, 1), capitals);
    QCOMPARE(LUCase(small, 0), small);
}

void TestFindSearch::shouldTellWhatTheEngineCanSearchFor_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("searchable");
    QTest::newRow("a code") << QByteArray("01.1") << true;
    // The length is given so that the NUL stays in the array. A NUL anywhere makes the text
    // unsearchable, even when it is the only byte.
    QTest::newRow("a NUL inside") << QByteArray("01\0zzz", 6) << false;
    QTest::newRow("a NUL alone") << QByteArray("\0", 1) << false;
}

void TestFindSearch::shouldTellWhatTheEngineCanSearchFor()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, searchable);
    QCOMPARE(isSearchable(text), searchable);
}

QTEST_GUILESS_MAIN(TestFindSearch)
#include "tst_findsearch.moc"
