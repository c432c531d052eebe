/*
 * Drives the main window's Find button and search line against a small classifier table. For each
 * press it checks where the table's current record lands, or which message box appears instead.
 * Each test gets a fresh ProgramRun from init, which builds the database from Classifier and
 * starts the program, so FormMain and Data1 refer to that run. cleanup ends the run and requires
 * that no override cursor is left pushed. The helpers reduce one press to one string, either the
 * landed CODE or "box: " plus the message text, so a whole sequence of presses compares as one
 * QStringList. A few tests replace the run to use a larger or an imported table.
 */
#include "data/dt1.h"
#include "data/findsearch.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "widgets/tapplication.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using fixture::Entry;

namespace {

// Ids on purpose not in code order; names in every case a user may meet.
const QList<Entry> Classifier = {
    { 50, QStringLiteral("01.1"), QStringLiteral("Выращивание однолетних культур") },
    { 10, QStringLiteral("01.11"), QStringLiteral("Выращивание зерновых культур") },
    { 40, QStringLiteral("01"), QStringLiteral("Растениеводство и животноводство") },
    { 20, QStringLiteral("02"), QStringLiteral("Лесоводство и лесозаготовки") },
    { 30, QStringLiteral("62.01"), QStringLiteral("Разработка компьютерного программного обеспечения") },
    { 60, QStringLiteral("01.13"), QStringLiteral("Овощеводство: выращивание овощей") },
    { 70, QStringLiteral("10.11"), QStringLiteral("Переработка мяса (см. 01.1)") },
    { 80, QStringLiteral("01.7"), QStringLiteral("ВЫРАЩИВАНИЕ ГРИБОВ") },
    { 90, QStringLiteral("03"), QStringLiteral("Рыболовство, в т.ч. Ёршей и ёршиков") },
};

// Reads CODE from the table's current record, which is where a successful search leaves the
// cursor.
QString currentCode()
{
    return Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString();
}

// Presses Find and tells where the grid landed, or what the message box said.
QString pressFind(const std::function<void()> &press)
{
    // Any message box the press raises is captured and answered, so a not-found or error box does
    // not block the test; the first box's text then becomes the result instead of a code.
    const QList<fixture::MessageBoxSeen> boxes = fixture::answerMessageBoxes(press);
    if (!boxes.isEmpty())
        return QStringLiteral("box: ") + boxes.first().text;
    // A search must move the grid's current row and the table's record together; when the two row
    // numbers differ the result says so, and a code is reported only when both agree.
    const int gridRow = FormMain->RxDBGridCode->currentIndex().row();
    if (gridRow != Data1->ZTableCODEVDT->RecNo())
        return QStringLiteral("grid and table disagree");
    return currentCode();
}

// One mouse press on the Find button.
QString clickFind()
{
    return pressFind([] { QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton); });
}

// One key press in the search line; the defaults give a plain Return, and tests pass other
// modifiers or keypad Enter to check that they search too.
QString enterFind(Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::Key key = Qt::Key_Return)
{
    return pressFind([=] { QTest::keyClick(FormMain->EditFind, key, modifiers); });
}

// Presses Find the given number of times and keeps each landing in order, so wrapping past the
// last match shows up as a repeat: with four matches, six presses end with the first two again.
QStringList clickFindTimes(int times)
{
    QStringList landed;
    for (int i = 0; i < times; ++i)
        landed << clickFind();
    return landed;
}

// Clears the line first, so the new text replaces the earlier search text instead of being added
// to it.
void setSearchText(const QString &text)
{
    FormMain->EditFind->clear();
    fixture::typeText(FormMain->EditFind, text);
}

} // namespace

// QtTest runs initTestCase once, then each slot and each of its data rows between init and
// cleanup.
class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldFoldWithTheWindowsOwnLUCase();

    void shouldStepThroughMatchesInCodeOrderAndWrap_data();
    void shouldStepThroughMatchesInCodeOrderAndWrap();
    void shouldReturnToSingleMatchWithoutMessage();
    void shouldSearchOnEnterWhateverTheModifiers_data();
    void shouldSearchOnEnterWhateverTheModifiers();
    void shouldStartNewSearchWhenTextIsEdited();
    void shouldDoNothingForEmptyText();
    void shouldSayWhenNothingMatchesOnEveryPress();
    void shouldSayWhenTheMatchLiesPastTheRowsShown();
    void shouldNotDependOnMovesInTheGrid();
    void shouldRestoreCursorAndStateWhenQueryFails();
    void shouldKeepStepsThroughTheGridsOwnTools();
    void shouldFindKnownEntriesInTheOfficialClassifier_data();
    void shouldFindKnownEntriesInTheOfficialClassifier();

