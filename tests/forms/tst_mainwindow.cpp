/*
 * Checks the main window apart from searching: how the classifier is listed and laid out, and how
 * the navigator, keys and clicks move the current record. It also checks that typing and title
 * clicks change neither the grid nor the file, and what minimising, the Выход item and the close
 * box do to the connection. Further tests open broken or missing databases and expect one critical
 * box with the window kept, read the table again after another writer changes rows, and compare
 * the database folder's state before and after a run. Each test starts its own local ProgramRun
 * and then reaches the window and the data through FormMain and Data1.
 */
#include "data/dt1.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "common/fixture.h"
#include "widgets/tapplication.h"
#include "grid/tdbgridmodel.h"
#include "widgets/tdbnavigator.h"
#include "grid/trxdbgrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using fixture::Entry;

namespace {

// Ids on purpose not in code order, a null code and a null name among them.
const QList<Entry> Classifier = {
    { 5, QStringLiteral("A"), QStringLiteral("СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО, ОХОТА, РЫБОЛОВСТВО И РЫБОВОДСТВО") },
    { 3, QStringLiteral("01"),
      QStringLiteral(
          "Растениеводство и животноводство, охота и предоставление соответствующих услуг в этих областях") },
    { 9, QStringLiteral("01.1"), QStringLiteral("Выращивание однолетних культур") },
    { 1, QStringLiteral("02"), QStringLiteral("Лесоводство и лесозаготовки") },
    { 7, QVariant(), QStringLiteral("Без кода") },
    { 8, QStringLiteral("03"), QVariant() },
};

// The grid's current row, compared with the table's RecNo to show that both move together.
int currentGridRow()
{
    return FormMain->RxDBGridCode->currentIndex().row();
}

// Row numbers of every selected row, in the order the selection model gives them.
QList<int> selectedGridRows()
{
    QList<int> rows;
    for (const QModelIndex &index : FormMain->RxDBGridCode->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

} // namespace

// Each slot creates its own ProgramRun on the stack, so the run ends when the slot returns.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepMarksOnUnchangedEntriesWhenReadAgain();
    void initTestCase();

    void shouldListEveryEntryWithFirstRowCurrent();
    void shouldLayOutControlsAsDesigned_data();
    void shouldLayOutControlsAsDesigned();
    void shouldMoveWithNavigatorAndKeys();
    void shouldNotChangeEntriesByTypingOrClickingTitles();
    void shouldNotReopenWhenRestoredFromMinimised();

    void shouldReleaseEverythingOnExit();
    void shouldDisconnectOnceOnCloseBox();

    void shouldReportFailedOpenAndKeepWindow_data();
    void shouldReportFailedOpenAndKeepWindow();
    void shouldOpenEmptyTableWithoutError();
    void shouldLeaveBaseUntouchedForWholeRun_data();
    void shouldLeaveBaseUntouchedForWholeRun();
};

void TestMainWindow::initTestCase()
{
    installApplicationErrorHandler();
}

void TestMainWindow::shouldListEveryEntryWithFirstRowCurrent()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    QCOMPARE(run.start().size(), 0);

    QCOMPARE(FormMain->windowTitle(), QStringLiteral("Справочник ТАРЛИС v1.0"));
    // Rows come as the engine keeps them, by id, whatever their codes
    QCOMPARE(ProgramRun::gridText(),
             QStringLiteral(
                 "02|Лесоводство и лесозаготовки\n"
                 "01|Растениеводство и животноводство, охота и предоставление соответствующих услуг в этих областях\n"
                 "A|СЕЛЬСКОЕ, ЛЕСНОЕ ХОЗЯЙСТВО, ОХОТА, РЫБОЛОВСТВО И РЫБОВОДСТВО\n"
                 "|Без кода\n"
                 "03|\n"
                 "01.1|Выращивание однолетних культур"));
    // Ids 1, 3, 5, 7, 8, 9 give codes 02, 01, A, null, 03, 01.1; the null code shows as nothing
    // before the bar and the null name as nothing after it. Opening leaves record 0, code 02,
    // current in both table and grid, and it is the only row selected.
    QCOMPARE(Data1->ZTableCODEVDT->RecNo(), 0);
    QCOMPARE(currentGridRow(), 0);
    QCOMPARE(selectedGridRows(), QList<int> { 0 });
    QCOMPARE(FormMain->findState(), 0);

