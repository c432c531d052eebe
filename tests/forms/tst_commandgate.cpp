// While long database work lets events through, no command of the program may run: not from the
// keyboard, not from the menu, not from a screen reader's action. The program started as usual,
// a statement that runs until it is stopped on its connection, and every way in tried meanwhile.

#include "common/fixture.h"
#include "data/dt1.h"
#include "forms/codepickerwindow.h"
#include "forms/mnfrm.h"
#include "forms/abt.h"
#include "forms/programrun.h"
#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/zquery.h"
#include "grid/tdbgridmodel.h"
#include "grid/tfilterheader.h"
#include "grid/trxdbgrid.h"
#include "widgets/tapplication.h"
#include "widgets/terminationsignals.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QCloseEvent>
#include <QDBusVirtualObject>

#include <csignal>

namespace {

// A statement that never gives a row and never ends.
const QString Endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                       "SELECT x FROM c WHERE x < 0");

// A search that runs the statement above on the connection, until it is stopped.
void prepareEndlessSearch(TZReadOnlyQuery &query, TZConnection *connection = Data1->ZConnectionDict)
{
    query.setConnection(connection);
    query.setWorkName(QStringLiteral("Поиск по справочнику…"));
    query.setSQL(Endless);
}

// The menu bar's items as a screen reader sees them: name and whether it may be used.
QAccessibleInterface *menuItem(const QString &name)
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(FormMain->MainMenu1);
    for (int i = 0; bar && i < bar->childCount(); ++i) {
        QAccessibleInterface *item = bar->child(i);
        if (item && item->text(QAccessible::Name) == name)
            return item;
    }
    return nullptr;
}

QString commandsState()
{
    QStringList state;
    for (QAction *action : { FormMain->MenuItem1, FormMain->MenuItem2 })
        state.append(action->iconText() + (action->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off")));
    for (const QString &name :
         { QStringLiteral("Выход"), QStringLiteral("О программе"), QStringLiteral("Подбор кодов") }) {
        QAccessibleInterface *item = menuItem(name);
        state.append(QStringLiteral("a11y ") + name
                     + (item && !item->state().disabled ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
    state.append(QStringLiteral("window ") + (FormMain->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
    state.append(QStringLiteral("search line ")
                 + (FormMain->EditFind->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
    return state.join(QStringLiteral(", "));
}

// The long-work window while it is shown.
QProgressDialog *progressWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Calls `during` once the long-work window is up, then stops the work with its button, or
// leaves the work to stop by itself.
void duringLongWork(const std::function<void()> &during, bool pressStop = true, TZConnection *connection = nullptr)
{
    TZReadOnlyQuery query;
    prepareEndlessSearch(query, connection ? connection : Data1->ZConnectionDict);
    bool done = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QProgressDialog *dialog = progressWindow();
        if (done || !dialog)
            return;
        done = true;
        during();
        if (pressStop)
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
    });
    probe.start(10);
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());
    QVERIFY(done);
}

// Calls `during` once while the engine works and before the long-work window shows, then waits
// for that window and stops the work with its button, unless the work stopped by itself.
void beforeTheWorkIsShown(const std::function<void()> &during)
{
    TZReadOnlyQuery query;
    prepareEndlessSearch(query);
    bool done = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!done) {
            done = true;
            QVERIFY(!progressWindow());
            during();
        } else if (QProgressDialog *dialog = progressWindow()) {
            probe.stop();
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        }
    });
    probe.start(10);
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());
    QVERIFY(done);
}

// What a screen reader's call looks like to the program: an event for the accessibility
// bridge's object, which acts on the windows when it is handled.
class ScreenReaderBridge : public QDBusVirtualObject
{
public:
    explicit ScreenReaderBridge(std::function<void()> onCall)
        : m_onCall(std::move(onCall))
    {
    }
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return false; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::MetaCall)
            return QDBusVirtualObject::event(event);
        m_onCall();
        return true;
    }

private:
    std::function<void()> m_onCall;
};

} // namespace

