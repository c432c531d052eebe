// "Подбор кодов" as a person uses it: opened from the main window, driven by real keys and
// clicks offscreen over a classifier database, its list copied and saved.

#include "data/dt1.h"
#include "common/dialogdriver.h"
#include "forms/codepickerwindow.h"
#include "forms/pickmodels.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "grid/trxdbgrid.h"
#include "picker/workbookreader.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

using fixture::Entry;

namespace {

const QList<Entry> Classifier = {
    { 1, QStringLiteral("I"), QStringLiteral("ДЕЯТЕЛЬНОСТЬ ГОСТИНИЦ И ПРЕДПРИЯТИЙ ОБЩЕСТВЕННОГО ПИТАНИЯ") },
    { 2, QStringLiteral("56"), QStringLiteral("Деятельность по предоставлению продуктов питания и напитков") },
    { 3, QStringLiteral("56.1"), QStringLiteral("Деятельность ресторанов и услуги по доставке продуктов питания") },
    { 4, QStringLiteral("56.10"), QStringLiteral("Деятельность ресторанов и услуги по доставке продуктов питания") },
    { 5, QStringLiteral("56.30"), QStringLiteral("Подача напитков") },
    { 6, QStringLiteral("J"), QStringLiteral("ДЕЯТЕЛЬНОСТЬ В ОБЛАСТИ ИНФОРМАЦИИ И СВЯЗИ") },
    { 7, QStringLiteral("62"),
      QStringLiteral("Разработка компьютерного программного обеспечения, консультационные услуги") },
    { 8, QStringLiteral("62.01"), QStringLiteral("Разработка компьютерного программного обеспечения") },
    { 9, QStringLiteral("62.02"), QStringLiteral("Деятельность консультативная в области компьютерных технологий") },
};

CodePickerWindow *pickerWindow()
{
    return FormMain->findChild<CodePickerWindow *>();
}

template<typename W>
W *control(const QString &accessibleName)
{
    W *found = dialogdriver::shownWidget<W>(pickerWindow(), accessibleName);
    if (!found)
        qFatal("no control «%s»", qPrintable(accessibleName));
    return found;
}

QLineEdit *query()
{
    return control<QLineEdit>(QStringLiteral("Запрос"));
}

QTableView *results()
{
    return control<QTableView>(QStringLiteral("Найденные коды"));
}

QTableView *pickedView()
{
    return control<QTableView>(QStringLiteral("Выбранные коды"));
}

QString column(const QAbstractItemModel *model, int column)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->index(row, column).data().toString());
    return values.join(QLatin1Char(' '));
}

QString listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text().trimmed().section(QStringLiteral(" — "), 0, 0));
    return texts.join(QLatin1Char(' '));
}

// What the window's status line says, or that it has none.
QString statusText()
{
    const auto *status = pickerWindow()->findChild<QStatusBar *>();
    return status && status->isVisible() ? status->currentMessage() : QStringLiteral("(no status line)");
}

// The code of the result selected, if any.
QString selectedResult()
{
    const QModelIndex current = results()->currentIndex();
    return current.isValid() && results()->selectionModel()->isRowSelected(current.row())
        ? current.siblingAtColumn(0).data().toString()
        : QString();
}

QString currentGridCode()
{
    return Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString();
}

void openWithF3()
{
    FormMain->activateWindow();
    QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_F3);
    QVERIFY(pickerWindow() && pickerWindow()->isVisible());
    QTRY_COMPARE(pickerWindow()->focusWidget(), static_cast<QWidget *>(query()));
}

void typeQuery(const QString &text)
{
    query()->selectAll();
    QTest::keyClick(query(), Qt::Key_Backspace);
    fixture::typeText(query(), text);
}

// Adds the first result of each query to the picked list, from the keyboard.
void pickByQueries(const QStringList &queries)
{
    for (const QString &text : queries) {
        typeQuery(text);
        QTest::keyClick(query(), Qt::Key_Down);
        QTest::keyClick(results(), Qt::Key_Return);
    }
}