    const TDBGridModel *model = FormMain->RxDBGridCode->gridModel();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Код"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    QCOMPARE(FormMain->RxDBGridCode->columnWidth(0), 100);
    QCOMPARE(FormMain->RxDBGridCode->columnWidth(1), 620);
    // Only the code column is bold, and its text is centred.
    QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    // A long name wraps onto more lines than a short one takes
    QVERIFY(FormMain->RxDBGridCode->rowHeight(1) > FormMain->RxDBGridCode->rowHeight(0));
}

void TestMainWindow::shouldLayOutControlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    // Fixed pixel rectangles, each relative to its control's parent.
    QTest::newRow("find button") << "SpeedButtonFind" << QRect(16, 25, 80, 35);
    QTest::newRow("search line") << "EditFind" << QRect(117, 30, 120, 25);
    QTest::newRow("grid") << "RxDBGridCode" << QRect(16, 81, 784, 404);
    QTest::newRow("navigator") << "DBNavigator1" << QRect(16, 494, 145, 25);
}

void TestMainWindow::shouldLayOutControlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    ProgramRun run;
    run.createDatabase(Classifier);
    // start's boxes are not checked here; the layout checks only need the window up.
    run.start();

    auto *control = FormMain->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), bounds);
    QCOMPARE(FormMain->centralWidget()->size(), QSize(813, 526));

    // Resizing the window moves nothing
    FormMain->resize(1000, 700);
    QCOMPARE(control->geometry(), bounds);

    QCOMPARE(FormMain->SpeedButtonFind->text(), QStringLiteral("Найти"));
    // The button takes no focus, so clicking it leaves the search line focused.
    QCOMPARE(FormMain->SpeedButtonFind->focusPolicy(), Qt::NoFocus);
    // The two items the menu always had, first; "Подбор кодов" after them
    QCOMPARE(FormMain->MainMenu1->actions().size(), 3);
    QCOMPARE(FormMain->MainMenu1->actions().at(0), FormMain->MenuItem1);
    QCOMPARE(FormMain->MainMenu1->actions().at(1), FormMain->MenuItem2);
    QCOMPARE(FormMain->MenuItem1->iconText(), QStringLiteral("Выход"));
    QCOMPARE(FormMain->MenuItem2->iconText(), QStringLiteral("О программе"));
    // Tab from the search line goes straight to the grid.
    QCOMPARE(FormMain->EditFind->nextInFocusChain(), FormMain->RxDBGridCode);
}

void TestMainWindow::shouldMoveWithNavigatorAndKeys()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    run.start();
    TDBNavigator *navigator = FormMain->DBNavigator1;
    TZTable *table = Data1->ZTableCODEVDT;

    // On record 0 the First button is disabled; Next moves both table and grid to record 1.
    QVERIFY(!navigator->button(nbFirst)->isEnabled());
    QTest::mouseClick(navigator->button(nbNext), Qt::LeftButton);
    QCOMPARE(table->RecNo(), 1);
    QCOMPARE(currentGridRow(), 1);
    // Last goes to record 5, the sixth row, code 01.1, and then Next is disabled.
    QTest::mouseClick(navigator->button(nbLast), Qt::LeftButton);
    QCOMPARE(table->RecNo(), 5);
    QCOMPARE(selectedGridRows(), QList<int> { 5 });
    QVERIFY(!navigator->button(nbNext)->isEnabled());
    QTest::mouseClick(navigator->button(nbPrior), Qt::LeftButton);
    QCOMPARE(table->RecNo(), 4);
    QTest::mouseClick(navigator->button(nbFirst), Qt::LeftButton);
    QCOMPARE(table->RecNo(), 0);
    // Clicking navigator buttons does not move focus onto them.
    QCOMPARE(QApplication::focusWidget() == navigator->button(nbFirst), false);

    // The grid's keys move the same current row
    FormMain->RxDBGridCode->setFocus();
    // Two Down presses from record 0 reach record 2, id 5, whose code is A.
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_Down);
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_Down);
    QCOMPARE(table->RecNo(), 2);
    QCOMPARE(table->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("A"));
    // Ctrl+End and Ctrl+Home reach the last and first records, and on the last one the Last button
    // is disabled.
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(table->RecNo(), 5);
    QVERIFY(!navigator->button(nbLast)->isEnabled());
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(table->RecNo(), 0);

    // A click on a row makes it current
    const QRect rowRect = FormMain->RxDBGridCode->visualRect(FormMain->RxDBGridCode->gridModel()->index(3, 1));
    QTest::mouseClick(FormMain->RxDBGridCode->viewport(), Qt::LeftButton, {}, rowRect.center());
    QCOMPARE(table->RecNo(), 3);
    QCOMPARE(table->FieldByName(QStringLiteral("id"))->value().toInt(), 7);
}

