/*
 * Drives a find dialog over an in-memory classifier table the way a user would, finding its
 * widgets by their labels. It then checks which row each search lands on, what the status line
 * says and that the table's data is untouched. FindFixture builds the table from Classifier and
 * gives the dialog the table with its code and name fields. fillFindDialog sets the whole request
 * and press performs one search step. Each test places the current record before the dialog opens,
 * since searching starts from it.
 */
#include "common/classifiertable.h"
#include "common/dialogdriver.h"
#include "grid/trxfinddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace dialogdriver;
using fixture::Entry;

namespace {

// Names in every case a user may meet, ё and Ё among them, and a code repeated in a name.
const QList<Entry> Classifier = {
    { 1, QStringLiteral("01"), QStringLiteral("Растениеводство и животноводство, охота") },
    { 2, QStringLiteral("01.1"), QStringLiteral("Выращивание однолетних культур") },
    { 3, QStringLiteral("01.11"), QStringLiteral("Выращивание зерновых культур") },
    { 4, QStringLiteral("01.7"), QStringLiteral("ВЫРАЩИВАНИЕ ГРИБОВ") },
    { 5, QStringLiteral("02"), QStringLiteral("Лесоводство и лесозаготовки") },
    { 6, QStringLiteral("03.12"), QStringLiteral("Рыболовство: ёжик и ёрш") },
    { 7, QStringLiteral("03.21"), QStringLiteral("ЁРШИ И ЁЖИКИ МОРСКИЕ") },
    { 8, QStringLiteral("10.11"), QStringLiteral("Переработка мяса (см. 01.1)") },
    { 9, QStringLiteral("62.01"), QStringLiteral("Разработка компьютерного программного обеспечения") },
    { 10, QStringLiteral("01.13"), QStringLiteral("Выращивание овощей") },
    { 11, QStringLiteral("99"), QString() },
};

// Column titles passed to each dialog, in the order of the fields; the data rows name them when
// choosing the "Где искать" column.
const QStringList GridTitles = { QStringLiteral("Код"), QStringLiteral("Наименование") };

// Holds the classifier table, a reference to it and its code and name fields, in that order, which
// every dialog here is built from.
class FindFixture : public ClassifierTable
{
public:
    FindFixture()
        : ClassifierTable(Classifier)
        , table(ClassifierTable::table())
        , fields(codeAndName())
    {
    }

    // Code of the current record, read after each press to see where the search moved the table.
    [[nodiscard]] QString code() const { return table.FieldByName(QStringLiteral("CODE"))->asString(); }

    // Row of the first record whose code equals code, or -1 when none does; rows follow
    // Classifier's order, so "01.11" gives 2.
    [[nodiscard]] int rowOf(const QString &code)
    {
        table.fetchAll();
        for (int row = 0; row < table.RecordCount(); ++row) {
            if (table.value(row, fields.first()).toString() == code)
                return row;
        }
        return -1;
    }

    TZTable &table;
    QList<const TField *> fields;
};

// Sets the request through the widgets and returns false, rather than failing, when a widget or
// combo item is missing, so the caller's QVERIFY reports it. The last line confirms the text and
// the case box really took the values.
bool fillFindDialog(TRxFindDialog &dialog, const QString &text, const QString &column, const QString &where,
                    bool caseSensitive)
{
    auto *edit = shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать"));
    auto *caseBox = qobject_cast<QCheckBox *>(button(&dialog, QStringLiteral("&Учитывать регистр")));
    if (!edit || !caseBox)
        return false;
    replaceText(edit, text);
    if (!chooseItem(shownWidget<QComboBox>(&dialog, QStringLiteral("Где искать")), column)
        || !chooseItem(shownWidget<QComboBox>(&dialog, QStringLiteral("Совпадение")), where))
        return false;
    // Space toggles the box, so it is pressed only when the state differs; pressing it every time
    // would flip a box already set right.
    if (caseBox->isChecked() != caseSensitive)
        QTest::keyClick(caseBox, Qt::Key_Space);
    return edit->text() == text && caseBox->isChecked() == caseSensitive;
}

// "enter" presses Return in the text field, while "next" and "previous" click the buttons; any
// other word fails the test with that word as the message.
void press(TRxFindDialog &dialog, const QString &how)
{
    if (how == QLatin1String("enter"))
        QTest::keyClick(shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать")), Qt::Key_Return);
    else if (how == QLatin1String("next"))
        click(&dialog, QStringLiteral("Найти &далее"));
    else if (how == QLatin1String("previous"))
        click(&dialog, QStringLiteral("Найти &ранее"));
    else
        QFAIL(qPrintable(how));
}

// Renders a request for comparison, for example "«Ёрш» column 1, start, case"; the match mode's
// integer value indexes the where list.
QString describe(const TFindRequest &request)
{
    static const QStringList where = { QStringLiteral("anywhere"), QStringLiteral("whole"), QStringLiteral("start") };
    return QStringLiteral("«%1» column %2, %3, %4")
        .arg(request.text)
        .arg(request.column)
        .arg(where.at(int(request.where)), request.caseSensitive ? QStringLiteral("case") : QStringLiteral("no case"));
}

} // namespace

class TestFindDialog : public QObject
{
    Q_OBJECT

private slots:
    void shouldFindThroughTheControlsAndWrapRound_data();
    void shouldFindThroughTheControlsAndWrapRound();
    void shouldSayNothingFoundAndKeepTheRow();
    void shouldOfferTheLastRequestWhenOpenedAgain();
    void shouldFindFromModalRunAndCloseOnEscape();
    void shouldTabInReadingOrder();
};

// landed holds the code after each press. For the first row, starting from 01, "выращ" in any case
// matches 01.1, 01.11, the all-capitals 01.7 and 01.13 in table order, and the fifth press wraps
// back to 01.1. With case ticked, 01.7 drops out.
void TestFindDialog::shouldFindThroughTheControlsAndWrapRound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("startCode");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("landed"); // the code after each press