class TestCommandGate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldTurnEveryCommandOffWhileTheEngineWorks();
    void shouldIgnoreScreenReaderActionsAndKeysWhileTheEngineWorks();
    void shouldStopTheWorkThenCloseWhenTheWindowIsClosed();
    void shouldCloseAnotherWindowOnceTheWorkHasEndedAndStopNothing();
    void shouldRunEngineCallsFromEventsOnceTheWorkHasEnded();
    void shouldApplyAQuickFilterTypedAsWorkRunsOnceItHasEnded();
    void shouldKeepTheWindowAnsweringBeforeTheWorkIsShown();
    void shouldHoldInputBackWithoutGreyingBeforeTheWorkIsShown();
    void shouldTurnCommandsOffForAScreenReaderBeforeTheWorkIsShown();
    void shouldStopTheWorkAtOnceWhenTheWindowIsClosedEarly();
    void shouldCloseAsUsualOnATerminationSignal_data();
    void shouldCloseAsUsualOnATerminationSignal();

private:
    std::unique_ptr<ProgramRun> m_run;
};

void TestCommandGate::init()
{
    m_run = std::make_unique<ProgramRun>();
    m_run->createDatabase({ { 1, QStringLiteral("62.01"), QStringLiteral("Разработка программного обеспечения") } });
    QCOMPARE(m_run->start().size(), 0);
}

void TestCommandGate::cleanup()
{
    m_run.reset();
}

void TestCommandGate::shouldTurnEveryCommandOffWhileTheEngineWorks()
{
    const QString before = commandsState();
    QCOMPARE(before,
             QStringLiteral("Выход on, О программе on, a11y Выход on, a11y О программе on, a11y Подбор кодов on, "
                            "window on, search line on"));
    FormMain->EditFind->setFocus();
    QString during;
    duringLongWork([&] { during = commandsState(); });
    QCOMPARE(during,
             QStringLiteral("Выход off, О программе off, a11y Выход off, a11y О программе off, "
                            "a11y Подбор кодов off, window off, search line off"));
    // On again afterwards, and the focus back where it was
    QCOMPARE(commandsState(), before);
    QCOMPARE(FormMain->focusWidget(), FormMain->EditFind);
}

void TestCommandGate::shouldIgnoreScreenReaderActionsAndKeysWhileTheEngineWorks()
{
    auto *picker = FormMain->findChild<CodePickerWindow *>();
    QVERIFY(picker);
    duringLongWork([&] {
        // "Выход" would close the database under the running statement, "О программе" would wait
        // inside it for the user: both must do nothing now
        for (const QString &name :
             { QStringLiteral("Выход"), QStringLiteral("О программе"), QStringLiteral("Подбор кодов") }) {
            QAccessibleInterface *item = menuItem(name);
            QVERIFY(item && item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_F3);
        QTest::keyClicks(FormMain->EditFind, QStringLiteral("x"));
    });
    QVERIFY(Data1->ZConnectionDict->Connected());
    QVERIFY(Data1->ZTableCODEVDT->Active());
    QVERIFY(!About->isVisible());
    QVERIFY(!picker->isVisible());
    QCOMPARE(FormMain->EditFind->text(), QString());

    // Once the work is over the same action works again
    menuItem(QStringLiteral("Подбор кодов"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(picker->isVisible());
}

void TestCommandGate::shouldStopTheWorkThenCloseWhenTheWindowIsClosed()
{
    // The window manager's close, or the close box, while the engine works
    duringLongWork(
        [&] {
            QCloseEvent close;
            QApplication::sendEvent(FormMain, &close);
            // Not inside the engine's work: the window is still there
            QVERIFY(FormMain->isVisible());
            QVERIFY(Data1->ZConnectionDict->Connected());
        },
        false);
    // The work stopped by itself (no button was pressed), and then the window closed as usual,
    // letting the database go
    QTRY_VERIFY(!FormMain->isVisible());
    QVERIFY(!Data1->ZConnectionDict->Connected());
}

void TestCommandGate::shouldCloseAnotherWindowOnceTheWorkHasEndedAndStopNothing()
{
    // Given a large table still being read, whose size can only be told by reading every row, and
    // "Подбор кодов" open beside the main window
    m_run.reset();
    m_run = std::make_unique<ProgramRun>();
    QVERIFY(QDir(m_run->folder()).mkpath(QStringLiteral("BASE")));
    constexpr int Rows = 400000;
    fixture::execute(
        m_run->databasePath(),
        { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT) WITHOUT ROWID"),
          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO CODEVDT SELECT i, printf('Q%06d', i), "
                         "printf('Вид деятельности номер %d', i) FROM n")
              .arg(Rows) });
    QCOMPARE(m_run->start().size(), 0);
    TZTable *table = Data1->ZTableCODEVDT;
    QVERIFY(table->loading());
    auto *picker = FormMain->findChild<CodePickerWindow *>();
    FormMain->RxDBGridCode->setFocus();
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_F3);
    QTRY_VERIFY(picker->isVisible());

    // When its close box is used while the table's size is counted (Ctrl+End in the grid)
    QCoreApplication::postEvent(picker, new QCloseEvent);
    FormMain->RxDBGridCode->setFocus();
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_End, Qt::ControlModifier);

    // Then the count went to the end and the window closed after it; the table goes on being
    // read to its last row, and Find finds that row
    QTRY_VERIFY(!picker->isVisible());
    QCOMPARE(Data1->ZTableCODEVDTCODE->asString(), QStringLiteral("Q%1").arg(Rows));
    QTRY_VERIFY_WITH_TIMEOUT(table->fetchedAll(), 60000);
    QCOMPARE(table->RecordCount(), Rows);
    QVERIFY(!table->truncated());
    FormMain->RxDBGridCode->setFocus();
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_Home, Qt::ControlModifier);
    FormMain->EditFind->setText(QStringLiteral("Q%1").arg(Rows));
    const QList<fixture::MessageBoxSeen> boxes =
        fixture::answerMessageBoxes([] { FormMain->SpeedButtonFind->click(); });
    QVERIFY(boxes.isEmpty());
    QCOMPARE(Data1->ZTableCODEVDTCODE->asString(), QStringLiteral("Q%1").arg(Rows));
}

