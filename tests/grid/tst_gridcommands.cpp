/*
 * Tests the grid's command table on its own, hosted by a plain widget. The tests check which
 * shortcut runs which command, and how options and the second update argument decide whether a
 * command runs and whether its action shows. They also check which keys reach commands from a
 * child line editor and how the actions form the context menu. Host records every command the
 * table runs, and press returns those run by one key.
 */
#include "grid/gridcommands.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The three options that gate commands; tests remove one at a time.
const TRxDBGridOptions AllOptions = rdgAllowColumnsForm | rdgAllowDialogFind | rdgAllowQuickFilter;

// A widget with the command table, and a line editor inside it as the quick filter has.
class Host : public QWidget
{
public:
    // editor is declared before commands, so it exists when the table is built; the callback
    // appends each command run to ran.
    Host()
        : editor(new QLineEdit(this))
        , commands(this, [this](TRxDBGridCommand command) { ran << command; })
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(editor);
        // StrongFocus lets the host take focus, so keys sent to it reach the shortcuts.
        setFocusPolicy(Qt::StrongFocus);
    }

    // The commands one key press ran.
    QList<TRxDBGridCommand> press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Cleared first, so the result holds only this press's commands.
        ran.clear();
        QTest::keyClick(target, key, modifiers);
        return ran;
    }

    QLineEdit *editor;
    TGridCommands commands;
    QList<TRxDBGridCommand> ran;
};

} // namespace

class TestGridCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldRunEachKeysCommandOnlyWhileItsOptionIsOn_data();
    void shouldRunEachKeysCommandOnlyWhileItsOptionIsOn();
    void shouldReachOnlyTheQuickFilterCommandsFromItsEditors_data();
    void shouldReachOnlyTheQuickFilterCommandsFromItsEditors();
    void shouldOfferCommandsInTheContextMenuAsTheyAreReachable();

private:
    std::unique_ptr<Host> m_host;
};

void TestGridCommands::init()
{
    m_host = std::make_unique<Host>();
    m_host->show();
    // An active window with the host focused is needed for key presses to trigger shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    m_host->setFocus();
}

void TestGridCommands::cleanup()
{
    m_host.reset();
}

void TestGridCommands::shouldRunEachKeysCommandOnlyWhileItsOptionIsOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("option"); // 0: always offered

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const int ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << int(rxgcShowFindDlg) << int(rdgAllowDialogFind);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << int(rxgcShowColumnsDlg) << int(rdgAllowColumnsForm);
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << ctrl << int(rxgcShowFilterDlg) << 0;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << int(rxgcShowSortDlg) << 0;
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << int(rxgcShowQuickFilter) << int(rdgAllowQuickFilter);
    QTest::newRow("Ctrl+H") << int(Qt::Key_H) << ctrl << int(rxgcHideQuickFilter) << int(rdgAllowQuickFilter);
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << int(rxgcSelectAll) << 0;
    // Unmarking, inverting and fitting widths each have a main-keyboard and a keypad key, and
    // fitting also takes Ctrl+=.
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << int(rxgcDeSelectAll) << 0;
    QTest::newRow("Ctrl+keypad -") << int(Qt::Key_Minus) << ctrlKeypad << int(rxgcDeSelectAll) << 0;
    QTest::newRow("Ctrl+Shift+8") << int(Qt::Key_Asterisk) << ctrlShift << int(rxgcInvertSelection) << 0;
    QTest::newRow("Ctrl+keypad *") << int(Qt::Key_Asterisk) << ctrlKeypad << int(rxgcInvertSelection) << 0;
    QTest::newRow("Ctrl+Shift+=") << int(Qt::Key_Plus) << ctrlShift << int(rxgcOptimizeColumnsWidth) << 0;
    QTest::newRow("Ctrl+keypad +") << int(Qt::Key_Plus) << ctrlKeypad << int(rxgcOptimizeColumnsWidth) << 0;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << int(rxgcOptimizeColumnsWidth) << 0;
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << int(rxgcToggleRowMark) << 0;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << int(rxgcCopy) << 0;
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << int(rxgcCopy) << 0;
}