// Ctrl+S in the picked list, with the file named in the save dialog and a question whether to
// replace a file already there answered «Да»; whether the dialog came. What each message box that
// followed said, as "title: text", goes into `boxes`. A `filter` is chosen first, with the keys, in
// the dialog's list of file types; what the dialog offered goes into `offered`: its file types, the
// one chosen and the name proposed.
bool saveThroughTheDialog(const QString &path, QStringList *boxes = nullptr, const QString &filter = QString(),
                          QString *offered = nullptr)
{
    pickedView()->setFocus();
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [boxes] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            return yes->click();
        if (boxes)
            *boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->done(0);
    });
    answering.start();
    bool driven = false;
    QTimer::singleShot(0, pickerWindow(), [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!name || !types)
            return dialog->reject();
        if (offered) {
            *offered = dialog->nameFilters().join(QStringLiteral("; ")) + QStringLiteral(" | ")
                + dialog->selectedNameFilter() + QStringLiteral(" | ") + name->text();
        }
        if (!filter.isEmpty()) {
            types->setFocus();
            while (types->currentText() != filter && types->currentIndex() + 1 < types->count())
                QTest::keyClick(types, Qt::Key_Down);
        }
        // Set whole, so that no completion of a half-typed name takes the Enter
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        driven = true;
    });
    QTest::keyClick(pickedView(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(20);
    return driven;
}

// Qt's own settings of the user, where its file dialog would keep the folder it was in.
QByteArray qtUserSettings()
{
    QFile settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                   + QStringLiteral("/QtProject.conf"));
    if (!settings.exists())
        return "(none)";
    return settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray("(unreadable)");
}

// A folder of a few kilobytes of its own (a tmpfs), which fills up; removed when it goes.
class SmallFileSystem
{
public:
    SmallFileSystem()
    {
        if (::geteuid() != 0)
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                        QStringLiteral("size=16k"), QStringLiteral("tmpfs"), m_folder.path() })
            == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { m_folder.path() });
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] QString path() const { return m_folder.path(); }

    // Fills what is left, bar one block, so that a file of a few hundred bytes finds no room.
    [[nodiscard]] bool fill() const
    {
        QFile filler(m_folder.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {}
        return true;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

} // namespace

class TestPickWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldOpenFromTheMenuAndF3AndCloseWithEscAndTheMainWindow();
    void shouldPickCodesFromTheKeyboard();
    void shouldSaveTheListToTheFileNamed();
    void shouldSaveTheListInTheFormatChosen_data();
    void shouldSaveTheListInTheFormatChosen();
    void shouldKeepTheListAndTheOldFileWhenSavingFails_data();
    void shouldKeepTheListAndTheOldFileWhenSavingFails();
    void shouldShowWhereTheEntrySitsAndSelectFromIt();
    void shouldFollowTheTableWhenItIsReadAgain();
    void shouldKeepTheSelectedCodeWhenTheTableIsReadAgain_data();
    void shouldKeepTheSelectedCodeWhenTheTableIsReadAgain();
    void shouldShowHowTheQueryWasReadAndSearchAsTypedOnAsking();
    void shouldReadTheOtherKeyboardLayout();
    void shouldTellWhyEachResultIsThere();

private:
    std::unique_ptr<ProgramRun> m_run;
};

void TestPickWindow::init()
{
    m_run = std::make_unique<ProgramRun>();
    m_run->createDatabase(Classifier);
    QCOMPARE(m_run->start().size(), 0);
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    QVERIFY(pickerWindow());
    new QAbstractItemModelTester(results()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 pickerWindow());
    new QAbstractItemModelTester(pickedView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 pickerWindow());
}

void TestPickWindow::cleanup()
{
    m_run.reset();
}