void TestCommandGate::shouldRunEngineCallsFromEventsOnceTheWorkHasEnded()
{
    // Given long work on a connection opened beside the program's, as when the file is read again
    const std::unique_ptr<TZConnection> beside = Data1->ZConnectionDict->openBeside();
    EngineActivity &engine = EngineActivity::instance();
    QStringList ran;
    bool ranAtOnce = true;
    duringLongWork(
        [&] {
            // When timers and signals handled inside the events it lets through want the engine
            ranAtOnce = engine.whenIdle(FormMain, "version", [&] {
                ran << QStringLiteral("version %1").arg(Data1->ZConnectionDict->dataVersion() >= 0);
            });
            engine.whenIdle(FormMain, "filter", [&] { ran << QStringLiteral("filter а"); });
            engine.whenIdle(FormMain, "filter", [&] { ran << QStringLiteral("filter аб"); });
            engine.whenIdle(nullptr, QByteArray(), [&] { ran << QStringLiteral("message"); });
            QCOMPARE(ran, QStringList());
        },
        true, beside.get());

    // Then none ran inside the work; once it has ended they run in order, the latest of a kind in
    // the place of the one before
    QVERIFY(!ranAtOnce);
    QTRY_COMPARE(ran,
                 QStringList({ QStringLiteral("version 1"), QStringLiteral("filter аб"), QStringLiteral("message") }));
    QCOMPARE(engine.waiting(), 0);
}

void TestCommandGate::shouldApplyAQuickFilterTypedAsWorkRunsOnceItHasEnded()
{
    // Given the quick filter open on the main grid
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(grid->quickFilterVisible());
    QCOMPARE(grid->gridModel()->rowCount(), 1);

    // When its pause after typing ends inside the events that long work lets through
    QList<fixture::MessageBoxSeen> boxes = fixture::answerMessageBoxes([&] {
        duringLongWork([&] {
            grid->filterHeader()->editor(1)->setText(QStringLiteral("нет такого"));
            QTest::qWait(3 * TFilterHeader::DebounceMs);
            // The window went on answering meanwhile, and the rows are as they were
            QCOMPARE(grid->gridModel()->rowCount(), 1);
        });
    });

    // Then no box came, and the filter is applied once the work has ended
    QVERIFY(boxes.isEmpty());
    QTRY_COMPARE(grid->gridModel()->rowCount(), 0);
}

void TestCommandGate::shouldKeepTheWindowAnsweringBeforeTheWorkIsShown()
{
    // Timers run, and the window paints, from the work's first moments, not only once the
    // long-work window shows after half a second
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (!progressWindow())
            ++ticks;
    });
    timer.start(5);
    beforeTheWorkIsShown([] {});
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestCommandGate::shouldHoldInputBackWithoutGreyingBeforeTheWorkIsShown()
{
    const QString before = commandsState();
    FormMain->EditFind->setFocus();
    QString during;
    beforeTheWorkIsShown([&] {
        // Nothing greys for work that may end at once
        during = commandsState();
        // Keys that still reach a window are not acted on inside the work
        QTest::keyClicks(FormMain->EditFind, QStringLiteral("x"));
        QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_F3);
        QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton);
    });
    QCOMPARE(during, before);
    QCOMPARE(FormMain->EditFind->text(), QString());
    QVERIFY(Data1->ZTableCODEVDT->Active());
    QCOMPARE(commandsState(), before);
}

