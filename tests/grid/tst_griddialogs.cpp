/*
 * Tests the grid's find, columns, filter and sort dialogs only through their widgets, the way a
 * keyboard or mouse user would. Helpers find controls by accessible name or button text, pick
 * combo items with Home and Down, and retype line edits. execDriven runs a dialog with exec() and
 * acts from inside its event loop, so modal results can be checked. Each describe overload turns
 * what a dialog returns into one line compared with the expected text. The find tests use
 * FindFixture over the Classifier rows, and also check that searching never changes the data and
 * that the last request is offered again.
 */
#include "common/classifiertable.h"
#include "grid/trxcolumnsdialog.h"
#include "grid/trxfilterdialog.h"
#include "grid/trxfinddialog.h"
#include "grid/trxsortdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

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

// Column titles by index, as the dialogs show them; the describe overloads turn column numbers
// into these titles and use "?" for a number outside the list.
const QStringList GridTitles = { QStringLiteral("Код"), QStringLiteral("Наименование") };
// A third title gives the sort dialog three columns, enough to fill every level and see the add
// button turn off.
const QStringList ThreeTitles = { QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Раздел") };

// Matches the accessible name exactly and keeps only widgets that would be visible when the dialog
// is shown, so hidden controls do not count. The list keeps findChildren order, which the row
// helpers below treat as the order of the rows on screen.
template<typename W>
QList<W *> shownWidgets(QWidget *dialog, const QString &accessibleName)
{
    QList<W *> found;
    for (W *widget : dialog->findChildren<W *>()) {
        if (widget->accessibleName() == accessibleName && widget->isVisibleTo(dialog))
            found << widget;
    }
    return found;
}

// Gives nullptr when no control or more than one control has the name, so an ambiguous name fails
// the test instead of quietly picking one.
template<typename W>
W *shownWidget(QWidget *dialog, const QString &accessibleName)
{
    const QList<W *> found = shownWidgets<W>(dialog, accessibleName);
    return found.size() == 1 ? found.first() : nullptr;
}

// Compares the full text, including the "&" mnemonic marker, and returns the first match in
// findChildren order whether it is shown or not; nullptr if none matches.
QAbstractButton *button(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *candidate : dialog->findChildren<QAbstractButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// If the button is missing, QVERIFY2 records the failure with the text as message and returns only
// from this helper, so the caller goes on.
void click(QWidget *dialog, const QString &text)
{
    QAbstractButton *target = button(dialog, text);
    QVERIFY2(target, qPrintable(text));
    QTest::mouseClick(target, Qt::LeftButton);
}

// Picks an item the way a keyboard user does: Home, then Down until it is there.
[[nodiscard]] bool chooseItem(QComboBox *comboBox, const QString &text)
{
    // A null box counts as a failed choice. At most count() Down presses are made, so a text not
    // in the list ends the loop and gives false. Example: for "равно" among "содержит",
    // "начинается с", "равно", it takes Home and then two Downs.
    if (!comboBox)
        return false;
    QTest::keyClick(comboBox, Qt::Key_Home);
    for (int i = 0; i < comboBox->count() && comboBox->currentText() != text; ++i)
        QTest::keyClick(comboBox, Qt::Key_Down);
    return comboBox->currentText() == text;
}

// Ctrl+A selects everything and Delete clears it before typing, so the edit sees the same key
// events a user would make.
void replaceText(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    fixture::typeText(edit, text);
}

// Every item in list order, current or not, used to show which columns a sort level offers.
QStringList itemTexts(const QComboBox *comboBox)
{
    QStringList texts;
    for (int i = 0; i < comboBox->count(); ++i)
        texts << comboBox->itemText(i);
    return texts;
}

// The window must be active, not just exposed, because key clicks and Tab focus go to the active
// window.
void showAndActivate(QDialog &dialog)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// Opens the dialog with exec() and, from inside its event loop, does what a user would. A dialog
// the interaction leaves open is closed with -1, so a fault shows as a wrong result, not a hang.
int execDriven(QDialog &dialog, const std::function<void()> &interact)
{
    // The zero-delay timer fires once exec() is running its own loop, so the check below sees
    // whether the dialog is really the active modal widget. If it is not, the interaction is
    // skipped and -2 is returned. A dialog still open afterwards is closed with -1, so exec()
    // always returns.
    bool modal = false;
    QTimer::singleShot(0, &dialog, [&] {
        modal = QApplication::activeModalWidget() == &dialog;
        if (modal)
            interact();
        if (dialog.isVisible())
            dialog.done(-1);
    });
    const int result = dialog.exec();
    return modal ? result : -2;
}

// Where Tab takes the focus, from the given widget on: each widget by its accessible name or text.
QString tabWalk(QWidget *start, int steps)
{
    // The start widget gets focus as if reached by Tab. Its name is recorded before the first Tab,
    // so the walk of "steps" names begins with the start widget itself.
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return names.join(QStringLiteral(", ")) + QStringLiteral(", <no focus>");
        const auto *asButton = qobject_cast<QAbstractButton *>(focused);
        // A button with no accessible name is listed by its text, "&" included, which is how the
        // expected strings name buttons.
        names << (focused->accessibleName().isEmpty() && asButton ? asButton->text() : focused->accessibleName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names.join(QStringLiteral(", "));
}

// --- find

class FindFixture : public ClassifierTable
{
public:
    // table refers to the base fixture's table, and fields holds the code field first and the name
    // field second. rowOf and the narrow dialog below both rely on that order.
    FindFixture()
        : ClassifierTable(Classifier)
        , table(ClassifierTable::table())
        , fields(codeAndName())
    {
    }

    // The CODE of the current record, which is how the tests see where a search has moved.
    [[nodiscard]] QString code() const { return table.FieldByName(QStringLiteral("CODE"))->asString(); }

    // Gives the row index of a code, or -1 when no row has it.
    [[nodiscard]] int rowOf(const QString &code)
    {
        // All records are fetched first, so RecordCount covers every row and not only the rows
        // read so far.
        table.fetchAll();
        for (int row = 0; row < table.RecordCount(); ++row) {
            if (table.value(row, fields.first()).toString() == code)
                return row;
        }
        return -1;
    }

    // A reference into the base fixture, so a dialog built on it must not outlive this object.
    TZTable &table;
    QList<const TField *> fields;
};

// Gives false when a control is missing or a combo lacks the wanted item. The case box is toggled
// with Space only when its state differs. The final check confirms that the edit and the box hold
// what was asked.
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
    if (caseBox->isChecked() != caseSensitive)
        QTest::keyClick(caseBox, Qt::Key_Space);
    return edit->text() == text && caseBox->isChecked() == caseSensitive;
}

// "enter" presses Return in the search text, "next" and "previous" click the buttons by their
// texts, and any other word fails the test.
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

// request.where picks from the list by its integer value, so the list must follow the order of
// TFilter-like where values: 0 anywhere, 1 whole, 2 start. Example: text "Ёрш", column 1, start,
// case gives "«Ёрш» column 1, start, case".
QString describe(const TFindRequest &request)
{
    static const QStringList where = { QStringLiteral("anywhere"), QStringLiteral("whole"), QStringLiteral("start") };
    return QStringLiteral("«%1» column %2, %3, %4")
        .arg(request.text)
        .arg(request.column)
        .arg(where.at(int(request.where)), request.caseSensitive ? QStringLiteral("case") : QStringLiteral("no case"));
}

// --- columns

QString describe(const QList<TColumnChoice> &columns)
{
    // Each choice becomes "index:title" and then "+" if visible or "-" if hidden, such as
    // "2:Раздел-", joined by spaces in the dialog's order.
    QStringList words;
    for (const TColumnChoice &choice : columns)
        words << QStringLiteral("%1:%2%3").arg(choice.column).arg(choice.title, choice.visible ? "+" : "-");
    return words.join(QLatin1Char(' '));
}

// Two visible columns and a hidden third, the starting point for the column tests; the first row
// is current when the dialog opens.
const QList<TColumnChoice> ThreeColumns = {
    { 0, QStringLiteral("Код"), true },
    { 1, QStringLiteral("Наименование"), true },
    { 2, QStringLiteral("Раздел"), false },
};

// "row N" clicks the centre of item N to make it current. "up" and "down" click the buttons, and
// the "ctrl" steps press keys in the list. Any other step fails the test.
void doColumnStep(QListWidget *list, QDialog &dialog, const QString &step)
{
    if (step.startsWith(QLatin1String("row "))) {
        QListWidgetItem *item = list->item(step.mid(4).toInt());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    } else if (step == QLatin1String("space")) {
        QTest::keyClick(list, Qt::Key_Space);
    } else if (step == QLatin1String("up")) {
        click(&dialog, QStringLiteral("&Выше"));
    } else if (step == QLatin1String("down")) {
        click(&dialog, QStringLiteral("&Ниже"));
    } else if (step == QLatin1String("ctrl+up")) {
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    } else if (step == QLatin1String("ctrl+down")) {
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    } else {
        QFAIL(qPrintable(step));
    }
}

// --- filter

const QStringList OperatorTexts = { QStringLiteral("содержит"), QStringLiteral("начинается с"), QStringLiteral("равно"),
                                    QStringLiteral("не равно"), QStringLiteral("пусто"), QStringLiteral("не пусто") };

// The operator text is picked by the operator's integer value, so OperatorTexts must follow the
// order of TFilterOperator; Contains gives "содержит". A condition with no value shows none.
// Conditions are joined by " И " when all must match and by " ИЛИ " otherwise, and an empty filter
// reads "нет условий".
QString describe(const TGridFilter &filter, const QStringList &titles)
{
    if (filter.isEmpty())
        return QStringLiteral("нет условий");
    QStringList words;
    for (const TFilterCondition &condition : filter.conditions) {
        QString part = titles.value(condition.column, QStringLiteral("?")) + QLatin1Char(' ')
            + OperatorTexts.at(int(condition.op));
        if (!condition.value.isEmpty())
            part += QStringLiteral(" «%1»").arg(condition.value);
        words << part;
    }
    return words.join(filter.matchAll ? QStringLiteral(" И ") : QStringLiteral(" ИЛИ "));
}

// What the rows of the filter dialog show: column, comparison, and the value when it can be typed.
QString describeConditionRows(QDialog &dialog)
{
    // The i-th column box, comparison box and value edit are taken as one row. A count that
    // differs between them means a row is only partly shown.
    const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
    const auto ops = shownWidgets<QComboBox>(&dialog, QStringLiteral("Сравнение"));
    const auto values = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение"));
    if (columns.size() != ops.size() || columns.size() != values.size())
        return QStringLiteral("rows are incomplete");
    QStringList rows;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // The value is shown in brackets only while the edit is enabled, which the tests expect
        // only for comparisons that take a value.
        rows << columns.at(i)->currentText() + QLatin1Char(' ') + ops.at(i)->currentText()
                + (values.at(i)->isEnabled() ? QStringLiteral(" [%1]").arg(values.at(i)->text()) : QString());
    }
    return rows.join(QStringLiteral("; "));
}

// Fills rows given as "column|comparison|value", adding rows as a user would.
bool fillConditions(QDialog &dialog, const QStringList &rows)
{
    // Row i is added with the add button before it is filled, and exactly i + 1 rows must be shown
    // then. Each string needs all three "|"-separated parts. An empty value is not typed, so the
    // edit keeps what it held.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            click(&dialog, QStringLiteral("&Добавить условие"));
        const QStringList words = rows.at(i).split(QLatin1Char('|'));
        const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
        const auto ops = shownWidgets<QComboBox>(&dialog, QStringLiteral("Сравнение"));
        const auto values = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение"));
        if (columns.size() != i + 1 || !chooseItem(columns.at(i), words.at(0)) || !chooseItem(ops.at(i), words.at(1)))
            return false;
        if (!words.at(2).isEmpty())
            replaceText(values.at(i), words.at(2));
    }
    return true;
}