void TestMainWindow::shouldNotChangeEntriesByTypingOrClickingTitles()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    run.start();
    const QString before = ProgramRun::gridText();
    // Snapshot of the run folder taken before any input, to show afterwards that nothing was
    // written.
    const QString fileBefore = fixture::folderState(run.folder());

    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->setFocus();
    // Typing, F2, more text, Return and Delete on the grid open no editor on the current cell, and
    // focus stays on the grid.
    fixture::typeText(grid, QStringLiteral("Новое имя"));
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, QStringLiteral("xyz"));
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY(!grid->indexWidget(grid->currentIndex()));
    QCOMPARE(QApplication::focusWidget(), grid);

    QHeaderView *titles = grid->horizontalHeader();
    // Each of the two titles is clicked twice at its centre; the rows and the file must stay as
    // they were.
    for (int section = 0; section < 2; ++section) {
        const QPoint centre(titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2,
                            titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
    }
    QCOMPARE(ProgramRun::gridText(), before);
    QCOMPARE(fixture::folderState(run.folder()), fileBefore);
}

void TestMainWindow::shouldNotReopenWhenRestoredFromMinimised()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    run.start();
    // Record 3, id 7, is made current, so any reopen that put the cursor back on record 0 would
    // show.
    Data1->ZTableCODEVDT->setRecNo(3);

    FormMain->showMinimized();
    // The short waits let the window system deliver each state change before the next step.
    QTest::qWait(20);
    FormMain->showNormal();
    QTest::qWait(20);
    QCOMPARE(Data1->ZTableCODEVDT->RecNo(), 3);
    QVERIFY(Data1->ZTableCODEVDT->Active());
}

void TestMainWindow::shouldReleaseEverythingOnExit()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    run.start();
    QSignalSpy closed(FormMain, &QObject::destroyed);
    // Counts every change of the connection state, so a second disconnect would show up as a count
    // of 2.
    QSignalSpy disconnected(Data1->ZConnectionDict, &TZConnection::connectedChanged);
    // An extra query is opened so that the exit path has to close it too.
    Data1->ZReadOnlyQueryFind->setSQL(QStringLiteral("SELECT ID FROM CODEVDT"));
    Data1->ZReadOnlyQueryFind->Open();

    // When "Выход" is chosen while the event loop runs, the loop ends with status 0
    QTimer::singleShot(0, FormMain->MenuItem1, &QAction::trigger);
    // The failsafe ends the loop with 99 after five seconds, so an exit that never happens fails
    // the compare instead of hanging the test.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failsafe.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);

    // After exit the query and the table are closed and the connection is down, having gone down
    // exactly once.
    QVERIFY(!Data1->ZReadOnlyQueryFind->Active());
    QVERIFY(!Data1->ZTableCODEVDT->Active());
    QVERIFY(!Data1->ZConnectionDict->Connected());
    QCOMPARE(disconnected.count(), 1);
    // The close handler was not involved: the window was never closed
    QVERIFY(FormMain->isVisible());
}

void TestMainWindow::shouldDisconnectOnceOnCloseBox()
{
    ProgramRun run;
    run.createDatabase(Classifier);
    run.start();
    QSignalSpy connection(Data1->ZConnectionDict, &TZConnection::connectedChanged);

    // Closing the window while the event loop runs ends the loop
    QTimer::singleShot(0, FormMain, &QWidget::close);
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failsafe.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);

    // Exactly one connection change, and it was to false.
    QCOMPARE(connection.count(), 1);
    QCOMPARE(connection.first().first().toBool(), false);
    QVERIFY(!Data1->ZConnectionDict->Connected());
    QVERIFY(!FormMain->isVisible());
}