void TestCommandGate::shouldTurnCommandsOffForAScreenReaderBeforeTheWorkIsShown()
{
    // A screen reader's call may be an action: every command is off before it is answered, and
    // stays off until the work ends
    QString answeredWith;
    ScreenReaderBridge bridge([&] { answeredWith = commandsState(); });
    QString afterwards;
    beforeTheWorkIsShown([&] {
        QCoreApplication::postEvent(&bridge, new QEvent(QEvent::MetaCall));
        QTest::qWait(60);
        afterwards = commandsState();
    });
    const QString off = QStringLiteral("Выход off, О программе off, a11y Выход off, a11y О программе off, "
                                       "a11y Подбор кодов off, window off, search line off");
    QCOMPARE(answeredWith, off);
    QCOMPARE(afterwards, off);
    QCOMPARE(commandsState(),
             QStringLiteral("Выход on, О программе on, a11y Выход on, a11y О программе on, a11y Подбор кодов on, "
                            "window on, search line on"));
}

void TestCommandGate::shouldStopTheWorkAtOnceWhenTheWindowIsClosedEarly()
{
    TZReadOnlyQuery query;
    prepareEndlessSearch(query);
    bool shown = false;
    QTimer::singleShot(20, [] {
        QCloseEvent close;
        QApplication::sendEvent(FormMain, &close);
        QVERIFY(FormMain->isVisible());
    });
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] { shown = shown || progressWindow(); });
    probe.start(10);
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());
    // Stopped before there was anything to show, then closed as usual
    QVERIFY(!shown);
    QTRY_VERIFY(!FormMain->isVisible());
    QVERIFY(!Data1->ZConnectionDict->Connected());
}

void TestCommandGate::shouldCloseAsUsualOnATerminationSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("when");
    QTest::newRow("SIGTERM, nothing running") << SIGTERM << QStringLiteral("idle");
    QTest::newRow("SIGHUP, nothing running") << SIGHUP << QStringLiteral("idle");
    QTest::newRow("SIGINT, nothing running") << SIGINT << QStringLiteral("idle");
    QTest::newRow("SIGTERM, About open") << SIGTERM << QStringLiteral("about");
    QTest::newRow("SIGTERM, a message box open") << SIGTERM << QStringLiteral("message");
    QTest::newRow("SIGTERM, the grid's find dialog open") << SIGTERM << QStringLiteral("grid dialog");
    QTest::newRow("SIGTERM, during long work") << SIGTERM << QStringLiteral("work");
    QTest::newRow("SIGHUP, during long work") << SIGHUP << QStringLiteral("work");
}

void TestCommandGate::shouldCloseAsUsualOnATerminationSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, when);
    const TerminationSignals terminationSignals(FormMain);
    if (when == QLatin1String("idle")) {
        std::raise(signalNumber);
    } else if (when == QLatin1String("about")) {
        QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
        // Returns once the signal has closed the window
        FormMain->MenuItem2->trigger();
        QVERIFY(!About->isVisible());
    } else if (when == QLatin1String("message")) {
        QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
        // Returns once the signal has closed the box; no box opens after it
        TApplication::MessageBox(QStringLiteral("Сообщение"), QStringLiteral("ТАРЛИС"), MB_OK);
        QCOMPARE(TApplication::MessageBox(QStringLiteral("Ещё одно"), QStringLiteral("ТАРЛИС"), MB_OK), int(mrNone));
    } else if (when == QLatin1String("grid dialog")) {
        QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
        FormMain->RxDBGridCode->setFocus();
        QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    } else {
        duringLongWork(
            [&] {
                std::raise(signalNumber);
                QTest::qWait(50);
                // Never inside the engine's work
                QVERIFY(FormMain->isVisible());
                QVERIFY(Data1->ZConnectionDict->Connected());
            },
            false);
    }
    // The program ends as its own "Выход" ends it: the window closes and lets the database go
    QTRY_VERIFY(!FormMain->isVisible());
    QVERIFY(!Data1->ZConnectionDict->Connected());
}

QTEST_MAIN(TestCommandGate)
#include "tst_commandgate.moc"