    const QString all = QStringLiteral("Во всех столбцах");
    const QString anywhere = QStringLiteral("С любой частью поля");
    const QString whole = QStringLiteral("Всё поле целиком");
    const QString atStart = QStringLiteral("С начала поля");
    const QStringList enter5 = { "enter", "enter", "enter", "enter", "enter" };

    QTest::newRow("any part, any case, forward round the end")
        << "выращ" << all << anywhere << false << "01" << enter5 << "01.1 01.11 01.7 01.13 01.1";
    QTest::newRow("backward round the start")
        << "выращ" << all << anywhere << false << "01.11" << QStringList { "previous", "previous", "previous" }
        << "01.1 01.13 01.7";
    QTest::newRow("mouse and keyboard mixed")
        << "выращ" << all << anywhere << false << "01" << QStringList { "next", "enter", "previous", "next" }
        << "01.1 01.11 01.1 01.11";
    QTest::newRow("Russian capitals find small letters and ё")
        << "ЁЖИК" << all << anywhere << false << "01" << QStringList { "enter", "enter", "enter" }
        << "03.12 03.21 03.12";
    QTest::newRow("small ё finds capital Ё") << "ёрш" << QStringLiteral("Наименование") << anywhere << false << "03.21"
                                             << QStringList { "enter", "enter" } << "03.12 03.21";
    QTest::newRow("case counts when ticked")
        << "Выращивание" << all << anywhere << true << "01" << enter5 << "01.1 01.11 01.13 01.1 01.11";
    QTest::newRow("capital Ё when ticked finds only itself")
        << "ЁЖИК" << all << anywhere << true << "01" << QStringList { "enter", "enter" } << "03.21 03.21";
    // Besides the codes containing 01.1, the name of 10.11 mentions 01.1, so it is found between
    // 01.11 and 01.13.
    QTest::newRow("all columns look into names too")
        << "01.1" << all << anywhere << false << "01" << enter5 << "01.1 01.11 10.11 01.13 01.1";
    QTest::newRow("whole value in the code column") << "01.1" << QStringLiteral("Код") << whole << false << "01.13"
                                                    << QStringList { "enter", "enter" } << "01.1 01.1";
    // Only 62.01's name begins with раз, so next and previous both land on it; entry 11 has no
    // name at all.
    QTest::newRow("start of the name") << "раз" << QStringLiteral("Наименование") << atStart << false << "01"
                                       << QStringList { "enter", "previous" } << "62.01 62.01";
}

void TestFindDialog::shouldFindThroughTheControlsAndWrapRound()
{
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(QString, where);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, startCode);
    QFETCH(QStringList, presses);
    QFETCH(QString, landed);

    FindFixture data;
    const QString before = data.dump();
    data.table.setRecNo(data.rowOf(startCode));
    TRxFindDialog dialog(&data.table, data.fields, GridTitles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fillFindDialog(dialog, text, column, where, caseSensitive));

    QStringList codes;
    for (const QString &how : std::as_const(presses)) {
        press(dialog, how);
        codes << data.code();
    }

    QCOMPARE(codes.join(QLatin1Char(' ')), landed);
    QVERIFY(dialog.isVisible());
    // The status counts from 1 while RecNo counts from 0, out of all 11 entries; for example,
    // 03.21 at RecNo 6 reads строка 7 из 11.
    QCOMPARE(dialog.statusText(),
             QStringLiteral("Найдено: строка %1 из %2").arg(data.table.RecNo() + 1).arg(Classifier.size()));
    // Searching only moves the current record, so the dump must match the one taken before.
    QCOMPARE(data.dump(), before);
}