void TestMainWindow::shouldReportFailedOpenAndKeepWindow_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expectedRussian");
    QTest::addColumn<QString>("reason");         // the engine's words, said in Russian
    QTest::addColumn<QString>("expectedEngine"); // and kept as a detail
    QTest::addColumn<bool>("advisesImport");     // a missing file comes with how to make it

    const QString openFailed = QStringLiteral("Не удалось открыть базу данных «BASE/tarlis.db»");
    const QString readFailed = QStringLiteral("Не удалось прочитать таблицу «CODEVDT» из базы данных «BASE/tarlis.db»");
    // With an empty setup no BASE folder is made; "folder" makes the folder but no file. Both rows
    // expect the import advice.
    QTest::newRow("no BASE folder") << "" << openFailed
                                    << QStringLiteral("файл не удаётся открыть: нет такого файла или папки")
                                    << "unable to open database file" << true;
    QTest::newRow("no file") << "folder" << openFailed
                             << QStringLiteral("файл не удаётся открыть: нет такого файла или папки")
                             << "unable to open database file" << true;
    // This row has no engine text to show; the empty expected string still passes, because
    // QString::contains returns true for an empty string.
    QTest::newRow("a folder nobody may read")
        << "unreadable" << openFailed << QStringLiteral("папку, в которой он лежит, этой учётной записи читать нельзя")
        << QString() << false;
    QTest::newRow("not a database") << "text" << openFailed << QStringLiteral("файл не является базой данных SQLite")
                                    << "file is not a database" << false;
    QTest::newRow("no CODEVDT") << "other table" << readFailed << QStringLiteral("в базе нет таблицы CODEVDT")
                                << "no such table: CODEVDT" << false;
    QTest::newRow("no NAME") << "no name" << readFailed << QStringLiteral("в таблице нет столбца NAME")
                             << "no such column: NAME" << false;
}