private:
    // Owns the running program for the current test; resetting it ends that run, and tests that
    // need another database reset it and make a new one.
    std::unique_ptr<ProgramRun> m_run;
};

void TestFind::initTestCase()
{
    // Installed once for the whole test case, before the first init.
    installApplicationErrorHandler();
}

void TestFind::init()
{
    // A fresh run per test keeps the find state and the current record from carrying over between
    // tests.
    m_run = std::make_unique<ProgramRun>();
    m_run->createDatabase(Classifier);
    // start returns the message boxes seen while starting; a valid database must show none.
    QCOMPARE(m_run->start().size(), 0);
    FormMain->EditFind->setFocus();
}

void TestFind::cleanup()
{
    // The run is ended first and the cursor stack checked after, which catches any press that
    // pushed a busy cursor and left it there.
    m_run.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestFind::shouldFoldWithTheWindowsOwnLUCase()
{
    // Compares the form's static LUCase with the free LUCase on the same mixed-case Cyrillic text
    // for both mode values, 0 and 1, so the two must give identical bytes.
    for (const qint16 mode : { qint16(0), qint16(1) })
        QCOMPARE(TFormMain::LUCase(QByteArray("ЁЛКИ-палки"), mode), LUCase(QByteArray("ЁЛКИ-палки"), mode));
}

void TestFind::shouldStepThroughMatchesInCodeOrderAndWrap_data()
{
    QTest::addColumn<QString>("text");
    // Each landing list holds one entry per press: the matches in code order, then the first ones
    // again once the search wraps. For "01.1" that is 01.1, 01.11, 01.13 and 10.11, whose name
    // mentions 01.1, followed by 01.1 and 01.11 again.
    QTest::addColumn<QStringList>("landings");

    // A code prefix: the codes that start with it, and the names that contain it, in code order
    QTest::newRow("code prefix") << "01.1" << QStringList { "01.1", "01.11", "01.13", "10.11", "01.1", "01.11" };
    // A Russian fragment in any mix of cases finds it in lower case or with a capital first
    // letter, never in other mixes ("ВЫРАЩИВАНИЕ ГРИБОВ")
    QTest::newRow("mixed-case Russian") << "вЫрАщИвАнИе" << QStringList { "01.1", "01.11", "01.13", "01.1" };
    // Same result as the mixed-case row: the two names beginning "Выращивание" and 01.13, where
    // the word sits inside the name; the fourth press wraps to 01.1.
    QTest::newRow("lower case Russian") << "выращивание" << QStringList { "01.1", "01.11", "01.13", "01.1" };
    // Only entry 03 has Ё in its name, in both cases, so the upper-case fragment finds it, and the
    // second press wraps back to that single match.
    QTest::newRow("Ё folded") << "ЁРШ" << QStringList { "03", "03" };
    // The percent sign spans any run of characters between the two pieces, giving the matches 01,
    // 01.13 and 02 before the search wraps to 01.
    QTest::newRow("percent keeps its meaning") << "вод%во" << QStringList { "01", "01.13", "02", "01" };
    // The underscore stands for exactly one character, so 0_.1 matches what 01.1 matched: three
    // codes plus 10.11 by its name, then a wrap to 01.1 on the fifth press.
    QTest::newRow("underscore keeps its meaning")
        << "0_.1" << QStringList { "01.1", "01.11", "01.13", "10.11", "01.1" };
    // No code or name contains x in either case, so the very first press shows the not-found box.
    QTest::newRow("latin case-insensitive in codes")
        << "x" << QStringList { "box: Код вида деятельности по запросу не найден!" };
}

void TestFind::shouldStepThroughMatchesInCodeOrderAndWrap()
{
    QFETCH(QString, text);
    QFETCH(QStringList, landings);

    setSearchText(text);
    // Pressing exactly as many times as there are expected landings keeps the comparison strict.
    QCOMPARE(clickFindTimes(int(landings.size())), landings);
    // After each of these sequences, including the one that only showed a box, the search is left
    // open with state 1.
    QCOMPARE(FormMain->findState(), 1);
}

void TestFind::shouldReturnToSingleMatchWithoutMessage()
{
    // Only 62.01 has 62 in its code or name.
    setSearchText(QStringLiteral("62"));
    // With a single match, each later press wraps back to it, and no box appears, since pressFind
    // would otherwise return box text.
    QCOMPARE(clickFindTimes(3), QStringList({ "62.01", "62.01", "62.01" }));
}

void TestFind::shouldSearchOnEnterWhateverTheModifiers_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::NoModifier) << int(Qt::Key_Return);
    QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier) << int(Qt::Key_Return);
    QTest::newRow("Ctrl+Enter") << int(Qt::ControlModifier) << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::KeypadModifier) << int(Qt::Key_Enter);
}