// Starting on 01.11, an empty or unmatched search reports only in the status line, with no message
// box, and leaves the row where it was.
void TestFindDialog::shouldSayNothingFoundAndKeepTheRow()
{
    FindFixture data;
    const QString before = data.dump();
    data.table.setRecNo(2);
    TRxFindDialog dialog(&data.table, data.fields, GridTitles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edit = shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать"));
    QVERIFY(edit);
    QStringList seen;
    auto state = [&] {
        seen << QStringLiteral("%1 | %2 | next %3")
                    .arg(data.code(), dialog.statusText(), button(&dialog, "Найти &далее")->isEnabled() ? "on" : "off");
    };

    const QList<fixture::MessageBoxSeen> boxes = fixture::answerMessageBoxes([&] {
        replaceText(edit, QString());
        // With empty text, Return finds nothing, leaves the status empty and keeps Найти далее
        // disabled.
        QTest::keyClick(edit, Qt::Key_Return);
        state();
        QVERIFY(fillFindDialog(dialog, QStringLiteral("носорог"), QStringLiteral("Во всех столбцах"),
                               QStringLiteral("С любой частью поля"), false));
        QTest::keyClick(edit, Qt::Key_Return);
        state();
        QTest::keyClick(edit, Qt::Key_Return);
        state();
        fixture::typeText(edit, QStringLiteral("ы"));
        state();
        // МЯСА in any case matches the name of 10.11, the eighth of 11 records; the same word
        // limited to the code column then finds nothing.
        replaceText(edit, QStringLiteral("МЯСА"));
        QTest::keyClick(edit, Qt::Key_Return);
        state();
        QVERIFY(fillFindDialog(dialog, QStringLiteral("мяса"), QStringLiteral("Код"),
                               QStringLiteral("С любой частью поля"), false));
        QTest::keyClick(edit, Qt::Key_Return);
        state();
    });

    QCOMPARE(boxes.size(), 0);
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("01.11 |  | next off\n"
                            "01.11 | Ничего не найдено: «носорог» | next on\n"
                            "01.11 | Ничего не найдено: «носорог» | next on\n"
                            "01.11 |  | next on\n"
                            "10.11 | Найдено: строка 8 из 11 | next on\n"
                            "10.11 | Ничего не найдено: «мяса» | next on"));
    QCOMPARE(data.dump(), before);
}

// A request set in a dialog closed with Escape is offered again, with its text selected, by a
// dialog created later on the same table.
void TestFindDialog::shouldOfferTheLastRequestWhenOpenedAgain()
{
    FindFixture data;
    {
        TRxFindDialog first(&data.table, data.fields, GridTitles);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(fillFindDialog(first, QStringLiteral("Ёрш"), QStringLiteral("Наименование"),
                               QStringLiteral("С начала поля"), true));
        QTest::keyClick(&first, Qt::Key_Escape);
        QVERIFY(!first.isVisible());
    }

    TRxFindDialog again(&data.table, data.fields, GridTitles);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    auto *edit = shownWidget<QLineEdit>(&again, QStringLiteral("Что искать"));
    QCOMPARE(describe(again.request()), QStringLiteral("«Ёрш» column 1, start, case"));
    QCOMPARE(edit->selectedText(), QStringLiteral("Ёрш"));
    QCOMPARE(again.statusText(), QString());

    // The remembered text is selected, so typing replaces it.
    fixture::typeText(edit, QStringLiteral("ЁРШИ"));
    // ЁРШИ at the start of a name, with case counting, matches only 03.21; 03.12 has ёрш mid-name
    // in small letters.
    QVERIFY(again.findNext());
    QCOMPARE(data.code(), QStringLiteral("03.21"));

    // A grid with fewer columns than the remembered request searches all of its columns.
    TRxFindDialog narrow(&data.table, { data.fields.first() }, { GridTitles.first() });
    // The remembered column 1 does not exist in a one-column grid, so the request falls back to
    // column -1, all columns.
    QCOMPARE(describe(narrow.request()), QStringLiteral("«ЁРШИ» column -1, start, case"));
}

void TestFindDialog::shouldFindFromModalRunAndCloseOnEscape()
{
    FindFixture data;
    TRxFindDialog dialog(&data.table, data.fields, GridTitles);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Поиск"));
    QStringList landed;
    // execDriven performs the steps while the dialog runs modally; Escape ends it as Rejected.
    const int result = execDriven(dialog, [&] {
        QVERIFY(fillFindDialog(dialog, QStringLiteral("лес"), QStringLiteral("Во всех столбцах"),
                               QStringLiteral("С любой частью поля"), false));
        auto *edit = shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать"));
        QTest::keyClick(edit, Qt::Key_Return);
        landed << data.code();
        QTest::keyClick(edit, Qt::Key_Return);
        landed << data.code();
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // лес matches only 02's name, so the second press wraps round to the same row.
    QCOMPARE(landed.join(QLatin1Char(' ')), QStringLiteral("02 02"));
    QCOMPARE(data.code(), QStringLiteral("02"));
}

void TestFindDialog::shouldTabInReadingOrder()
{
    FindFixture data;
    TRxFindDialog find(&data.table, data.fields, GridTitles);
    showAndActivate(find);
    auto *text = shownWidget<QLineEdit>(&find, QStringLiteral("Что искать"));
    // Text is typed first, because the find buttons are disabled while it is empty and disabled
    // widgets take no part in the tab chain.
    replaceText(text, QStringLiteral("лес"));
    QCOMPARE(tabWalk(text, 7),
             QStringLiteral("Что искать, Где искать, Совпадение, &Учитывать регистр, Найти &далее, "
                            "Найти &ранее, Закрыть"));
}

QTEST_MAIN(TestFindDialog)
#include "tst_finddialog.moc"