void TestPickWindow::shouldOpenFromTheMenuAndF3AndCloseWithEscAndTheMainWindow()
{
    // The menu bar's third item, after the two it always had
    const QList<QAction *> items = FormMain->MainMenu1->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(2)->text(), QStringLiteral("&Подбор кодов"));
    QCOMPARE(items.at(2)->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(QKeySequence::mnemonic(items.at(2)->text()), QKeySequence(Qt::ALT | Qt::Key(0x041F)));

    items.at(2)->trigger();
    QTRY_VERIFY(pickerWindow()->isVisible());
    QVERIFY(!pickerWindow()->isModal());
    QCOMPARE(pickerWindow()->windowTitle(), QStringLiteral("Подбор кодов"));
    QCOMPARE(query()->placeholderText(),
             QStringLiteral("Чем занимается организация? Например: кофейня, ремонт автомобилей, 62.01"));

    QTest::keyClick(query(), Qt::Key_Escape);
    QVERIFY(!pickerWindow()->isVisible());

    openWithF3();
    // Opened again while open: raised, the query focused, what was typed kept
    fixture::typeText(query(), QStringLiteral("напитки"));
    QTest::keyClick(query(), Qt::Key_Down);
    QCOMPARE(pickerWindow()->focusWidget(), static_cast<QWidget *>(results()));
    items.at(2)->trigger();
    QTRY_COMPARE(pickerWindow()->focusWidget(), static_cast<QWidget *>(query()));
    QCOMPARE(query()->text(), QStringLiteral("напитки"));

    FormMain->close();
    QVERIFY(!pickerWindow()->isVisible());
}

