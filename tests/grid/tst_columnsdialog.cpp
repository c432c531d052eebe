/*
 * Tests TRxColumnsDialog, which lists grid columns with a tick for each shown one and lets them be
 * reordered. doColumnStep replays steps written as short strings as mouse clicks, key presses and
 * button clicks. describe then turns the dialog's choices into text, which is compared with the
 * expected order and ticks. Further tests cover keeping one column shown, accepting or cancelling
 * a modal run, and the Tab order, with widgets looked up by the names and texts they show.
 */
#include "common/dialogdriver.h"
#include "grid/trxcolumnsdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace dialogdriver;

namespace {

// Each choice as index, title, and + for shown or − for hidden, in the dialog's current order;
// ThreeColumns untouched gives 0:Код+ 1:Наименование+ 2:Раздел-.
QString describe(const QList<TColumnChoice> &columns)
{
    QStringList words;
    for (const TColumnChoice &choice : columns)
        words << QStringLiteral("%1:%2%3").arg(choice.column).arg(choice.title, choice.visible ? "+" : "-");
    return words.join(QLatin1Char(' '));
}

// Two shown columns and a hidden third, shared by several tests.
const QList<TColumnChoice> ThreeColumns = {
    { 0, QStringLiteral("Код"), true },
    { 1, QStringLiteral("Наименование"), true },
    { 2, QStringLiteral("Раздел"), false },
};

// Known steps are row N, space, up, down, ctrl+up and ctrl+down; any other text records a test
// failure naming the step.
void doColumnStep(QListWidget *list, QDialog &dialog, const QString &step)
{
    if (step.startsWith(QLatin1String("row "))) {
        // The number after "row " picks the item, and clicking its centre makes it current.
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

} // namespace

class TestColumnsDialog : public QObject
{
    Q_OBJECT

private slots:
    void shouldChooseAndOrderColumnsThroughTheList_data();
    void shouldChooseAndOrderColumnsThroughTheList();
    void shouldKeepOneColumnVisible();
    void shouldAcceptOrCancelColumnsFromModalRun_data();
    void shouldAcceptOrCancelColumnsFromModalRun();
    void shouldTabInReadingOrder();
};

void TestColumnsDialog::shouldChooseAndOrderColumnsThroughTheList_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing done") << QStringList {} << "0:Код+ 1:Наименование+ 2:Раздел-";
    // Space acts on the first row, which is current when the dialog opens.
    QTest::newRow("hide the current column with Space")
        << QStringList { "space" } << "0:Код- 1:Наименование+ 2:Раздел-";
    QTest::newRow("show a hidden column") << QStringList { "row 2", "space" } << "0:Код+ 1:Наименование+ 2:Раздел+";
    // Раздел moves from position 2 to 1, then to 0.
    QTest::newRow("move up by button to the top")
        << QStringList { "row 2", "up", "up" } << "2:Раздел- 0:Код+ 1:Наименование+";
    QTest::newRow("move down by Ctrl+Down") << QStringList { "ctrl+down" } << "1:Наименование+ 0:Код+ 2:Раздел-";
    QTest::newRow("Ctrl+Up stops at the top")
        << QStringList { "row 1", "ctrl+up", "ctrl+up" } << "1:Наименование+ 0:Код+ 2:Раздел-";
    // Space hides Код, Ниже moves it to position 1, Ctrl+Down moves it to 2, and the last
    // Ctrl+Down at the bottom changes nothing; Код stays unticked throughout.
    QTest::newRow("a moved column keeps its tick")
        << QStringList { "space", "down", "ctrl+down", "ctrl+down" } << "1:Наименование+ 2:Раздел- 0:Код-";
}

void TestColumnsDialog::shouldChooseAndOrderColumnsThroughTheList()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);

    TRxColumnsDialog dialog(ThreeColumns);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Столбцы"));
    showAndActivate(dialog);
    auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
    QVERIFY(list);
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const QString &step : std::as_const(steps))
        doColumnStep(list, dialog, step);

    QCOMPARE(describe(dialog.choices()), expected);
}

void TestColumnsDialog::shouldKeepOneColumnVisible()
{
    TRxColumnsDialog dialog({ { 0, QStringLiteral("Код"), true },
                              { 1, QStringLiteral("Наименование"), false },
                              { 2, QStringLiteral("Раздел"), false } });
    showAndActivate(dialog);
    auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
    auto *hint = shownWidget<QLabel>(&dialog, QStringLiteral("Подсказка"));
    QVERIFY(list && hint);
    QStringList seen;
    // Records the choices and the hint text after each step, one line per state.
    auto state = [&] { seen << describe(dialog.choices()) + QStringLiteral(" | ") + hint->text(); };

    // Hiding the only shown column is refused, and the hint appears instead.
    doColumnStep(list, dialog, QStringLiteral("space"));
    state();
    // Showing a second column clears the hint.
    doColumnStep(list, dialog, QStringLiteral("row 1"));
    doColumnStep(list, dialog, QStringLiteral("space"));
    state();
    // With Наименование shown, Код may now be hidden, and the hint stays empty.
    doColumnStep(list, dialog, QStringLiteral("row 0"));
    doColumnStep(list, dialog, QStringLiteral("space"));
    state();

    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("0:Код+ 1:Наименование- 2:Раздел- | Хотя бы один столбец должен оставаться видимым\n"
                            "0:Код+ 1:Наименование+ 2:Раздел- | \n"
                            "0:Код- 1:Наименование+ 2:Раздел- | "));
}

void TestColumnsDialog::shouldAcceptOrCancelColumnsFromModalRun_data()
{
    QTest::addColumn<Qt::Key>("closingKey");
    QTest::addColumn<int>("expectedResult");

    QTest::newRow("Enter accepts") << Qt::Key_Return << int(QDialog::Accepted);
    QTest::newRow("Escape cancels") << Qt::Key_Escape << int(QDialog::Rejected);
}

void TestColumnsDialog::shouldAcceptOrCancelColumnsFromModalRun()
{
    QFETCH(Qt::Key, closingKey);
    QFETCH(int, expectedResult);

    TRxColumnsDialog dialog(ThreeColumns);
    // The lambda drives the dialog while its modal run is open; the returned value is that run's
    // result.
    const int result = execDriven(dialog, [&] {
        auto *list = shownWidget<QListWidget>(&dialog, QStringLiteral("Столбцы таблицы"));
        QVERIFY(list);
        doColumnStep(list, dialog, QStringLiteral("space"));
        doColumnStep(list, dialog, QStringLiteral("down"));
        QTest::keyClick(list, closingKey);
    });
    QCOMPARE(result, expectedResult);
    // Both keys leave the same choices behind: choices() reports the edits even after Escape, and
    // only the result tells the two runs apart.
    QCOMPARE(describe(dialog.choices()), QStringLiteral("1:Наименование+ 0:Код- 2:Раздел-"));
}

void TestColumnsDialog::shouldTabInReadingOrder()
{
    TRxColumnsDialog columns(ThreeColumns);
    showAndActivate(columns);
    click(&columns, QStringLiteral("&Ниже"));
    auto *box = columns.findChild<QDialogButtonBox *>();
    // Four Tab stops from the list reach the two move buttons and then OK, whose text is read from
    // the button box rather than written out.
    QCOMPARE(tabWalk(shownWidget<QListWidget>(&columns, QStringLiteral("Столбцы таблицы")), 4),
             QStringLiteral("Столбцы таблицы, &Выше, &Ниже, ") + box->button(QDialogButtonBox::Ok)->text());
}

QTEST_MAIN(TestColumnsDialog)
#include "tst_columnsdialog.moc"
