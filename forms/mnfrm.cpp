/*
 * The main window opens the classifier database on its first real show and releases it on close or
 * through the exit item, and it runs text searches over the code table. The constructor copies the
 * generated widgets into public pointers and routes each signal through apperror::guarded into a
 * handler method; the event overrides do the same through apperror::run. FindState is handed to
 * findStep with each search, and typing, a first show and a reload of the data module set it back
 * to 0. Around a reload, the window notes the grid's marked rows by id and code and marks them
 * again afterwards.
 */
#include "forms/mnfrm.h"
#include "ui_mnfrm.h"

#include "forms/abt.h"
#include "forms/codepickerwindow.h"
#include "forms/windowplacement.h"
#include "core/apperror.h"
#include "data/dt1.h"
#include "data/findsearch.h"
#include "data/findstep.h"
#include "widgets/tapplication.h"
#include "widgets/tdbnavigator.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

TFormMain *FormMain = nullptr;

namespace {

// Relative to the current directory, as the program has always looked for it. Set as one of the
// connection's published settings; the engine is linked in, and nothing on this platform reads it.
const QString LibraryPath = QStringLiteral("BASE/sqlite3.dll");

// Enter, as the handlers compare it; virtualKey maps both Enter keys to this value.
constexpr quint16 VK_RETURN = 13;

// Sets the application's wait cursor for its lifetime and restores it on destruction, also during
// stack unwinding. Copies are deleted so that each set is undone exactly once.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QFont arial(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // A fixed height in pixels rather than in points.
    font.setPixelSize(15);
    font.setBold(bold);
    return font;
}

// The key codes the handlers were written against: Enter is 13 whichever Enter key it was.
quint16 virtualKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    default:
        break;
    }
    const int key = event->key();
    // Qt's codes for digits and Latin letters equal their ASCII codes, so they pass through
    // unchanged: Qt::Key_A gives 65 whether or not Shift is held. Any other key gives 0.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return quint16(key);
    return 0;
}

} // namespace

TFormMain::TFormMain(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFormMain>())
{
    ui->setupUi(this);
    // The handlers reach the widgets through these public pointers rather than through ui.
    SpeedButtonFind = ui->SpeedButtonFind;
    EditFind = ui->EditFind;
    RxDBGridCode = ui->RxDBGridCode;
    DBNavigator1 = ui->DBNavigator1;
    MainMenu1 = ui->MainMenu1;
    MenuItem1 = ui->MenuItem1;
    MenuItem2 = ui->MenuItem2;

    QFont editFont = arial(false);
    EditFind->setFont(editFont);
    DBNavigator1->setVisibleButtons(nbFirst | nbPrior | nbNext | nbLast);
    setUpGrid();

    // The client area keeps its designed size whatever height this platform gives the menu bar.
    resize(813, 526 + MainMenu1->sizeHint().height());
    if (const QScreen *screen = this->screen())
        move(centredWindowPosition(size(), screen->availableGeometry()));

    connect(SpeedButtonFind, &QToolButton::clicked, this,
            apperror::guarded([this] { SpeedButtonFindClick(SpeedButtonFind); }));
    connect(EditFind, &QLineEdit::textChanged, this, apperror::guarded([this] { EditFindChange(EditFind); }));
    connect(MenuItem1, &QAction::triggered, this, apperror::guarded([this] { MenuItem1Click(MenuItem1); }));
    connect(MenuItem2, &QAction::triggered, this, apperror::guarded([this] { MenuItem2Click(MenuItem2); }));
    // Not guarded, and it does nothing until linkCodePicker has supplied a window.
    connect(ui->actionPickCodes, &QAction::triggered, this, [this] {
        if (m_codePicker)
            m_codePicker->open();
    });
    // Key presses in the search line reach EditFindKeyDown through eventFilter.
    EditFind->installEventFilter(this);
}

TFormMain::~TFormMain() = default;

void TFormMain::setUpGrid()
{
    RxDBGridCode->setColor(palette().color(QPalette::Base));
    RxDBGridCode->setFocusColor(Qt::red);
    RxDBGridCode->setSelectedColor(palette().color(QPalette::Active, QPalette::Highlight));
    RxDBGridCode->setDrawFullLine(false);
    RxDBGridCode->setTitleButtons(false);
    RxDBGridCode->setAutoSort(true);
    RxDBGridCode->setOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColumnMove | dgColLines
                             | dgRowLines | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
    RxDBGridCode->setOptionsRx(rdgAllowColumnsForm | rdgAllowDialogFind | rdgAllowQuickFilter);

    TRxColumn code;
    code.fieldName = QStringLiteral("CODE");
    code.title = QStringLiteral("Код");
    code.width = 100;
    code.alignment = Qt::AlignHCenter;
    code.font = arial(true);
    code.titleAlignment = Qt::AlignHCenter;
    code.titleFont = arial(true);
    code.filterDropDownRows = 0;
    code.filterEmptyValue = QStringLiteral("(Нет)");
    code.filterEmptyValueItalic = true;
    code.filterItemIndex = -1;

    // The name column starts as a copy of the code column, so it shares the title alignment, the
    // title font and the filter settings, and it changes only what follows.
    TRxColumn name = code;
    name.fieldName = QStringLiteral("NAME");
    name.title = QStringLiteral("Наименование");
    name.width = 620;
    name.alignment = Qt::AlignLeft;
    name.font = arial(false);
    name.wordWrap = true;

    RxDBGridCode->setColumns({ code, name });
}