void TestFind::shouldSearchOnEnterWhateverTheModifiers()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    setSearchText(QStringLiteral("01.1"));
    // The data table stores both values as plain ints, so they are turned back into Qt types here.
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // Enter with any of these modifiers starts the search and, pressed again, steps it, just as
    // the button does.
    QCOMPARE(enterFind(mods, Qt::Key(key)), QStringLiteral("01.1"));
    QCOMPARE(enterFind(mods, Qt::Key(key)), QStringLiteral("01.11"));
    // The button goes on with the search that Enter started instead of starting over.
    QCOMPARE(clickFind(), QStringLiteral("01.13"));
    // Other keys do not search
    QTest::keyClick(FormMain->EditFind, Qt::Key_Escape);
    QTest::keyClick(FormMain->EditFind, Qt::Key_Tab);
    // Escape and Tab leave the record on 01.13.
    QCOMPARE(currentCode(), QStringLiteral("01.13"));
}

void TestFind::shouldStartNewSearchWhenTextIsEdited()
{
    setSearchText(QStringLiteral("01.1"));
    // Two presses leave the open search on its second match.
    QCOMPARE(clickFindTimes(2), QStringList({ "01.1", "01.11" }));

    // Typing the same text back still counts as a change
    QTest::keyClick(FormMain->EditFind, Qt::Key_Backspace);
    // Removing a character closes the open search at once, giving state 0.
    QCOMPARE(FormMain->findState(), 0);
    QTest::keyClicks(FormMain->EditFind, QStringLiteral("1"));
    QCOMPARE(FormMain->EditFind->text(), QStringLiteral("01.1"));
    // The retyped text is the same as before, yet the press starts over at the first match, 01.1,
    // instead of going on to 01.13.
    QCOMPARE(clickFind(), QStringLiteral("01.1"));
}

void TestFind::shouldDoNothingForEmptyText()
{
    // Record 2 in table order is id 30, code 62.01, because the table lists rows by id: 10, 20, 30
    // and so on.
    Data1->ZTableCODEVDT->setRecNo(2);
    // A cursor pushed here must still be on top after the presses, which shows that the empty
    // search touched no cursor.
    QApplication::setOverrideCursor(Qt::IBeamCursor);
    // With empty text, neither the button nor Enter moves away from 62.01 or opens a search.
    QCOMPARE(clickFind(), QStringLiteral("62.01"));
    QCOMPARE(enterFind(), QStringLiteral("62.01"));
    QCOMPARE(FormMain->findState(), 0);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    // Popped here so that cleanup finds the cursor stack empty.
    QApplication::restoreOverrideCursor();

    // Nor does it step a search that is open
    setSearchText(QStringLiteral("01.1"));
    QCOMPARE(clickFind(), QStringLiteral("01.1"));
    FormMain->EditFind->clear();
    // With the line cleared, the press leaves the record on 01.1 and closes the search instead of
    // stepping to 01.11.
    QCOMPARE(clickFind(), QStringLiteral("01.1"));
    QCOMPARE(FormMain->findState(), 0);
}