void TestGridCommands::shouldRunEachKeysCommandOnlyWhileItsOptionIsOn()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    QFETCH(int, option);
    const auto press = [&] { return m_host->press(m_host.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
    QAction *action = m_host->commands.action(TRxDBGridCommand(command));
    QVERIFY(action);

    // With the second argument true there is something to act on, and the key runs its command
    // exactly once.
    m_host->commands.update(AllOptions, true);
    QCOMPARE(press(), QList<TRxDBGridCommand> { TRxDBGridCommand(command) });
    QVERIFY(action->isVisible());

    // With nothing to act on, no key runs anything, though the command stays on offer
    m_host->commands.update(AllOptions, false);
    QCOMPARE(press(), QList<TRxDBGridCommand> {});
    QVERIFY(action->isVisible());

    // Its own option off: neither reachable nor offered; the others' options do not matter
    const TRxDBGridOptions without = AllOptions & ~TRxDBGridOptions(option);
    m_host->commands.update(without, true);
    QCOMPARE(press(), option ? QList<TRxDBGridCommand> {} : QList<TRxDBGridCommand> { TRxDBGridCommand(command) });
    QCOMPARE(action->isVisible(), option == 0);
    QCOMPARE(optionAllows(TRxDBGridCommand(command), without), option == 0);
    // Only its own option set, or none for option 0, still runs the command, so no other option is
    // needed.
    m_host->commands.update(TRxDBGridOptions(option), true);
    QCOMPARE(press(), QList<TRxDBGridCommand> { TRxDBGridCommand(command) });
}

void TestGridCommands::shouldReachOnlyTheQuickFilterCommandsFromItsEditors_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("reached");
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << true;
    QTest::newRow("Ctrl+H") << int(Qt::Key_H) << true;
    // Everything else is the editor's own: selecting and copying its text
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << false;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << false;
}

void TestGridCommands::shouldReachOnlyTheQuickFilterCommandsFromItsEditors()
{
    QFETCH(int, key);
    QFETCH(bool, reached);
    m_host->commands.update(AllOptions, true);
    m_host->editor->setFocus();
    // Only Ctrl+Q and Ctrl+H run a command while the editor has focus; the others stay with the
    // editor.
    QCOMPARE(m_host->press(m_host->editor, Qt::Key(key), Qt::ControlModifier).size(), reached ? 1 : 0);
}

void TestGridCommands::shouldOfferCommandsInTheContextMenuAsTheyAreReachable()
{
    // Lists the host's actions in order, with | for a separator; hidden actions are skipped and
    // disabled ones marked (off).
    auto offered = [this] {
        QStringList entries;
        for (const QAction *action : m_host->actions()) {
            if (action->isSeparator())
                entries << QStringLiteral("|");
            else if (action->isVisible())
                entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return entries.join(QStringLiteral(", "));
    };
    m_host->commands.update(AllOptions, true);
    QCOMPARE(offered(),
             QStringLiteral("Найти…, Столбцы…, Фильтр…, Сортировка…, Показать быстрый фильтр, "
                            "Скрыть быстрый фильтр, |, Отметить все строки, Снять все отметки, "
                            "Обратить отметки, Подогнать ширину столбцов, |, Отметить строку, Копировать"));
    // With only the column option on and nothing to act on, the find and quick-filter entries
    // disappear while Столбцы… stays. Every shown entry is disabled.
    m_host->commands.update(rdgAllowColumnsForm, false);
    QCOMPARE(offered(),
             QStringLiteral("Столбцы… (off), Фильтр… (off), Сортировка… (off), |, "
                            "Отметить все строки (off), Снять все отметки (off), Обратить отметки (off), "
                            "Подогнать ширину столбцов (off), |, Отметить строку (off), Копировать (off)"));
    // The host's own actions make up its context menu.
    QCOMPARE(m_host->contextMenuPolicy(), Qt::ActionsContextMenu);
}

QTEST_MAIN(TestGridCommands)
#include "tst_gridcommands.moc"