void TFormMain::linkDataModule(TData1 *data)
{
    RxDBGridCode->setDataSource(data->DatasourceCODEVDT);
    DBNavigator1->setDataSource(data->DatasourceCODEVDT);
    // A search that was open belongs to the database as it was; marks stay on the entries whose
    // code is unchanged (tarlis-import --force numbers its rows anew).
    connect(data, &TData1::aboutToReload, this, [this] { noteMarks(); });
    connect(data, &TData1::reloaded, this, [this] {
        FindState = 0;
        restoreMarks();
    });
}

void TFormMain::noteMarks()
{
    m_marksBeforeReload.clear();
    TZTable *table = Data1->ZTableCODEVDT;
    // Bookmarks need not survive a reload, so each mark is kept as the values of id and code,
    // which restoreMarks matches against.
    for (const int bookmark : RxDBGridCode->markedBookmarks())
        m_marksBeforeReload.append({ table->bookmarkValue(bookmark, Data1->ZTableCODEVDTid),
                                     table->bookmarkValue(bookmark, Data1->ZTableCODEVDTCODE) });
}

void TFormMain::restoreMarks()
{
    // Takes the list and leaves the member empty, so a later reload without a fresh note marks
    // nothing.
    const auto marks = std::exchange(m_marksBeforeReload, {});
    TZTable *table = Data1->ZTableCODEVDT;
    if (marks.isEmpty() || !table->Active())
        return;
    // The record the reload left current; the cursor returns to it after the loop has moved it
    // from match to match.
    const QVariant current = Data1->ZTableCODEVDTid->value();
    for (const auto &[id, code] : marks) {
        // Both values must agree, so an id that now belongs to a different code is not marked
        // again.
        if (table->Locate(QStringLiteral("id"), id) && Data1->ZTableCODEVDTCODE->value() == code)
            RxDBGridCode->setRowMarked(table->RecNo(), true);
    }
    if (!table->Locate(QStringLiteral("id"), current))
        table->First();
}

void TFormMain::linkCodePicker(CodePickerWindow *window)
{
    m_codePicker = window;
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring the window from the task bar sends a spontaneous show; only a real first
    // showing opens the data, so a restore never throws the user back to the first row.
    if (!event->spontaneous())
        apperror::run([this] { FormShow(this); });
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Starts as caFree. Only a handler that sets caNone keeps the window open, and in that case
    // the picker window stays open too.
    TCloseAction action = caFree;
    apperror::run([this, &action] { FormClose(this, action); });
    if (action == caNone) {
        event->ignore();
        return;
    }
    if (m_codePicker)
        m_codePicker->close();
    QMainWindow::closeEvent(event);
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the search line are handled here. The event then goes on to the base
    // filter and its result is returned, so the line still edits as usual.
    if (watched == EditFind && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        quint16 key = virtualKey(keyEvent);
        apperror::run([&] { EditFindKeyDown(EditFind, key, keyEvent->modifiers()); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::FormShow(QObject *)
{
    // The database path and the library location must be set before Connect.
    Data1->ZConnectionDict->setDatabase(QString::fromLatin1(DatabasePath));
    Data1->ZConnectionDict->setLibraryLocation(LibraryPath);
    Data1->ZConnectionDict->Connect();
    Data1->ZTableCODEVDT->Open();
    Data1->ZTableCODEVDT->First();
    FindState = 0;
}

void TFormMain::FormClose(QObject *, TCloseAction &)
{
    Data1->ZConnectionDict->Disconnect();
}

void TFormMain::MenuItem1Click(QObject *)
{
    // The find query and the table are closed before the connection they use is dropped.
    Data1->ZReadOnlyQueryFind->Close();
    Data1->ZTableCODEVDT->Close();
    Data1->ZConnectionDict->Disconnect();
    TApplication::Terminate();
}

void TFormMain::MenuItem2Click(QObject *)
{
    About->ShowModal();
}

void TFormMain::EditFindChange(QObject *)
{
    FindState = 0;
}

void TFormMain::EditFindKeyDown(QObject *Sender, quint16 &Key, Qt::KeyboardModifiers)
{
    if (Key == VK_RETURN)
        SpeedButtonFindClick(Sender);
}

QByteArray TFormMain::LUCase(const QByteArray &S, qint16 Mode)
{
    // Forwards to the free function of the same name.
    return ::LUCase(S, Mode);
}

void TFormMain::SpeedButtonFindClick(QObject *)
{
    const QByteArray T = EditFind->text().toUtf8();
    // An empty search text does nothing, not even a message.
    if (T.isEmpty())
        return;

    bool found = false;
    {
        // The hourglass for the search only: whatever cursor was there before comes back,
        // also when the database fails.
        const WaitCursor wait;
        // FindState goes to findStep together with the data module and the text.
        found = findStep(*Data1, T, FindState);
    }
    if (found)
        return;
    // A match the table could not keep in memory is there all the same: saying "не найден" of it
    // would be wrong.
    const bool pastRowsShown =
        Data1->ZTableCODEVDT->truncated() && !Data1->ZReadOnlyQueryFind->FieldByName(QStringLiteral("ID"))->isNull();
    TApplication::MessageBox(pastRowsShown ? QStringLiteral("Запись по запросу в базе есть, но её нет среди показанных "
                                                            "строк: для всей таблицы не хватило памяти.")
                                           : QStringLiteral("Код вида деятельности по запросу не найден!"),
                             QStringLiteral("Сообщение!"), MB_OK | MB_ICONINFORMATION);
}