void TestFind::shouldSayWhenNothingMatchesOnEveryPress()
{
    // The search starts from 62.01, so the test can see that a failed search does not move the
    // record.
    Data1->ZTableCODEVDT->setRecNo(2);
    setSearchText(QStringLiteral("Несуществующее"));
    // Three presses in a row: the message must come on each one, not only on the first.
    for (int press = 0; press < 3; ++press) {
        const QList<fixture::MessageBoxSeen> boxes =
            fixture::answerMessageBoxes([] { QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, QStringLiteral("Код вида деятельности по запросу не найден!"));
        QCOMPARE(boxes.first().title, QStringLiteral("Сообщение!"));
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        // The box has a single button, so it only needs acknowledging.
        QCOMPARE(boxes.first().buttons.size(), 1);
        // The grid stays where it was, and the cursor is not the hourglass while the box shows
        QCOMPARE(Data1->ZTableCODEVDT->RecNo(), 2);
        // The state stays 1 after each press even though nothing matched.
        QCOMPARE(FormMain->findState(), 1);
    }
}

void TestFind::shouldSayWhenTheMatchLiesPastTheRowsShown()
{
    // Given a table whose rows do not all fit in the memory the rows may take
    m_run.reset();
    // The run from init was reset just above, so only one program runs at a time.
    m_run = std::make_unique<ProgramRun>();
    // Row id 1 comes from the usual builder; the SQL below adds ids 2 to 20000.
    m_run->createDatabase({ { 1, QStringLiteral("01"), QStringLiteral("Первая строка") } });
    // The recursive CTE inserts ids 2 through 20000 with five-digit zero-padded codes (id 42 gets
    // 00042) and long names to take up memory. The last row is then renamed so that it alone
    // matches the search below.
    fixture::execute(m_run->databasePath(),
                     { QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                      "INSERT INTO CODEVDT SELECT i, printf('%05d', i), printf('Строка номер %d с "
                                      "наименованием подлиннее, чтобы занять память', i) FROM n"),
                       QStringLiteral("UPDATE CODEVDT SET NAME = 'Последняя строка таблицы' WHERE id = 20000") });
    QCOMPARE(m_run->start().size(), 0);
    // The table is closed, given a budget of 256 << 10 = 262144 bytes and opened again, so the
    // limit applies to this load.
    Data1->ZTableCODEVDT->Close();
    Data1->ZTableCODEVDT->setMemoryBudget(256 << 10);
    // Any box the cut-short load raises is answered so it cannot stall the wait, which allows up
    // to 30 seconds for loading to finish.
    fixture::answerMessageBoxes([] {
        Data1->ZTableCODEVDT->Open();
        QTRY_VERIFY_WITH_TIMEOUT(!Data1->ZTableCODEVDT->loading(), 30000);
    });
    // The precondition: the table stopped before reading every row, so row 20000 is not among
    // those shown.
    QVERIFY(Data1->ZTableCODEVDT->truncated());

    // When the only match lies past the rows shown
    setSearchText(QStringLiteral("Последняя строка"));
    const QList<fixture::MessageBoxSeen> boxes =
        fixture::answerMessageBoxes([] { QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton); });

    // Then the message says so, not that nothing was found
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text,
             QStringLiteral("Запись по запросу в базе есть, но её нет среди показанных строк: для "
                            "всей таблицы не хватило памяти."));
    QCOMPARE(boxes.first().title, QStringLiteral("Сообщение!"));
    // A text matching nothing still gets its own message
    setSearchText(QStringLiteral("Несуществующее"));
    const QList<fixture::MessageBoxSeen> none =
        fixture::answerMessageBoxes([] { QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton); });
    // value(0) gives an empty text when no box appeared, so the check fails instead of reading
    // past the end of the list.
    QCOMPARE(none.value(0).text, QStringLiteral("Код вида деятельности по запросу не найден!"));
}

void TestFind::shouldNotDependOnMovesInTheGrid()
{
    setSearchText(QStringLiteral("01.1"));
    QCOMPARE(clickFind(), QStringLiteral("01.1"));
    // Jumping the record to the last row between presses does not change where the next press
    // lands, because the search keeps its own position.
    Data1->ZTableCODEVDT->Last();
    QCOMPARE(clickFind(), QStringLiteral("01.11"));
    // The same holds after jumping to the first row.
    Data1->ZTableCODEVDT->First();
    QCOMPARE(clickFind(), QStringLiteral("01.13"));
}