// --- sort

QString describe(const QList<TSortKey> &keys, const QStringList &titles)
{
    // No keys reads "исходный порядок". Otherwise each key is its title with "↓" for descending or
    // "↑" for ascending, joined by ", ".
    if (keys.isEmpty())
        return QStringLiteral("исходный порядок");
    QStringList words;
    for (const TSortKey &key : keys)
        words << titles.value(key.column, QStringLiteral("?"))
                     + (key.descending ? QStringLiteral(" ↓") : QStringLiteral(" ↑"));
    return words.join(QStringLiteral(", "));
}

// Each level's column with the columns it offers, and whether another level can be added.
QString describeSortRows(QDialog &dialog)
{
    // Each level shows its current column and, in braces, every column its box offers.
    QStringList rows;
    for (const QComboBox *column : shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")))
        rows << column->currentText() + QStringLiteral(" {") + itemTexts(column).join(QLatin1Char(','))
                    + QLatin1Char('}');
    const QAbstractButton *add = button(&dialog, QStringLiteral("&Добавить уровень"));
    // "можно добавить" is appended only while the add-level button exists and is enabled.
    return rows.join(QStringLiteral("; ")) + (add && add->isEnabled() ? QStringLiteral("; можно добавить") : QString());
}

// Works like fillConditions, but row i gives a column and a direction for sort level i.
bool fillLevels(QDialog &dialog, const QStringList &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            click(&dialog, QStringLiteral("&Добавить уровень"));
        const QStringList words = rows.at(i).split(QLatin1Char('|'));
        const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
        const auto directions = shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление"));
        if (columns.size() != i + 1 || !chooseItem(columns.at(i), words.at(0))
            || !chooseItem(directions.at(i), words.at(1)))
            return false;
    }
    return true;
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry a filter and a list of sort keys as
// test data.
Q_DECLARE_METATYPE(TGridFilter)
Q_DECLARE_METATYPE(QList<TSortKey>)

class TestGridDialogs : public QObject
{
    Q_OBJECT

private slots:
    void shouldFindThroughTheControlsAndWrapRound_data();
    void shouldFindThroughTheControlsAndWrapRound();
    void shouldSayNothingFoundAndKeepTheRow();
    void shouldOfferTheLastRequestWhenOpenedAgain();
    void shouldFindFromModalRunAndCloseOnEscape();

    void shouldChooseAndOrderColumnsThroughTheList_data();
    void shouldChooseAndOrderColumnsThroughTheList();
    void shouldKeepOneColumnVisible();
    void shouldAcceptOrCancelColumnsFromModalRun_data();
    void shouldAcceptOrCancelColumnsFromModalRun();

    void shouldBuildFilterFromTheRows_data();
    void shouldBuildFilterFromTheRows();
    void shouldDisableValueForEmptinessComparisons();
    void shouldShowGivenFilterAndGiveItBack_data();
    void shouldShowGivenFilterAndGiveItBack();
    void shouldRemoveConditionRow();
    void shouldTabInReadingOrderAlsoThroughAddedRows();
    void shouldApplyClearOrCancelFilterFromModalRun_data();
    void shouldApplyClearOrCancelFilterFromModalRun();

    void shouldBuildSortKeysThroughTheRows_data();
    void shouldBuildSortKeysThroughTheRows();
    void shouldOfferEachColumnOnce();
    void shouldShowGivenSortKeysAndGiveThemBack_data();
    void shouldShowGivenSortKeysAndGiveThemBack();
    void shouldSortRestoreOrCancelFromModalRun_data();
    void shouldSortRestoreOrCancelFromModalRun();
};

void TestGridDialogs::shouldFindThroughTheControlsAndWrapRound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("startCode");
    QTest::addColumn<QStringList>("presses");
    // landed lists the code of the current row after each press, separated by spaces.
    QTest::addColumn<QString>("landed"); // the code after each press

    const QString all = QStringLiteral("Во всех столбцах");
    const QString anywhere = QStringLiteral("С любой частью поля");
    const QString whole = QStringLiteral("Всё поле целиком");
    const QString atStart = QStringLiteral("С начала поля");
    const QStringList enter5 = { "enter", "enter", "enter", "enter", "enter" };

    // Starting at "01", the names with "выращ" in any case are 01.1, 01.11, 01.7 and 01.13 in
    // table order. The fifth Enter wraps round to 01.1.
    QTest::newRow("any part, any case, forward round the end")
        << "выращ" << all << anywhere << false << "01" << enter5 << "01.1 01.11 01.7 01.13 01.1";
    // Going back from 01.11 reaches 01.1, then wraps round the start to the last match 01.13, then
    // 01.7.
    QTest::newRow("backward round the start")
        << "выращ" << all << anywhere << false << "01.11" << QStringList { "previous", "previous", "previous" }
        << "01.1 01.13 01.7";
    QTest::newRow("mouse and keyboard mixed")
        << "выращ" << all << anywhere << false << "01" << QStringList { "next", "enter", "previous", "next" }
        << "01.1 01.11 01.1 01.11";
    // Ignoring case, "ЁЖИК" matches "ёжик" in 03.12 and "ЁЖИКИ" in 03.21, and the third press
    // wraps back to 03.12.
    QTest::newRow("Russian capitals find small letters and ё")
        << "ЁЖИК" << all << anywhere << false << "01" << QStringList { "enter", "enter", "enter" }
        << "03.12 03.21 03.12";
    QTest::newRow("small ё finds capital Ё")
        << "ёрш" << QStringLiteral("Наименование") << anywhere << false << "03.21" << QStringList { "enter", "enter" }
        << "03.12 03.21";
    // With case counting, "ВЫРАЩИВАНИЕ ГРИБОВ" (01.7) no longer matches, leaving 01.1, 01.11 and
    // 01.13, then the wrap.
    QTest::newRow("case counts when ticked")
        << "Выращивание" << all << anywhere << true << "01" << enter5 << "01.1 01.11 01.13 01.1 01.11";
    // Only 03.21 has capital "ЁЖИК", so each press wraps round to the same row.
    QTest::newRow("capital Ё when ticked finds only itself")
        << "ЁЖИК" << all << anywhere << true << "01" << QStringList { "enter", "enter" } << "03.21 03.21";
    // "01.1" occurs in the codes 01.1, 01.11 and 01.13 and in the name of 10.11 "(см. 01.1)", so
    // table order gives 01.1, 01.11, 10.11, 01.13.
    QTest::newRow("all columns look into names too")
        << "01.1" << all << anywhere << false << "01" << enter5 << "01.1 01.11 10.11 01.13 01.1";
    // Only the code "01.1" equals the text as a whole, so from 01.13 the search wraps to it and
    // then stays on it.
    QTest::newRow("whole value in the code column")
        << "01.1" << QStringLiteral("Код") << whole << false << "01.13" << QStringList { "enter", "enter" }
        << "01.1 01.1";
    // Only "Разработка…" (62.01) starts with "раз"; "Растениеводство" does not. So both directions
    // land on the same row.
    QTest::newRow("start of the name")
        << "раз" << QStringLiteral("Наименование") << atStart << false << "01" << QStringList { "enter", "previous" }
        << "62.01 62.01";
}