void TestPickWindow::shouldPickCodesFromTheKeyboard()
{
    openWithF3();
    // Results follow each key
    fixture::typeText(query(), QStringLiteral("програм"));
    // «программист» of the everyday words first, then the names
    QCOMPARE(column(results()->model(), 0), QStringLiteral("62.01 62.02 62"));
    QCOMPARE(control<QLabel>(QStringLiteral("Сколько найдено"))->text(), QStringLiteral("Найдено: 3"));
    QCOMPARE(results()->model()->index(0, 2).data().toString(), QStringLiteral("Группа"));
    QCOMPARE(results()->model()->index(0, 3).data().toString(), QStringLiteral("да"));
    QCOMPARE(results()->model()->index(2, 2).data().toString(), QStringLiteral("Класс"));
    QCOMPARE(results()->model()->index(2, 3).data().toString(), QStringLiteral("нет"));

    // Down into the results: the first is selected, and the main grid shows it
    QTest::keyClick(query(), Qt::Key_Down);
    QCOMPARE(results()->currentIndex().row(), 0);
    QCOMPARE(currentGridCode(), QStringLiteral("62.01"));
    QTest::keyClick(results(), Qt::Key_Return);

    // Up from the first result back to the query; another query, added with Insert
    QTest::keyClick(results(), Qt::Key_Up);
    QCOMPARE(pickerWindow()->focusWidget(), static_cast<QWidget *>(query()));
    typeQuery(QStringLiteral("ПОДАЧА напитков"));
    QTest::keyClick(query(), Qt::Key_Return);
    QCOMPARE(results()->model()->index(results()->currentIndex().row(), 0).data().toString(), QStringLiteral("56.30"));
    QTest::keyClick(results(), Qt::Key_Insert);
    QTest::keyClick(results(), Qt::Key_Return); // once only
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("56.30 62.01"));

    // The main code first
    pickedView()->setFocus();
    QTest::keyClick(pickedView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(pickedView(), Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("62.01 56.30"));
    QCOMPARE(column(pickedView()->model(), 2), QStringLiteral("основной "));

    // Copied as tab-separated code and name
    QApplication::clipboard()->clear();
    QTest::keyClick(pickedView(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("62.01\tРазработка компьютерного программного обеспечения\n56.30\tПодача напитков"));

    // Delete takes the current one away
    QTest::keyClick(pickedView(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(pickedView(), Qt::Key_Delete);
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("56.30"));
    QCOMPARE(pickerWindow()->picked().mainCode(), QString());
}

void TestPickWindow::shouldSaveTheListToTheFileNamed()
{
    openWithF3();
    fixture::typeText(query(), QStringLiteral("56"));
    QCOMPARE(column(results()->model(), 0), QStringLiteral("56 56.1 56.10 56.30"));
    QTest::keyClick(query(), Qt::Key_Down);
    QTest::keyClick(results(), Qt::Key_Return);
    QTest::keyClick(results(), Qt::Key_Down);
    QTest::keyClick(results(), Qt::Key_Down);
    QTest::keyClick(results(), Qt::Key_Return);

    // A code a form does not take is pointed out
    const QLabel *warning = control<QLabel>(QStringLiteral("Предупреждение"));
    QVERIFY(warning->text().contains(QStringLiteral("56")));
    QVERIFY(warning->text().contains(QStringLiteral("короче четырёх цифр")));

    const QString path = QDir(m_run->folder()).filePath(QStringLiteral("коды.csv"));
    QVERIFY(saveThroughTheDialog(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             QByteArray("\xEF\xBB\xBF")
                 + QStringLiteral("Код;Наименование;Основной\r\n"
                                  "56;Деятельность по предоставлению продуктов питания и напитков;\r\n"
                                  "56.10;Деятельность ресторанов и услуги по доставке продуктов питания;\r\n")
                       .toUtf8());
    // The database's folder got nothing but the file the user named
    QCOMPARE(QDir(m_run->folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({ QStringLiteral("коды.csv") }));
}

void TestPickWindow::shouldSaveTheListInTheFormatChosen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved");

    const QString csv = QStringLiteral("Таблица CSV (*.csv)");
    QTest::newRow("a workbook as offered") << "коды" << QString() << "коды.xlsx";
    QTest::newRow("CSV by its file type") << "коды" << csv << "коды.csv";
    QTest::newRow("CSV by the name's suffix") << "коды.csv" << QString() << "коды.csv";
    QTest::newRow("a workbook by the name's suffix") << "коды.XLSX" << csv << "коды.XLSX";
}

void TestPickWindow::shouldSaveTheListInTheFormatChosen()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, saved);

    // Given a list of two codes, the main one first
    openWithF3();
    pickByQueries({ QStringLiteral("56.30"), QStringLiteral("62.01") });
    pickedView()->setFocus();
    QTest::keyClick(pickedView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(pickedView(), Qt::Key_M, Qt::ControlModifier);
    const QByteArray settingsBefore = qtUserSettings();

    // When it is saved under the name, with the file type chosen
    QString offered;
    QVERIFY(saveThroughTheDialog(QDir(m_run->folder()).filePath(name), nullptr, filter, &offered));

    // Then the dialog offered the workbook first, and the file is in the format chosen
    QCOMPARE(offered,
             QStringLiteral("Книга Excel (*.xlsx); Таблица CSV (*.csv) | Книга Excel (*.xlsx) | Коды ОКВЭД.xlsx"));
    QCOMPARE(QDir(m_run->folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({ saved }));
    const QString path = QDir(m_run->folder()).filePath(saved);
    if (saved.endsWith(QStringLiteral(".csv"))) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("\xEF\xBB\xBF")
                     + QStringLiteral("Код;Наименование;Основной\r\n"
                                      "62.01;Разработка компьютерного программного обеспечения;да\r\n"
                                      "56.30;Подача напитков;\r\n")
                           .toUtf8());
    } else {
        QCOMPARE(readWorkbook(path).section(QLatin1Char('\n'), 0, 3),
                 QStringLiteral("Коды ОКВЭД\n"
                                "s*:Код | s*:Наименование | s*:Основной\n"
                                "s@:62.01 | s@:Разработка компьютерного программного обеспечения | s@:да\n"
                                "s@:56.30 | s@:Подача напитков | n:"));
    }
    // and nothing of the dialog is kept for the next run
    QCOMPARE(qtUserSettings(), settingsBefore);
}

void TestPickWindow::shouldKeepTheListAndTheOldFileWhenSavingFails_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a full disk") << "full disk"
                                 << "коды.csv" << QStringLiteral("на диске не осталось места");
    QTest::newRow("past the file-size limit")
        << "size limit"
        << "коды.csv" << QStringLiteral("предельного размера файлов, заданного для программы");
    QTest::newRow("a workbook, a full disk") << "full disk"
                                             << "коды.xlsx" << QStringLiteral("на диске не осталось места");
    // Cut short where it is made, in the temporary folder
    QTest::newRow("a workbook, past the file-size limit")
        << "size limit"
        << "коды.xlsx" << QStringLiteral("предельного размера файлов, заданного для программы");
}