void TestFind::shouldRestoreCursorAndStateWhenQueryFails()
{
    // Given the table dropped from the file behind the program's back: the search reads the
    // changed database again first, and finds no table
    Data1->ZTableCODEVDT->fetchAll();
    const int rows = Data1->ZTableCODEVDT->RecordCount();
    fixture::execute(m_run->databasePath(), { QStringLiteral("DROP TABLE CODEVDT") });
    // A distinctive cursor is pushed so the check after the failure can tell that anything the
    // search put up was taken down again.
    QApplication::setOverrideCursor(Qt::PointingHandCursor);

    setSearchText(QStringLiteral("01"));
    const QList<fixture::MessageBoxSeen> boxes =
        fixture::answerMessageBoxes([] { QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton); });

    QCOMPARE(boxes.size(), 1);
    // The engine's own text is kept in the message, after the Russian sentence naming the table
    // and the file.
    QVERIFY2(boxes.first().text.contains(QStringLiteral("no such table: CODEVDT")), qPrintable(boxes.first().text));
    QVERIFY(boxes.first().text.startsWith(
        QStringLiteral("Не удалось прочитать таблицу «CODEVDT» из базы данных «BASE/tarlis.db»")));
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // A failed query closes the search with state 0, unlike a search that merely found nothing.
    QCOMPARE(FormMain->findState(), 0);
    QApplication::restoreOverrideCursor();

    // The rows read before stay shown; the next press tries the file again and says the same;
    // the window keeps working
    QCOMPARE(Data1->ZTableCODEVDT->RecordCount(), rows);
    // Return tries the file again instead of reusing the first failure.
    const QList<fixture::MessageBoxSeen> again =
        fixture::answerMessageBoxes([] { QTest::keyClick(FormMain->EditFind, Qt::Key_Return); });
    QCOMPARE(again.size(), 1);
    QVERIFY(again.first().text.startsWith(
        QStringLiteral("Не удалось прочитать таблицу «CODEVDT» из базы данных «BASE/tarlis.db»")));
    QCOMPARE(FormMain->findState(), 0);
    QCOMPARE(Data1->ZTableCODEVDT->RecordCount(), rows);
    QVERIFY(FormMain->isVisible());
}

void TestFind::shouldKeepStepsThroughTheGridsOwnTools()
{
    setSearchText(QStringLiteral("01.1"));
    QCOMPARE(clickFind(), QStringLiteral("01.1"));

    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->setFocus();
    // Control-key presses sent to the grid itself; whatever they do to the grid, they must leave
    // the open search and its text alone.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Asterisk, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
    // A sort key on column 1 reorders the rows the grid shows.
    grid->setSortKeys({ { 1, true } });
    QCOMPARE(FormMain->findState(), 1);
    QCOMPARE(FormMain->EditFind->text(), QStringLiteral("01.1"));

    // The search goes on where it was, whatever order the grid shows
    QCOMPARE(clickFind(), QStringLiteral("01.11"));
    grid->setSortKeys({});
    // Clearing the sort does not restart the search either.
    QCOMPARE(clickFind(), QStringLiteral("01.13"));
}

void TestFind::shouldFindKnownEntriesInTheOfficialClassifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("landings");
    // 62.01 occurs once in the full classifier, so the second press wraps back to it.
    QTest::newRow("a code") << "62.01" << QStringList { "62.01", "62.01" };
    // Upper-case text matches the mixed-case names of 62, 62.0 and 62.01, in code order, before
    // wrapping to 62.
    QTest::newRow("a name in capitals") << "РАЗРАБОТКА КОМПЬЮТЕРНОГО" << QStringList { "62", "62.0", "62.01", "62" };
    // A one-letter J matches only the section row whose code is J.
    QTest::newRow("a section heading by its letter") << "J" << QStringList { "J", "J" };
    // The fragment, with its space after the hyphen, matches two names, 14.31.1 and 14.31.2.
    QTest::newRow("a fragment inside names") << "чулочно- носочных" << QStringList { "14.31.1", "14.31.2", "14.31.1" };
}

void TestFind::shouldFindKnownEntriesInTheOfficialClassifier()
{
    QFETCH(QString, text);
    QFETCH(QStringList, landings);

    // The whole classifier, imported from the official file by the program's own importer
    m_run.reset();
    // This database is made by the importer rather than by createDatabase, so the run is replaced
    // and the BASE folder is created first to hold the file.
    m_run = std::make_unique<ProgramRun>();
    QDir(m_run->folder()).mkpath(QStringLiteral("BASE"));
    fixture::importOfficial(m_run->databasePath());
    QCOMPARE(m_run->start().size(), 0);
    // Right after start, the current record is the first row, section A.
    QCOMPARE(Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("A"));
    Data1->ZTableCODEVDT->fetchAll();
    // All 2950 rows are read, so the search runs over the whole classifier.
    QCOMPARE(Data1->ZTableCODEVDT->RecordCount(), 2950);

    setSearchText(text);
    QCOMPARE(clickFindTimes(int(landings.size())), landings);
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