void TestGridDialogs::shouldFindThroughTheControlsAndWrapRound()
{
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(QString, where);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, startCode);
    QFETCH(QStringList, presses);
    QFETCH(QString, landed);

    FindFixture data;
    // The table's dump is taken before searching and compared at the end, so any search that edits
    // data fails the test.
    const QString before = data.dump();
    // The search begins from this current row, which is why the first landing depends on
    // startCode.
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
    // The status line counts rows from 1, so it shows RecNo() + 1 out of the 11 Classifier rows.
    QCOMPARE(dialog.statusText(),
             QStringLiteral("Найдено: строка %1 из %2").arg(data.table.RecNo() + 1).arg(Classifier.size()));
    QCOMPARE(data.dump(), before);
}

void TestGridDialogs::shouldSayNothingFoundAndKeepTheRow()
{
    FindFixture data;
    const QString before = data.dump();
    // Row 2 is code 01.11, the row that must stay current while nothing is found.
    data.table.setRecNo(2);
    TRxFindDialog dialog(&data.table, data.fields, GridTitles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edit = shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать"));
    QVERIFY(edit);
    QStringList seen;
    auto state = [&] {
        seen << QStringLiteral("%1 | %2 | next %3").arg(data.code(), dialog.statusText(),
                                                         button(&dialog, "Найти &далее")->isEnabled() ? "on" : "off");
    };

    // answerMessageBoxes collects any message box shown while the steps run. None may appear, so
    // every outcome must go to the status line.
    const QList<fixture::MessageBoxSeen> boxes = fixture::answerMessageBoxes([&] {
        replaceText(edit, QString());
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
        replaceText(edit, QStringLiteral("МЯСА"));
        QTest::keyClick(edit, Qt::Key_Return);
        state();
        QVERIFY(fillFindDialog(dialog, QStringLiteral("мяса"), QStringLiteral("Код"),
                               QStringLiteral("С любой частью поля"), false));
        QTest::keyClick(edit, Qt::Key_Return);
        state();
    });

    QCOMPARE(boxes.size(), 0);
    // Empty text finds nothing and turns "next" off. "носорог" keeps the row and reports it twice.
    // Typing clears the status. "МЯСА" finds 10.11, the 8th of 11 rows. "мяса" in the code column
    // finds nothing and the row stays.
    QCOMPARE(seen.join(QLatin1Char('\n')), QStringLiteral("01.11 |  | next off\n"
                                                         "01.11 | Ничего не найдено: «носорог» | next on\n"
                                                         "01.11 | Ничего не найдено: «носорог» | next on\n"
                                                         "01.11 |  | next on\n"
                                                         "10.11 | Найдено: строка 8 из 11 | next on\n"
                                                         "10.11 | Ничего не найдено: «мяса» | next on"));
    QCOMPARE(data.dump(), before);
}

void TestGridDialogs::shouldOfferTheLastRequestWhenOpenedAgain()
{
    FindFixture data;
    {
        // The block destroys the first dialog before the second is built, so the request must be
        // remembered beyond one dialog object.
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
    // The text, column, match kind and case choice all come back as they were left, and the status
    // line starts empty.
    QCOMPARE(describe(again.request()), QStringLiteral("«Ёрш» column 1, start, case"));
    QCOMPARE(edit->selectedText(), QStringLiteral("Ёрш"));
    QCOMPARE(again.statusText(), QString());

    // The remembered text is selected, so typing replaces it.
    fixture::typeText(edit, QStringLiteral("ЁРШИ"));
    // findNext gives true on a match. "ЁРШИ" at the start of a name, case counting, is found only
    // in 03.21.
    QVERIFY(again.findNext());
    QCOMPARE(data.code(), QStringLiteral("03.21"));

    // A grid with fewer columns than the remembered request searches all of its columns.
    TRxFindDialog narrow(&data.table, { data.fields.first() }, { GridTitles.first() });
    QCOMPARE(describe(narrow.request()), QStringLiteral("«ЁРШИ» column -1, start, case"));
}

void TestGridDialogs::shouldFindFromModalRunAndCloseOnEscape()
{
    FindFixture data;
    TRxFindDialog dialog(&data.table, data.fields, GridTitles);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Поиск"));
    QStringList landed;
    const int result = execDriven(dialog, [&] {
        // "лес" ignoring case appears only in "Лесоводство и лесозаготовки" (02), so the second
        // Return lands on the same row.
        QVERIFY(fillFindDialog(dialog, QStringLiteral("лес"), QStringLiteral("Во всех столбцах"),
                               QStringLiteral("С любой частью поля"), false));
        auto *edit = shownWidget<QLineEdit>(&dialog, QStringLiteral("Что искать"));
        QTest::keyClick(edit, Qt::Key_Return);
        landed << data.code();
        QTest::keyClick(edit, Qt::Key_Return);
        landed << data.code();
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    // Escape in the text rejects the dialog, and the row found stays current after it closes.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(landed.join(QLatin1Char(' ')), QStringLiteral("02 02"));
    QCOMPARE(data.code(), QStringLiteral("02"));
}

void TestGridDialogs::shouldChooseAndOrderColumnsThroughTheList_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    // Each expected string lists every column, in the list's final order, as "index:title" with
    // "+" for ticked and "-" for unticked.
    QTest::newRow("nothing done") << QStringList {} << "0:Код+ 1:Наименование+ 2:Раздел-";
    QTest::newRow("hide the current column with Space")
        << QStringList { "space" } << "0:Код- 1:Наименование+ 2:Раздел-";
    QTest::newRow("show a hidden column") << QStringList { "row 2", "space" } << "0:Код+ 1:Наименование+ 2:Раздел+";
    // Row 2 moves up twice, reaching the top, and keeps its unticked state.
    QTest::newRow("move up by button to the top")
        << QStringList { "row 2", "up", "up" } << "2:Раздел- 0:Код+ 1:Наименование+";
    QTest::newRow("move down by Ctrl+Down") << QStringList { "ctrl+down" } << "1:Наименование+ 0:Код+ 2:Раздел-";
    // Row 1 moves to the top with the first Ctrl+Up, and the second Ctrl+Up at the top changes
    // nothing.
    QTest::newRow("Ctrl+Up stops at the top")
        << QStringList { "row 1", "ctrl+up", "ctrl+up" } << "1:Наименование+ 0:Код+ 2:Раздел-";
    // Space unticks Код, "down" moves it below Наименование, and Ctrl+Down moves it to the end,
    // where the second Ctrl+Down does nothing.
    QTest::newRow("a moved column keeps its tick")
        << QStringList { "space", "down", "ctrl+down", "ctrl+down" } << "1:Наименование+ 2:Раздел- 0:Код-";
}

void TestGridDialogs::shouldChooseAndOrderColumnsThroughTheList()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);

    TRxColumnsDialog dialog(ThreeColumns);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Столбцы"));
    showAndActivate(dialog);
    auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
    QVERIFY(list);
    for (const QString &step : std::as_const(steps))
        doColumnStep(list, dialog, step);

    QCOMPARE(describe(dialog.choices()), expected);
}

void TestGridDialogs::shouldKeepOneColumnVisible()
{
    // Only Код is visible, so unticking it would leave the grid with no column.
    TRxColumnsDialog dialog({ { 0, QStringLiteral("Код"), true },
                              { 1, QStringLiteral("Наименование"), false },
                              { 2, QStringLiteral("Раздел"), false } });
    showAndActivate(dialog);
    auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
    auto *hint = shownWidget<QLabel>(&dialog, QStringLiteral("Подсказка"));
    QVERIFY(list && hint);
    QStringList seen;
    auto state = [&] { seen << describe(dialog.choices()) + QStringLiteral(" | ") + hint->text(); };

    doColumnStep(list, dialog, QStringLiteral("space"));
    state();
    doColumnStep(list, dialog, QStringLiteral("row 1"));
    doColumnStep(list, dialog, QStringLiteral("space"));
    state();
    doColumnStep(list, dialog, QStringLiteral("row 0"));
    doColumnStep(list, dialog, QStringLiteral("space"));
    state();

    // Unticking the last visible column is refused and the hint is shown. Showing Наименование
    // clears the hint, and after that Код may be hidden.
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("0:Код+ 1:Наименование- 2:Раздел- | Хотя бы один столбец должен оставаться видимым\n"
                            "0:Код+ 1:Наименование+ 2:Раздел- | \n"
                            "0:Код- 1:Наименование+ 2:Раздел- | "));
}