void TestPickWindow::shouldKeepTheListAndTheOldFileWhenSavingFails()
{
    QFETCH(QString, failure);
    QFETCH(QString, name);
    QFETCH(QString, reason);

    // Given a list of two codes, and a file saved before in a folder where no new list fits
    openWithF3();
    pickByQueries({ QStringLiteral("56.10"), QStringLiteral("62.01") });
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("56.10 62.01"));

    SmallFileSystem small;
    QTemporaryDir ordinary;
    const QString folder = failure == QLatin1String("full disk") ? small.path() : ordinary.path();
    if (failure == QLatin1String("full disk") && !small.mounted())
        QSKIP("A full disk is made as a small tmpfs, which only root may mount");
    const QString path = QDir(folder).filePath(name);
    const QByteArray old = "Код;Наименование\r\n01;Растениеводство\r\n";
    {
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::WriteOnly));
        QCOMPARE(saved.write(old), old.size());
    }
    if (failure == QLatin1String("full disk"))
        QVERIFY(small.fill());
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // When it is saved over that file, and the save is confirmed
    QStringList boxes;
    {
        const fixture::FileSizeLimit limit(failure == QLatin1String("size limit") ? 64 : RLIM_INFINITY);
        QVERIFY(saveThroughTheDialog(path, &boxes));
    }

    // Then a message says so and why, in Russian; the old file is as it was, nothing else is left
    // in the folder, and the list is still in the window
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.constFirst().startsWith(QStringLiteral("Список не сохранён: "))
                 && boxes.constFirst().contains(reason),
             qPrintable(boxes.constFirst()));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), old);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("56.10 62.01"));
}

void TestPickWindow::shouldShowWhereTheEntrySitsAndSelectFromIt()
{
    openWithF3();
    fixture::typeText(query(), QStringLiteral("62,01"));
    QTest::keyClick(query(), Qt::Key_Down);
    auto *chain = control<QListWidget>(QStringLiteral("Место в классификаторе"));
    auto *children = control<QListWidget>(QStringLiteral("Входящие коды"));
    QCOMPARE(listTexts(chain), QStringLiteral("J 62 62.01"));
    QCOMPARE(listTexts(children), QString());

    // A click on a step selects it, in the main grid too
    QListWidgetItem *classItem = chain->item(1);
    QTest::mouseClick(chain->viewport(), Qt::LeftButton, {}, chain->visualItemRect(classItem).center());
    QTRY_COMPARE(listTexts(chain), QStringLiteral("J 62"));
    QCOMPARE(listTexts(children), QStringLiteral("62.01 62.02"));
    QCOMPARE(currentGridCode(), QStringLiteral("62"));

    // Enter on a child selects it
    children->setFocus();
    children->setCurrentRow(1);
    QTest::keyClick(children, Qt::Key_Return);
    QCOMPARE(listTexts(chain), QStringLiteral("J 62 62.02"));
    QCOMPARE(currentGridCode(), QStringLiteral("62.02"));
    QTest::keyClick(children, Qt::Key_Insert);
    QCOMPARE(column(pickedView()->model(), 0), QStringLiteral("62.02"));
}