void TestMainWindow::shouldReportFailedOpenAndKeepWindow()
{
    QFETCH(QString, setup);
    QFETCH(QString, expectedRussian);
    QFETCH(QString, reason);
    QFETCH(QString, expectedEngine);
    QFETCH(bool, advisesImport);

    ProgramRun run;
    const QString base = run.folder() + QStringLiteral("/BASE");
    // Every non-empty setup needs the BASE folder; only the first row runs without it.
    if (!setup.isEmpty())
        QVERIFY(QDir().mkpath(base));
    if (setup == QLatin1String("text")) {
        QFile text(run.databasePath());
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Plain text is written under the database's file name.
        text.write(QByteArray("Not a database at all.\n").repeated(100));
    } else if (setup == QLatin1String("other table")) {
        fixture::execute(run.databasePath(), { QStringLiteral("CREATE TABLE other (x)") });
    } else if (setup == QLatin1String("no name")) {
        // CODEVDT exists but has no NAME column, so the failure comes when the table is read, not
        // when the file opens.
        fixture::execute(run.databasePath(), { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT)") });
    } else if (setup == QLatin1String("unreadable")) {
        // A valid database is made first, so the folder's permissions are the only obstacle.
        fixture::createClassifier(run.databasePath(), Classifier);
    }
    // The folder state is taken after setup and before start, to show that opening the bad base
    // wrote nothing.
    const QString before = fixture::folderState(run.folder());
    // The original permissions are kept so they can be put back after start.
    const QFileDevice::Permissions readable = QFileInfo(base).permissions();
    std::optional<fixture::WithoutFileAccessOverride> asAnyUser;
    if (setup == QLatin1String("unreadable")) {
        QVERIFY(QFile::setPermissions(base, QFileDevice::Permissions()));
        // Root reads any folder: that right is set aside while the program opens the file
        asAnyUser.emplace();
    }

    const QList<fixture::MessageBoxSeen> boxes = run.start();
    // The override is lifted and the permissions restored right after start, so the folder can be
    // read for the state comparison below.
    asAnyUser.reset();
    if (setup == QLatin1String("unreadable"))
        QVERIFY(QFile::setPermissions(base, readable));

    // Exactly one critical box: the Russian sentence first, then the reason, then the engine's
    // words.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.startsWith(expectedRussian), qPrintable(boxes.first().text));
    QVERIFY2(boxes.first().text.contains(reason), qPrintable(boxes.first().text));
    QVERIFY2(boxes.first().text.contains(expectedEngine), qPrintable(boxes.first().text));
    // The import command line appears only in the rows where the folder or the file is missing.
    QCOMPARE(boxes.first().text.contains(QStringLiteral("\n    tarlis-import okved2.csv BASE/tarlis.db\n")),
             advisesImport);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY(FormMain->isVisible());
    // The window stays up with an empty grid.
    QCOMPARE(FormMain->RxDBGridCode->gridModel()->rowCount(), 0);
    QCOMPARE(fixture::folderState(run.folder()), before);

    // The window stays usable and closes normally
    QVERIFY(FormMain->close());
}

void TestMainWindow::shouldKeepMarksOnUnchangedEntriesWhenReadAgain()
{
    ProgramRun run;
    run.createDatabase({ { 1, QStringLiteral("01"), QStringLiteral("Первый") },
                         { 2, QStringLiteral("02"), QStringLiteral("Второй") },
                         { 3, QStringLiteral("03"), QStringLiteral("Третий") },
                         { 4, QStringLiteral("04"), QStringLiteral("Четвёртый") } });
    QCOMPARE(run.start().size(), 0);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    // Rows 1, 2 and 3 in table order are ids 2, 3 and 4; then record 3, id 4, is made current.
    for (const int row : { 1, 2, 3 })
        grid->setRowMarked(row, true);
    Data1->ZTableCODEVDT->setRecNo(3);

    // Another program renames entry 2, gives entry 3 another code and removes entry 4
    fixture::runWriter(run.databasePath(),
                       QStringLiteral("import sqlite3, sys\n"
                                      "db = sqlite3.connect(sys.argv[1])\n"
                                      "db.execute(\"UPDATE CODEVDT SET NAME = 'Второй, новое имя' WHERE id = 2\")\n"
                                      "db.execute(\"UPDATE CODEVDT SET CODE = '33' WHERE id = 3\")\n"
                                      "db.execute(\"DELETE FROM CODEVDT WHERE id = 4\")\n"
                                      "db.commit()\n"));
    // refreshIfChanged must notice the outside change and read the table again.
    QVERIFY(Data1->refreshIfChanged());

    // The mark stays on the renamed entry only; the current row stays where it was or goes first
    QStringList marked;
    // Traced: id 2 keeps code 02 and only its name changes, so its mark stays. Id 3 now has code
    // 33 and loses its mark. Id 4 is gone, so its mark goes and the current record falls back to
    // record 0, code 01.
    for (int row = 0; row < Data1->ZTableCODEVDT->RecordCount(); ++row) {
        if (grid->isRowMarked(row))
            marked << Data1->ZTableCODEVDT->value(row, Data1->ZTableCODEVDTCODE).toString();
    }
    QCOMPARE(marked, QStringList({ QStringLiteral("02") }));
    QCOMPARE(Data1->ZTableCODEVDTCODE->asString(), QStringLiteral("01"));
}

void TestMainWindow::shouldOpenEmptyTableWithoutError()
{
    ProgramRun run;
    run.createDatabase({});
    // With no rows, opening still shows no box, the table is active and Next is disabled.
    QCOMPARE(run.start().size(), 0);
    QCOMPARE(FormMain->RxDBGridCode->gridModel()->rowCount(), 0);
    QVERIFY(Data1->ZTableCODEVDT->Active());
    QVERIFY(!FormMain->DBNavigator1->button(nbNext)->isEnabled());
}

void TestMainWindow::shouldLeaveBaseUntouchedForWholeRun_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("rollback journal") << "DELETE";
    // In WAL mode SQLite keeps -wal and -shm files beside the database, so any such file left
    // behind or any change to the file shows in the snapshot.
    QTest::newRow("write-ahead log") << "WAL";
}

void TestMainWindow::shouldLeaveBaseUntouchedForWholeRun()
{
    QFETCH(QString, journalMode);
    ProgramRun run;
    run.createDatabase(Classifier);
    // The journal mode is set on the file before the program starts.
    fixture::execute(run.databasePath(), { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode) });
    const QString before = fixture::folderState(run.folder() + QStringLiteral("/BASE"));

    // A short run that moves to the last row, searches with Enter and exits through the Выход
    // item.
    run.start();
    QTest::mouseClick(FormMain->DBNavigator1->button(nbLast), Qt::LeftButton);
    QTest::keyClicks(FormMain->EditFind, QStringLiteral("01"));
    QTest::keyClick(FormMain->EditFind, Qt::Key_Return);
    FormMain->MenuItem1->trigger();

    // The BASE folder must be in the same state as before the run.
    QCOMPARE(fixture::folderState(run.folder() + QStringLiteral("/BASE")), before);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