void TestGridDialogs::shouldAcceptOrCancelColumnsFromModalRun_data()
{
    QTest::addColumn<Qt::Key>("closingKey");
    QTest::addColumn<int>("expectedResult");

    QTest::newRow("Enter accepts") << Qt::Key_Return << int(QDialog::Accepted);
    QTest::newRow("Escape cancels") << Qt::Key_Escape << int(QDialog::Rejected);
}

void TestGridDialogs::shouldAcceptOrCancelColumnsFromModalRun()
{
    QFETCH(Qt::Key, closingKey);
    QFETCH(int, expectedResult);

    TRxColumnsDialog dialog(ThreeColumns);
    const int result = execDriven(dialog, [&] {
        auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
        QVERIFY(list);
        doColumnStep(list, dialog, QStringLiteral("space"));
        doColumnStep(list, dialog, QStringLiteral("down"));
        QTest::keyClick(list, closingKey);
    });
    QCOMPARE(result, expectedResult);
    // choices() gives the edited list whichever key closed the dialog, so the caller must use the
    // result code to decide whether to apply it.
    QCOMPARE(describe(dialog.choices()), QStringLiteral("1:Наименование+ 0:Код- 2:Раздел-"));
}

void TestGridDialogs::shouldBuildFilterFromTheRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("anyOf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one condition") << QStringList { "Наименование|содержит|выращ" } << false
                                   << "Наименование содержит «выращ»";
    QTest::newRow("all of two conditions")
        << QStringList { "Наименование|содержит|выращ", "Код|начинается с|01" } << false
        << "Наименование содержит «выращ» И Код начинается с «01»";
    QTest::newRow("any of two conditions")
        << QStringList { "Наименование|содержит|выращ", "Код|начинается с|01" } << true
        << "Наименование содержит «выращ» ИЛИ Код начинается с «01»";
    // A comparison that needs a value is dropped when its value is empty, while the other row
    // still counts.
    QTest::newRow("condition without a value is left out")
        << QStringList { "Наименование|равно|", "Код|не равно|02" } << false << "Код не равно «02»";
    // Emptiness comparisons are kept without any value.
    QTest::newRow("emptiness needs no value")
        << QStringList { "Наименование|пусто|", "Код|не пусто|" } << true << "Наименование пусто ИЛИ Код не пусто";
    QTest::newRow("Russian value kept as typed")
        << QStringList { "Наименование|равно|ЁРШИ И ЁЖИКИ" } << false << "Наименование равно «ЁРШИ И ЁЖИКИ»";
    // Dropping the only condition leaves an empty filter.
    QTest::newRow("no value anywhere gives no filter") << QStringList { "Код|содержит|" } << false << "нет условий";
}