void TestPickWindow::shouldFollowTheTableWhenItIsReadAgain()
{
    openWithF3();
    fixture::typeText(query(), QStringLiteral("напитк"));
    QCOMPARE(column(results()->model(), 0), QStringLiteral("56.30 56"));

    fixture::runWriter(
        m_run->databasePath(),
        QStringLiteral(
            "import sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "db.execute(\"INSERT INTO CODEVDT VALUES (10, '11.07', 'Производство безалкогольных напитков')\")\n"
            "db.commit()\n"));
    QVERIFY(Data1->refreshIfChanged());
    QTRY_VERIFY(column(results()->model(), 0).split(QLatin1Char(' ')).contains(QStringLiteral("11.07")));
    QCOMPARE(results()->model()->rowCount(), 3);
}

void TestPickWindow::shouldKeepTheSelectedCodeWhenTheTableIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("status");

    QTest::newRow("rows inserted before it")
        << "db.execute(\"INSERT INTO CODEVDT VALUES (-1, '01.11', 'Выращивание зерновых культур')\")\n"
           "db.execute(\"INSERT INTO CODEVDT VALUES (0, '10.12', 'Переработка и консервирование мяса птицы')\")\n"
        << "56.30"
        << "I 56 56.30" << QString();
    QTest::newRow("a row deleted before it") << "db.execute('DELETE FROM CODEVDT WHERE id = 3')\n"
                                             << "56.30"
                                             << "I 56 56.30" << QString();
    QTest::newRow("its own row deleted") << "db.execute('DELETE FROM CODEVDT WHERE id = 5')\n"
                                         << QString() << QString() << "56.30";
}

void TestPickWindow::shouldKeepTheSelectedCodeWhenTheTableIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, selected);
    QFETCH(QString, place);
    QFETCH(QString, status);

    // Given 56.30 selected among the results
    openWithF3();
    fixture::typeText(query(), QStringLiteral("напитк"));
    QTest::keyClick(query(), Qt::Key_Down);
    QCOMPARE(selectedResult(), QStringLiteral("56.30"));
    auto *chain = control<QListWidget>(QStringLiteral("Место в классификаторе"));
    QCOMPARE(listTexts(chain), QStringLiteral("I 56 56.30"));

    // When another program renumbers the rows, and the table is read again; 11.07, which the
    // query finds too, shows that the window has the new rows
    fixture::runWriter(
        m_run->databasePath(),
        QStringLiteral("db = sqlite3.connect(sys.argv[1])\n") + change
            + QStringLiteral(
                "db.execute(\"INSERT INTO CODEVDT VALUES (10, '11.07', 'Производство безалкогольных напитков')\")\n"
                "db.commit()\n"));
    QVERIFY(Data1->refreshIfChanged());
    QTRY_VERIFY(column(results()->model(), 0).split(QLatin1Char(' ')).contains(QStringLiteral("11.07")));

    // Then the same code is selected, its place shown and Insert adds it; or, gone, nothing is
    // selected and the status line says so
    QCOMPARE(selectedResult(), selected);
    QCOMPARE(listTexts(chain), place);
    QTest::keyClick(results(), Qt::Key_Insert);
    QCOMPARE(column(pickedView()->model(), 0), selected);
    if (status.isEmpty())
        QCOMPARE(statusText(), QString());
    else
        QVERIFY2(statusText().contains(status) && statusText().contains(QStringLiteral("нет")),
                 qPrintable(statusText()));
}