void TestGridDialogs::shouldBuildFilterFromTheRows()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, anyOf);
    QFETCH(QString, expected);

    TRxFilterDialog dialog(GridTitles, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Фильтр"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fillConditions(dialog, rows));
    if (anyOf)
        click(&dialog, QStringLiteral("&Любое из условий (ИЛИ)"));
    // Return in the last column box accepts the dialog, so the filter is read after an accepted
    // close.
    QTest::keyClick(shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")).last(), Qt::Key_Return);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(describe(dialog.filter(), GridTitles), expected);
}

void TestGridDialogs::shouldDisableValueForEmptinessComparisons()
{
    TRxFilterDialog dialog(GridTitles, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *op = shownWidget<QComboBox>(&dialog, QStringLiteral("Сравнение"));
    auto *value = shownWidget<QLineEdit>(&dialog, QStringLiteral("Значение"));
    QVERIFY(op && value);
    // The value is typed while the first comparison, "содержит", is chosen, so it can be seen to
    // survive being turned off and on.
    fixture::typeText(value, QStringLiteral("лес"));

    QStringList seen;
    for (const QString &text : OperatorTexts) {
        QVERIFY(chooseItem(op, text));
        seen << text + (value->isEnabled() ? QStringLiteral(": можно ввести") : QStringLiteral(": нельзя"));
    }
    QCOMPARE(seen.join(QStringLiteral(", ")),
             QStringLiteral("содержит: можно ввести, начинается с: можно ввести, равно: можно ввести, "
                            "не равно: можно ввести, пусто: нельзя, не пусто: нельзя"));
    // What was typed comes back when a comparison with a value is chosen again.
    QVERIFY(chooseItem(op, QStringLiteral("равно")));
    // The column box was never changed, so the condition is on Код.
    QCOMPARE(describe(dialog.filter(), GridTitles), QStringLiteral("Код равно «лес»"));
}

void TestGridDialogs::shouldShowGivenFilterAndGiveItBack_data()
{
    QTest::addColumn<TGridFilter>("given");
    QTest::addColumn<QString>("rowsShown");

    // Without a filter the dialog still offers one row, with the first column, "содержит" and an
    // empty value.
    QTest::newRow("no filter: one empty row") << TGridFilter {} << "Код содержит []";
    QTest::newRow("two conditions, any")
        << TGridFilter { { { 1, TFilterOperator::Contains, QStringLiteral("ёжик") },
                           { 0, TFilterOperator::StartsWith, QStringLiteral("03") } },
                         false }
        << "Наименование содержит [ёжик]; Код начинается с [03]";
    QTest::newRow("emptiness and inequality, all")
        << TGridFilter { { { 1, TFilterOperator::IsNotEmpty, QString() },
                           { 0, TFilterOperator::NotEquals, QStringLiteral("99") } },
                         true }
        << "Наименование не пусто; Код не равно [99]";
}

void TestGridDialogs::shouldShowGivenFilterAndGiveItBack()
{
    QFETCH(TGridFilter, given);
    QFETCH(QString, rowsShown);

    TRxFilterDialog dialog(GridTitles, given);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(describeConditionRows(dialog), rowsShown);
    auto *any = qobject_cast<QRadioButton *>(button(&dialog, QStringLiteral("&Любое из условий (ИЛИ)")));
    QVERIFY(any);
    // The OR radio starts checked only for a non-empty filter whose conditions need not all match.
    QCOMPARE(any->isChecked(), !given.isEmpty() && !given.matchAll);

    click(&dialog, QStringLiteral("&Применить"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The readable comparison is made first so a failure shows the difference. The == check below
    // then demands exact equality, such as the same match kind.
    QCOMPARE(describe(dialog.filter(), GridTitles), describe(given, GridTitles));
    QVERIFY(dialog.filter() == given);
}

void TestGridDialogs::shouldRemoveConditionRow()
{
    TRxFilterDialog dialog(GridTitles, { { { 1, TFilterOperator::Contains, QStringLiteral("лес") },
                                           { 0, TFilterOperator::Equals, QStringLiteral("02") } },
                                         false });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList seen;
    auto state = [&] {
        QStringList removable;
        for (const QToolButton *remove : shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить условие")))
            removable << (remove->isEnabled() ? QStringLiteral("×") : QStringLiteral("-"));
        seen << describeConditionRows(dialog) + QStringLiteral(" | ") + removable.join(QLatin1Char(' '));
    };
    state();
    QTest::mouseClick(shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить условие")).first(), Qt::LeftButton);
    state();
    click(&dialog, QStringLiteral("&Добавить условие"));
    state();

    // After removing the first row, the lone row's remove button is off, so at least one row
    // always stays. A new row starts as "Код содержит []" and turns both buttons back on.
    QCOMPARE(seen.join(QLatin1Char('\n')), QStringLiteral("Наименование содержит [лес]; Код равно [02] | × ×\n"
                                                         "Код равно [02] | -\n"
                                                         "Код равно [02]; Код содержит [] | × ×"));
    click(&dialog, QStringLiteral("&Применить"));
    // The new row has no value and is dropped, leaving only the kept condition.
    QCOMPARE(describe(dialog.filter(), GridTitles), QStringLiteral("Код равно «02»"));
}

void TestGridDialogs::shouldTabInReadingOrderAlsoThroughAddedRows()
{
    FindFixture data;
    TRxFindDialog find(&data.table, data.fields, GridTitles);
    showAndActivate(find);
    auto *text = shownWidget<QLineEdit>(&find, QStringLiteral("Что искать"));
    replaceText(text, QStringLiteral("лес"));
    // Seven Tab stops cover the find dialog's controls in reading order and end on the close
    // button.
    QCOMPARE(tabWalk(text, 7), QStringLiteral("Что искать, Где искать, Совпадение, &Учитывать регистр, Найти &далее, "
                                              "Найти &ранее, Закрыть"));

    TRxColumnsDialog columns(ThreeColumns);
    showAndActivate(columns);
    click(&columns, QStringLiteral("&Ниже"));
    auto *box = columns.findChild<QDialogButtonBox *>();
    // The OK button text is read from the button box itself, since the box supplies it.
    QCOMPARE(tabWalk(shownWidget<QListWidget>(&columns, QStringLiteral("Столбцы таблицы")), 4),
             QStringLiteral("Столбцы таблицы, &Выше, &Ниже, ") + box->button(QDialogButtonBox::Ok)->text());

    TRxFilterDialog filter(GridTitles, {});
    showAndActivate(filter);
    click(&filter, QStringLiteral("&Добавить условие"));
    // With two condition rows, Tab passes each row's four controls in order, then the add button
    // and one radio button before the dialog buttons.
    QCOMPARE(tabWalk(shownWidgets<QComboBox>(&filter, QStringLiteral("Столбец")).first(), 13),
             QStringLiteral("Столбец, Сравнение, Значение, Удалить условие, Столбец, Сравнение, Значение, "
                            "Удалить условие, &Добавить условие, &Все условия (И), &Применить, &Очистить, Отмена"));

    TRxSortDialog sort(ThreeTitles, {});
    showAndActivate(sort);
    click(&sort, QStringLiteral("&Добавить уровень"));
    // Ten stops pass both sort levels' three controls, then the add button and the three dialog
    // buttons.
    QCOMPARE(tabWalk(shownWidgets<QComboBox>(&sort, QStringLiteral("Столбец")).first(), 10),
             QStringLiteral("Столбец, Направление, Удалить уровень, Столбец, Направление, Удалить уровень, "
                            "&Добавить уровень, &Сортировать, &Исходный порядок, Отмена"));
}

void TestGridDialogs::shouldApplyClearOrCancelFilterFromModalRun_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QString>("expectedFilter");

    // Enter applies the conditions typed into the dialog in place of the given one.
    QTest::newRow("Enter applies")
        << "enter" << int(QDialog::Accepted) << "Код равно «02» И Наименование содержит «лес»";
    QTest::newRow("Очистить gives no filter") << "&Очистить" << int(QDialog::Accepted) << "нет условий";
    // A rejected dialog's filter is not checked, so its expected text stays empty.
    QTest::newRow("Отмена cancels") << "Отмена" << int(QDialog::Rejected) << "";
    QTest::newRow("Escape cancels") << "escape" << int(QDialog::Rejected) << "";
}

void TestGridDialogs::shouldApplyClearOrCancelFilterFromModalRun()
{
    QFETCH(QString, action);
    QFETCH(int, expectedResult);
    QFETCH(QString, expectedFilter);

    // The given filter already has one row, so fillConditions overwrites it and adds the second.
    TRxFilterDialog dialog(GridTitles, { { { 0, TFilterOperator::Equals, QStringLiteral("02") } }, true });
    const int result = execDriven(dialog, [&] {
        QVERIFY(fillConditions(dialog,
                               { QStringLiteral("Код|равно|02"), QStringLiteral("Наименование|содержит|лес") }));
        QLineEdit *value = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение")).last();
        if (action == QLatin1String("enter"))
            QTest::keyClick(value, Qt::Key_Return);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(value, Qt::Key_Escape);
        else
            click(&dialog, action);
    });
    QCOMPARE(result, expectedResult);
    // The filter is compared only after an accepted close; a cancel gives nothing to read.
    if (result == QDialog::Accepted)
        QCOMPARE(describe(dialog.filter(), GridTitles), expectedFilter);
}

void TestGridDialogs::shouldBuildSortKeysThroughTheRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one level descending") << QStringList { "Наименование|по убыванию" } << "Наименование ↓";
    QTest::newRow("two levels") << QStringList { "Раздел|по возрастанию", "Код|по убыванию" } << "Раздел ↑, Код ↓";
    // All three columns are used, one per level, each with its own direction.
    QTest::newRow("every column")
        << QStringList { "Раздел|по убыванию", "Наименование|по возрастанию", "Код|по убыванию" }
        << "Раздел ↓, Наименование ↑, Код ↓";
}

void TestGridDialogs::shouldBuildSortKeysThroughTheRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);

    TRxSortDialog dialog(ThreeTitles, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Сортировка"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fillLevels(dialog, rows));
    QTest::keyClick(shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление")).last(), Qt::Key_Return);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), expected);
}

void TestGridDialogs::shouldOfferEachColumnOnce()
{
    TRxSortDialog dialog(ThreeTitles, { { 1, false } });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList seen;
    auto state = [&] { seen << describeSortRows(dialog); };

    // The given key {1, false} shows one level on Наименование, ascending.
    state();
    click(&dialog, QStringLiteral("&Добавить уровень"));
    state();
    QVERIFY(chooseItem(shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")).last(), QStringLiteral("Раздел")));
    state();
    click(&dialog, QStringLiteral("&Добавить уровень"));
    state();
    QTest::mouseClick(shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить уровень")).first(), Qt::LeftButton);
    state();

    // Each box offers its own column plus those no other level uses. A new level takes the first
    // free column, Код. With all three used, the add button turns off. Removing the first level
    // frees Наименование for both remaining boxes.
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("Наименование {Код,Наименование,Раздел}; можно добавить\n"
                            "Наименование {Наименование,Раздел}; Код {Код,Раздел}; можно добавить\n"
                            "Наименование {Код,Наименование}; Раздел {Код,Раздел}; можно добавить\n"
                            "Наименование {Наименование}; Раздел {Раздел}; Код {Код}\n"
                            "Раздел {Наименование,Раздел}; Код {Код,Наименование}; можно добавить"));
    // The new level's direction was never changed, so Код comes back ascending.
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), QStringLiteral("Раздел ↑, Код ↑"));
}

void TestGridDialogs::shouldShowGivenSortKeysAndGiveThemBack_data()
{
    QTest::addColumn<QList<TSortKey>>("given");
    QTest::addColumn<QString>("expected");

    // With no keys, the dialog still offers one level: the first column, ascending.
    QTest::newRow("no keys: first column ascending") << QList<TSortKey> {} << "Код ↑";
    QTest::newRow("two keys") << QList<TSortKey> { { 2, true }, { 0, false } } << "Раздел ↓, Код ↑";
    // A column already used by an earlier key is dropped, and so is one beyond the titles, such as
    // 7, keeping only the first key.
    QTest::newRow("a repeated or unknown column is dropped")
        << QList<TSortKey> { { 1, true }, { 1, false }, { 7, false } } << "Наименование ↓";
}

void TestGridDialogs::shouldShowGivenSortKeysAndGiveThemBack()
{
    QFETCH(QList<TSortKey>, given);
    QFETCH(QString, expected);

    TRxSortDialog dialog(ThreeTitles, given);
    // sortKeys() reflects the levels built from the given keys without the dialog ever being
    // shown.
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), expected);
}

void TestGridDialogs::shouldSortRestoreOrCancelFromModalRun_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QString>("expectedKeys");

    QTest::newRow("Enter sorts") << "enter" << int(QDialog::Accepted) << "Наименование ↓, Код ↑";
    QTest::newRow("Сортировать sorts") << "&Сортировать" << int(QDialog::Accepted) << "Наименование ↓, Код ↑";
    QTest::newRow("Исходный порядок gives no keys") << "&Исходный порядок" << int(QDialog::Accepted)
                                                     << "исходный порядок";
    QTest::newRow("Отмена cancels") << "Отмена" << int(QDialog::Rejected) << "";
    QTest::newRow("Escape cancels") << "escape" << int(QDialog::Rejected) << "";
}

void TestGridDialogs::shouldSortRestoreOrCancelFromModalRun()
{
    QFETCH(QString, action);
    QFETCH(int, expectedResult);
    QFETCH(QString, expectedKeys);

    // The given level on Код descending is overwritten by fillLevels, which also adds a second
    // level on Код.
    TRxSortDialog dialog(GridTitles, { { 0, true } });
    const int result = execDriven(dialog, [&] {
        QVERIFY(fillLevels(dialog,
                           { QStringLiteral("Наименование|по убыванию"), QStringLiteral("Код|по возрастанию") }));
        QComboBox *direction = shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление")).last();
        if (action == QLatin1String("enter"))
            QTest::keyClick(direction, Qt::Key_Return);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(direction, Qt::Key_Escape);
        else
            click(&dialog, action);
    });
    QCOMPARE(result, expectedResult);
    // Keys are compared only after an accepted close. "Исходный порядок" accepts with no keys at
    // all.
    if (result == QDialog::Accepted)
        QCOMPARE(describe(dialog.sortKeys(), GridTitles), expectedKeys);
}

QTEST_MAIN(TestGridDialogs)
#include "tst_griddialogs.moc"