void TestPickWindow::shouldShowHowTheQueryWasReadAndSearchAsTypedOnAsking()
{
    openWithF3();
    auto *reading = pickerWindow()->findChild<QLabel *>(QStringLiteral("reading"));
    QVERIFY(reading && reading->isHidden());
    QCOMPARE(reading->accessibleName(), QStringLiteral("Как понят запрос"));

    // Given a misspelt word
    fixture::typeText(query(), QStringLiteral("рестаранов "));
    // Then it is read as corrected, and said so
    QCOMPARE(reading->text(), QStringLiteral("Исправлено: рестаранов → ресторанов"));
    QVERIFY(reading->isVisible());
    QCOMPARE(column(results()->model(), 0), QStringLiteral("56.10 56.1"));
    auto *asTyped = pickerWindow()->findChild<QPushButton *>(QStringLiteral("asTyped"));
    QVERIFY(asTyped && asTyped->isVisible());

    // When the user clicks to search as typed
    QTest::mouseClick(asTyped, Qt::LeftButton);
    // Then the word is searched as it is written, and found nowhere
    QCOMPARE(reading->text(), QStringLiteral("Не учтено: рестаранов"));
    QCOMPARE(results()->model()->rowCount(), 0);
    QVERIFY(asTyped->isHidden());
    // and stays so while the query goes on
    fixture::typeText(query(), QStringLiteral("напитков"));
    QCOMPARE(reading->text(), QStringLiteral("Не учтено: рестаранов"));

    // A query typed anew is corrected again; Ctrl+Z in the query searches it as typed
    typeQuery(QStringLiteral("рестаранов "));
    QCOMPARE(reading->text(), QStringLiteral("Исправлено: рестаранов → ресторанов"));
    QTest::keyClick(query(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(reading->text(), QStringLiteral("Не учтено: рестаранов"));
    QCOMPARE(query()->text(), QStringLiteral("рестаранов "));
    // With nothing corrected, Ctrl+Z is the query line's own undo
    typeQuery(QStringLiteral("кофе"));
    QTest::keyClick(query(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(query()->text() != QStringLiteral("кофе"));
}

void TestPickWindow::shouldReadTheOtherKeyboardLayout()
{
    openWithF3();
    fixture::typeText(query(), QStringLiteral("gjlfxf yfgbnrjd"));
    QCOMPARE(control<QLabel>(QStringLiteral("Как понят запрос"))->text(),
             QStringLiteral("Раскладка: gjlfxf → подача, yfgbnrjd → напитков"));
    QCOMPARE(column(results()->model(), 0).section(QLatin1Char(' '), 0, 0), QStringLiteral("56.30"));
}

void TestPickWindow::shouldTellWhyEachResultIsThere()
{
    openWithF3();
    // The matched words of a name in bold, in what the name's cell shows
    fixture::typeText(query(), QStringLiteral("разрабатываю компьютерное обеспечение "));
    const QModelIndex name = results()->model()->index(0, 1);
    QCOMPARE(results()->model()->index(0, 0).data().toString(), QStringLiteral("62.01"));
    QCOMPARE(PickNameDelegate::markup(name),
             QStringLiteral("<b>Разработка</b> <b>компьютерного</b> программного <b>обеспечения</b>"));
    QCOMPARE(name.data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Совпали слова: Разработка, компьютерного, обеспечения"));
    QVERIFY(dynamic_cast<PickNameDelegate *>(results()->itemDelegateForColumn(1)));

    // A dictionary hit names its phrase, for the eye and for a screen reader
    typeQuery(QStringLiteral("кофейни"));
    const QModelIndex hit = results()->model()->index(0, 1);
    QCOMPARE(PickNameDelegate::markup(hit), QStringLiteral("Подача напитков <i>— по словарю: кофейня</i>"));
    QCOMPARE(results()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Найдено по словарю: кофейня"));
    // The cell as a screen reader finds it
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(results());
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface *cell = table->tableInterface()->cellAt(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Найдено по словарю: кофейня"));
}

QTEST_MAIN(TestPickWindow)
#include "tst_pickwindow.moc"
