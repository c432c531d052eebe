/*
 * Runs the "Подбор кодов" window: each edit of the query line searches the picker's index, the
 * results fill a table, the entry selected there is shown with its chain of parents and its
 * children, and chosen codes gather in a picked list that is copied or saved to a file. A search
 * goes runQuery → search → showReading → results model → count text, then the selection is
 * restored and showPlace fills the place panes. The selection is kept both as an index row
 * (m_selected) and as its code (m_selectedCode), so that after the index is rebuilt the code can
 * be found again at a new row. While the code itself moves a table's current row, m_syncing is
 * true, so that move does not count as the user selecting an entry. Keys go through an event
 * filter installed on every child: isWindowKey decides which keys the window claims before a
 * control's shortcuts, windowKey runs them, and the two must give the same answer for each key.
 */
#include "forms/codepickerwindow.h"

#include "core/apperror.h"
#include "core/systemerror.h"
#include "core/wholefile.h"
#include "data/codepicker.h"
#include "data/dt1.h"
#include "data/pickrules.h"
#include "data/spelling.h"
#include "db/engineactivity.h"
#include "forms/pickedworkbook.h"
#include "forms/pickmodels.h"
#include "forms/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// More results than anyone reads; the count says how many there are in all.
constexpr int ShownResults = 500;
// Rows that come in while a query is shown are taken into it this often at most.
constexpr int RequeryMs = 300;
// Item data of the place lists: the entry's index row and its code. They are kept together so the
// entry can be found again by code when the row has moved (see rowOf).
constexpr int EntryRole = Qt::UserRole;
constexpr int CodeRole = Qt::UserRole + 1;

void describe(QWidget *widget, const QString &name, const QString &description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

// Both tables select one whole row, read-only. Tab leaves the table instead of moving between
// cells, so the tab order set in buildLayout holds.
QTableView *makeTable(QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(false);
    return view;
}

// The main Return key and the keypad's Enter are both taken.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Writes the whole file or nothing; why not, in Russian, or nothing.
QString wholeFileFailure(const QString &path, const QByteArray &bytes)
{
    // writeWholeFile gives 0 on success, else an error number, which systemErrorText turns into
    // words.
    const int error = writeWholeFile(path, bytes);
    return error == 0 ? QString() : systemErrorText(error);
}

// The formats the list is saved in, as the save dialog offers them, the workbook first.
enum class ListFormat { Workbook, Csv };
// These texts are both given to the dialog and compared with its selected filter, so each must
// stay the same in both places.
constexpr QStringView WorkbookFilter = u"Книга Excel (*.xlsx)";
constexpr QStringView CsvFilter = u"Таблица CSV (*.csv)";

// The format a file is saved in: the one its name ends in, else the one chosen in the dialog.
ListFormat listFormat(const QString &path, const QString &chosenFilter)
{
    // The suffix wins over the filter, in any case: "коды.CSV" is saved as CSV even with the
    // workbook filter chosen; "коды.txt" or "коды" follow the filter.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(u"xlsx", Qt::CaseInsensitive) == 0)
        return ListFormat::Workbook;
    if (suffix.compare(u"csv", Qt::CaseInsensitive) == 0)
        return ListFormat::Csv;
    return chosenFilter == CsvFilter ? ListFormat::Csv : ListFormat::Workbook;
}

} // namespace

// The models and the timer are made here, before buildLayout hands the models to the views and
// before the connections below use the timer.
CodePickerWindow::CodePickerWindow(CodePicker *picker, TData1 *data, QWidget *parent)
    : QMainWindow(parent, Qt::Window)
    , m_picker(picker)
    , m_data(data)
    , m_resultsModel(new PickResultsModel(picker, this))
    , m_pickedModel(new PickedCodesModel(&m_picked, this))
    , m_requery(new QTimer(this))
{
    setObjectName(QStringLiteral("CodePickerWindow"));
    setWindowTitle(QStringLiteral("Подбор кодов"));
    describe(this, QStringLiteral("Подбор кодов"),
             QStringLiteral("Поиск кодов ОКВЭД 2 по словам, которыми называют дело, и список выбранных кодов"));
    // The program ends with its main window, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildLayout();
    resize(980, 680);

    // Single-shot and started only when idle (see the indexChanged handler), so a stream of index
    // signals gives at most one search per RequeryMs: a signal at 0 ms leads to one search at 300
    // ms, whatever arrives meanwhile.
    m_requery->setSingleShot(true);
    m_requery->setInterval(RequeryMs);
    connect(m_requery, &QTimer::timeout, this, apperror::guarded([this] { runQuery(Requery::IndexChanged); }));
    // The results and the place panes name rows of the index as it was: searched again at once.
    connect(m_picker, &CodePicker::restarted, this, apperror::guarded([this] {
                // While hidden nothing is searched; open() searches again before showing.
                if (isVisible())
                    runQuery(Requery::IndexChanged);
            }));
    connect(m_picker, &CodePicker::indexChanged, this, [this] {
        // A running timer is not restarted, so steady signals cannot put the search off forever.
        if (isVisible() && !m_requery->isActive())
            m_requery->start();
    });
    connect(m_query, &QLineEdit::textChanged, this, apperror::guarded([this] {
                // An emptied query drops the words kept as typed, so the next query is read with
                // corrections again.
                if (m_query->text().trimmed().isEmpty())
                    m_asTyped.clear();
                runQuery(Requery::QueryEdited);
            }));
    connect(m_searchAsTyped, &QPushButton::clicked, this, apperror::guarded([this] { searchAsTyped(); }));
    connect(m_results->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            apperror::guarded([this](const QModelIndex &current) {
                // m_syncing is set while this window moves the current row itself; then nothing
                // happens here, so only a move by the user selects an entry.
                if (!m_syncing && current.isValid())
                    selectEntry(m_resultsModel->entryAt(current.row()));
            }));
    connect(m_results, &QAbstractItemView::doubleClicked, this, apperror::guarded([this] { addSelected(); }));
    for (QListWidget *list : { m_chain, m_children }) {
        // The lists are filled anew for the entry selected: only once the click is over.
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            // Row and code are copied out now, because showPlace clears the list and deletes this
            // item.
            const int row = item->data(EntryRole).toInt();
            const QString code = item->data(CodeRole).toString();
            QMetaObject::invokeMethod(this, apperror::guarded([this, row, code] { selectEntry(rowOf(row, code)); }),
                                      Qt::QueuedConnection);
        });
    }
    // Remove and Main need a current row in the picked list.
    connect(m_pickedView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        m_remove->setEnabled(!currentPickedCode().isEmpty());
        m_main->setEnabled(!currentPickedCode().isEmpty());
    });
    connect(m_add, &QPushButton::clicked, this, apperror::guarded([this] { addSelected(); }));
    connect(m_remove, &QPushButton::clicked, this, apperror::guarded([this] { removeCurrent(); }));
    connect(m_main, &QPushButton::clicked, this, apperror::guarded([this] { markMain(); }));
    connect(m_copy, &QPushButton::clicked, this, apperror::guarded([this] { copyList(); }));
    connect(m_save, &QPushButton::clicked, this, apperror::guarded([this] { saveList(); }));

    // The window's keys work wherever the focus is in it; a key its control uses itself (Delete
    // in the query line, Ctrl+C on a selected query text) stays that control's.
    for (QWidget *watched : findChildren<QWidget *>())
        watched->installEventFilter(this);
    // An empty current code matches nothing: this only sets the warning and the buttons for the
    // empty list; runQuery then shows the empty query's results.
    pickedChanged(QString());
    runQuery(Requery::QueryEdited);
}

CodePickerWindow::~CodePickerWindow() = default;

// Creates every control, their accessible names and the layout, and sets the tab order; the
// constructor's connections use the members set here, so it must run first.
void CodePickerWindow::buildLayout()
{
    auto *queryLabel = new QLabel(QStringLiteral("&Запрос:"), this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("query"));
    m_query->setPlaceholderText(
        QStringLiteral("Чем занимается организация? Например: кофейня, ремонт автомобилей, 62.01"));
    m_query->setClearButtonEnabled(true);
    describe(
        m_query, QStringLiteral("Запрос"),
        QStringLiteral("Слова, которыми называют дело, или код в любой записи; результаты появляются по мере ввода. "
                       "Стрелка вниз переходит к найденным кодам"));
    queryLabel->setBuddy(m_query);

    // How the query was read, when otherwise than typed: corrected, switched to the other
    // layout, words found nowhere.
    m_reading = new QLabel(this);
    m_reading->setObjectName(QStringLiteral("reading"));
    m_reading->setWordWrap(true);
    // Plain text, so typed words are shown as they are, whatever characters they hold.
    m_reading->setTextFormat(Qt::PlainText);
    describe(m_reading, QStringLiteral("Как понят запрос"),
             QStringLiteral("Исправленные слова, слова в другой раскладке и слова, которые не нашлись"));
    m_searchAsTyped = new QPushButton(QStringLiteral("Искать как написано"), this);
    m_searchAsTyped->setObjectName(QStringLiteral("asTyped"));
    m_searchAsTyped->setFlat(true);
    // Kept out of the tab chain; from the keyboard the same action is Ctrl+Z in the query line,
    // handled by windowKey.
    m_searchAsTyped->setFocusPolicy(Qt::NoFocus);
    m_searchAsTyped->setCursor(Qt::PointingHandCursor);
    describe(m_searchAsTyped, QStringLiteral("Искать как написано"),
             QStringLiteral("Искать слова запроса такими, как они набраны, без исправлений (Ctrl+Z в строке запроса)"));

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    describe(m_count, QStringLiteral("Сколько найдено"), QStringLiteral("Число найденных кодов"));

    m_results = makeTable(this);
    m_results->setObjectName(QStringLiteral("results"));
    m_results->setModel(m_resultsModel);
    // The name column takes the spare width; the code column stays 90 pixels.
    m_results->horizontalHeader()->setSectionResizeMode(PickResultsModel::NameColumn, QHeaderView::Stretch);
    m_results->setColumnWidth(PickResultsModel::CodeColumn, 90);
    m_results->setItemDelegateForColumn(PickResultsModel::NameColumn, new PickNameDelegate(m_results));
    describe(
        m_results, QStringLiteral("Найденные коды"),
        QStringLiteral("Код, наименование, уровень и подходит ли код для формы регистрации (четыре цифры и больше). "
                       "Enter, Insert или двойной щелчок добавляют код в список выбранных"));

    auto *placeBox = new QGroupBox(QStringLiteral("Место в классификаторе"), this);
    m_chain = new QListWidget(placeBox);
    m_chain->setObjectName(QStringLiteral("chain"));
    describe(m_chain, QStringLiteral("Место в классификаторе"),
             QStringLiteral("Путь от раздела до выбранного кода; щелчок или Enter выбирает код"));
    auto *childrenLabel = new QLabel(QStringLiteral("&Входящие коды:"), placeBox);
    m_children = new QListWidget(placeBox);
    m_children->setObjectName(QStringLiteral("children"));
    describe(m_children, QStringLiteral("Входящие коды"),
             QStringLiteral("Коды на ступень ниже выбранного; щелчок или Enter выбирает код"));
    childrenLabel->setBuddy(m_children);
    // Long names wrap rather than run past the edge.
    for (QListWidget *list : { m_chain, m_children }) {
        list->setWordWrap(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setResizeMode(QListView::Adjust);
    }
    auto *placeLayout = new QVBoxLayout(placeBox);
    // Of the spare height the chain gets two parts and the children three.
    placeLayout->addWidget(m_chain, 2);
    placeLayout->addWidget(childrenLabel);
    placeLayout->addWidget(m_children, 3);

    auto *pickedBox = new QGroupBox(QStringLiteral("Выбранные коды"), this);
    m_pickedView = makeTable(pickedBox);
    m_pickedView->setObjectName(QStringLiteral("picked"));
    m_pickedView->setModel(m_pickedModel);
    m_pickedView->horizontalHeader()->setSectionResizeMode(PickedCodesModel::NameColumn, QHeaderView::Stretch);
    m_pickedView->setColumnWidth(PickedCodesModel::CodeColumn, 90);
    describe(m_pickedView, QStringLiteral("Выбранные коды"),
             QStringLiteral("Основной код первым, остальные по порядку кодов. Delete убирает код, Ctrl+M делает его "
                            "основным, Ctrl+C копирует список, Ctrl+S сохраняет его в файл"));
    m_warning = new QLabel(pickedBox);
    m_warning->setObjectName(QStringLiteral("shortCodeWarning"));
    m_warning->setWordWrap(true);
    describe(m_warning, QStringLiteral("Предупреждение"), QStringLiteral("Коды, которые форма регистрации не примет"));

    m_add = new QPushButton(QStringLiteral("Добавить"), this);
    m_add->setObjectName(QStringLiteral("add"));
    describe(m_add, QStringLiteral("Добавить"), QStringLiteral("Добавить выбранный код в список (Insert)"));
    m_remove = new QPushButton(QStringLiteral("Убрать"), pickedBox);
    m_remove->setObjectName(QStringLiteral("remove"));
    describe(m_remove, QStringLiteral("Убрать"), QStringLiteral("Убрать код из списка (Delete)"));
    m_main = new QPushButton(QStringLiteral("Основной"), pickedBox);
    m_main->setObjectName(QStringLiteral("main"));
    describe(m_main, QStringLiteral("Основной"), QStringLiteral("Сделать код основным видом деятельности (Ctrl+M)"));
    m_copy = new QPushButton(QStringLiteral("Копировать"), pickedBox);
    m_copy->setObjectName(QStringLiteral("copy"));
    describe(m_copy, QStringLiteral("Копировать"),
             QStringLiteral("Скопировать список: код и наименование через табуляцию (Ctrl+C)"));
    m_save = new QPushButton(QStringLiteral("Сохранить…"), pickedBox);
    m_save->setObjectName(QStringLiteral("save"));
    describe(m_save, QStringLiteral("Сохранить"),
             QStringLiteral("Сохранить список в книгу Excel или в файл CSV (Ctrl+S)"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : { m_remove, m_main, m_copy, m_save })
        buttons->addWidget(button);
    buttons->addStretch();
    auto *pickedLayout = new QVBoxLayout(pickedBox);
    pickedLayout->addWidget(m_pickedView);
    pickedLayout->addWidget(m_warning);
    pickedLayout->addLayout(buttons);

    m_status = statusBar();
    m_status->setObjectName(QStringLiteral("status"));
    describe(m_status, QStringLiteral("Состояние"), QString());
    // The status message is copied into the accessible description, so assistive tools get it too.
    connect(m_status, &QStatusBar::messageChanged, m_status,
            [this](const QString &message) { m_status->setAccessibleDescription(message); });

    auto *lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(placeBox);
    lower->addWidget(pickedBox);
    // Neither pane can be dragged shut.
    lower->setChildrenCollapsible(false);

    auto *resultsPane = new QWidget(this);
    auto *resultsLayout = new QVBoxLayout(resultsPane);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(m_count, 1);
    countRow->addWidget(m_add);
    resultsLayout->addLayout(countRow);
    resultsLayout->addWidget(m_results);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(resultsPane);
    split->addWidget(lower);
    // The results take three parts of the height to the lower panes' two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto *queryRow = new QHBoxLayout;
    queryRow->addWidget(queryLabel);
    queryRow->addWidget(m_query, 1);
    auto *readingRow = new QHBoxLayout;
    readingRow->addWidget(m_reading, 1);
    readingRow->addWidget(m_searchAsTyped);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(queryRow);
    layout->addLayout(readingRow);
    layout->addWidget(split, 1);
    setCentralWidget(central);

    setTabOrder(m_query, m_results);
    setTabOrder(m_results, m_add);
    setTabOrder(m_add, m_chain);
    setTabOrder(m_chain, m_children);
    setTabOrder(m_children, m_pickedView);
    setTabOrder(m_pickedView, m_remove);
    setTabOrder(m_remove, m_main);
    setTabOrder(m_main, m_copy);
    setTabOrder(m_copy, m_save);
}

void CodePickerWindow::open()
{
    // A hidden window ignored index changes, so it searches again before it is shown.
    if (!isVisible())
        runQuery(Requery::IndexChanged);
    // Only the first opening is placed; later ones keep wherever the user left the window.
    if (!m_placed) {
        // Opened first over the middle of the screen the main window is on.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
        // With no screen known the window stays where Qt puts it.
        if (screen)
            move(centredWindowPosition(frameGeometry().size(), screen->availableGeometry()));
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
    m_query->setFocus(Qt::ShortcutFocusReason);
    // The spelling dictionary takes a moment to load: now, once the window is painted, rather
    // than at the first word typed wrong.
    QTimer::singleShot(0, this, [] { Speller::system().load(); });
}

void CodePickerWindow::keyPressEvent(QKeyEvent *event)
{
    // Reaches keys that arrive at the window itself; keys at its children come through
    // eventFilter.
    if (!windowKey(this, event))
        QMainWindow::keyPressEvent(event);
}

// Runs the window's own key and returns true when the key was one; every other key returns false
// for its control to handle. Only Ctrl and no modifier are taken, with Alt and Shift counted, so
// Shift+Delete or Ctrl+Shift+C fall through; the keypad modifier is ignored, so the keypad's
// Insert works.
bool CodePickerWindow::windowKey(QObject *watched, const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const auto run = [](auto handler) {
        apperror::run(handler);
        return true;
    };
    if (modifiers == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Escape:
            return run([this] { close(); });
        case Qt::Key_Insert:
            return run([this] { addSelected(); });
        case Qt::Key_Delete:
            // Outside the picked list the && stops before the action, so Delete stays with the
            // control, such as the query line.
            return watched == m_pickedView && run([this] { removeCurrent(); });
        default:
            return false;
        }
    }
    if (modifiers != Qt::ControlModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Z:
        // Ctrl+Z belongs to the window only in the query line, and only when the query was read
        // otherwise than typed; otherwise it is the line's own undo.
        return watched == m_query && m_readingChanged && run([this] { searchAsTyped(); });
    case Qt::Key_M:
        return run([this] { markMain(); });
    case Qt::Key_S:
        return run([this] { saveList(); });
    case Qt::Key_C:
        if (watched == m_query && m_query->hasSelectedText())
            return false;
        return run([this] { copyList(); });
    default:
        return false;
    }
}

bool CodePickerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys of this window come before the shortcuts of any control in it.
        auto *key = static_cast<QKeyEvent *>(event);
        if (isWindowKey(watched, key))
            key->accept();
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (windowKey(watched, key))
        return true;
    // Any other Ctrl or Alt key goes on to the control untouched.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QMainWindow::eventFilter(watched, event);
    // Down or Enter in the query line moves to the results, making the first row current when none
    // is. The key is swallowed even with no results.
    if (watched == m_query && (key->key() == Qt::Key_Down || isEnter(key))) {
        if (m_resultsModel->rowCount() > 0) {
            m_results->setFocus(Qt::TabFocusReason);
            if (!m_results->currentIndex().isValid())
                m_results->setCurrentIndex(m_resultsModel->index(0, PickResultsModel::CodeColumn));
        }
        return true;
    }
    if (watched == m_results) {
        if (isEnter(key)) {
            apperror::run([this] { addSelected(); });
            return true;
        }
        // Up on the first row, or with no current row (row -1), goes back to the query line.
        if (key->key() == Qt::Key_Up && m_results->currentIndex().row() <= 0) {
            m_query->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Enter in a place list selects like a click, and is swallowed even with no current item.
    if ((watched == m_chain || watched == m_children) && isEnter(key)) {
        if (const QListWidgetItem *item = static_cast<QListWidget *>(watched)->currentItem())
            apperror::run([this, item] { selectEntry(placeRow(item)); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Must agree with windowKey for every key: a key claimed here but not run there would be lost.
bool CodePickerWindow::isWindowKey(QObject *watched, const QKeyEvent *key) const
{
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (modifiers == Qt::NoModifier)
        return key->key() == Qt::Key_Escape || key->key() == Qt::Key_Insert
            || (key->key() == Qt::Key_Delete && watched == m_pickedView);
    if (modifiers != Qt::ControlModifier)
        return false;
    if (key->key() == Qt::Key_C)
        return !(watched == m_query && m_query->hasSelectedText());
    if (key->key() == Qt::Key_Z)
        return watched == m_query && m_readingChanged;
    return key->key() == Qt::Key_M || key->key() == Qt::Key_S;
}

void CodePickerWindow::runQuery(Requery why)
{
    // This search covers any pending requery.
    m_requery->stop();
    // A requery keeps the status message; only an edit clears it.
    if (why == Requery::QueryEdited)
        m_status->clearMessage();
    CodeIndex::Options options;
    options.asTyped = m_asTyped;
    CodeIndex::Result result = m_picker->index().search(m_query->text(), ShownResults, options);
    showReading(result.reading);
    {
        // The model's reset moves the current row; m_syncing keeps that from selecting an entry.
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        m_resultsModel->setResult(std::move(result));
    }
    // Read back from the model, as the result was moved into it.
    const CodeIndex::Result &shown = m_resultsModel->result();
    QString count = QStringLiteral("Найдено: %1").arg(shown.total);
    // With 812 found and 500 shown: "Найдено: 812, показаны первые 500".
    if (shown.total > int(shown.rows.size()))
        count += QStringLiteral(", показаны первые %1").arg(shown.rows.size());
    if (!m_picker->complete())
        count += QStringLiteral(" (справочник ещё читается, найдено среди первых %1 строк)")
                     .arg(m_picker->index().rowCount());
    m_count->setText(count);
    m_count->setAccessibleDescription(count);

    // modelRow is the selected entry's row among the shown results, -1 when it is not shown.
    const int row = selectedRow();
    const int modelRow = row >= 0 ? m_resultsModel->modelRowOf(row) : -1;
    // After an edit, a selection that is not among the new results is dropped.
    if (why == Requery::QueryEdited && modelRow < 0)
        return forgetSelection();
    // The code no longer found in a complete index is gone from the table, so the user is told.
    // While the table is still being read, a missing code may simply not have arrived yet.
    if (row < 0 && !m_selectedCode.isEmpty() && m_picker->complete()) {
        m_status->showMessage(QStringLiteral("Кода %1 больше нет в справочнике: база изменилась, выбор снят. "
                                             "Выберите код заново.")
                                  .arg(m_selectedCode));
        return forgetSelection();
    }
    // While the table is read again and the index has not reached the code yet, the code stays
    // selected with nothing shown for it.
    if (row >= 0)
        m_selected = row;
    if (modelRow >= 0) {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        m_results->setCurrentIndex(m_resultsModel->index(modelRow, PickResultsModel::CodeColumn));
    }
    showPlace(row);
}

void CodePickerWindow::showReading(const CodeIndex::Reading &reading)
{
    // Each change is shown as "typed → read"; an empty list gives no note.
    const auto changes = [](const QString &what, const QList<CodeIndex::Change> &changes) {
        QStringList texts;
        for (const CodeIndex::Change &change : changes)
            texts.append(change.typed + QStringLiteral(" → ") + change.read);
        return texts.isEmpty() ? QString() : what + texts.join(QStringLiteral(", "));
    };
    QStringList notes;
    for (const QString &note : { changes(QStringLiteral("Исправлено: "), reading.corrected),
                                 changes(QStringLiteral("Раскладка: "), reading.switched),
                                 reading.unmatched.isEmpty()
                                     ? QString()
                                     : QStringLiteral("Не учтено: ") + reading.unmatched.join(QStringLiteral(", ")) }) {
        if (!note.isEmpty())
            notes.append(note);
    }
    // For example a corrected word and one found nowhere give "Исправлено: рестаран → ресторан. Не
    // учтено: абв".
    const QString text = notes.join(QStringLiteral(". "));
    m_reading->setText(text);
    m_reading->setAccessibleDescription(text);
    m_reading->setVisible(!text.isEmpty());
    // Only corrections and layout switches can be undone by searching as typed; words found
    // nowhere cannot, so they do not show the button or enable Ctrl+Z.
    m_readingChanged = !reading.corrected.isEmpty() || !reading.switched.isEmpty();
    m_searchAsTyped->setVisible(m_readingChanged);
}

void CodePickerWindow::searchAsTyped()
{
    // The typed forms of the current result's changes are added to m_asTyped, which grows until
    // the query is emptied.
    const CodeIndex::Reading &reading = m_resultsModel->result().reading;
    for (const QList<CodeIndex::Change> *changes : { &reading.corrected, &reading.switched }) {
        for (const CodeIndex::Change &change : *changes)
            m_asTyped.append(change.typed);
    }
    runQuery(Requery::QueryEdited);
}

QString CodePickerWindow::entryText(int row) const
{
    return m_picker->index().code(row) + QStringLiteral(" — ") + m_picker->name(row);
}

// The stored row is trusted only if it still holds the code; otherwise the code is looked up. An
// item saved at row 120 for "62.01" whose row now holds another code is found by code instead. An
// empty code gives -1.
int CodePickerWindow::rowOf(int row, const QString &code) const
{
    if (code.isEmpty())
        return -1;
    const CodeIndex &index = m_picker->index();
    if (row >= 0 && row < index.rowCount() && index.code(row) == code)
        return row;
    return index.rowOfCode(code);
}

int CodePickerWindow::placeRow(const QListWidgetItem *item) const
{
    return rowOf(item->data(EntryRole).toInt(), item->data(CodeRole).toString());
}

void CodePickerWindow::forgetSelection()
{
    m_selected = -1;
    m_selectedCode.clear();
    showPlace(-1);
}

void CodePickerWindow::selectEntry(int row)
{
    // A row of -1 or past the index, as rowOf may give, changes nothing.
    if (row < 0 || row >= m_picker->index().rowCount())
        return;
    m_selected = row;
    m_selectedCode = m_picker->index().code(row);
    m_status->clearMessage();
    // An entry reached through the place panes may not be among the results; then the results
    // table has no current row.
    const int modelRow = m_resultsModel->modelRowOf(row);
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        if (modelRow >= 0)
            m_results->setCurrentIndex(m_resultsModel->index(modelRow, PickResultsModel::CodeColumn));
        else
            m_results->selectionModel()->clear();
    }
    showPlace(row);

    // The main window's grid follows, as long as it shows the entry; selected while engine work
    // lets events through, once that work has ended.
    TDataSet *table = m_data ? m_data->ZTableCODEVDT : nullptr;
    // Only when the main window's table is the one the picker reads, and it is open.
    if (table && table == m_picker->table() && table->Active()) {
        const QVariant id = m_picker->id(row, m_data->ZTableCODEVDTid);
        if (!id.isNull()) {
            // The QPointer lets the deferred call skip a table deleted before the engine is idle.
            EngineActivity::instance().whenIdle(this, "follow", [table = QPointer<TDataSet>(table), id] {
                if (table && table->Active())
                    table->Locate(QStringLiteral("id"), id);
            });
        }
    }
}

void CodePickerWindow::showPlace(int row)
{
    m_chain->clear();
    m_children->clear();
    // Add is enabled exactly when an entry is shown.
    m_add->setEnabled(row >= 0);
    if (row < 0)
        return;
    const CodeIndex &index = m_picker->index();
    const std::vector<int> chain = index.chain(row);
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        // Three spaces per depth: the section flush left, its class indented 3, the subclass 6,
        // and so on.
        auto *item = new QListWidgetItem(QString(int(depth) * 3, QLatin1Char(' ')) + entryText(chain[depth]), m_chain);
        item->setData(EntryRole, chain[depth]);
        item->setData(CodeRole, index.code(chain[depth]));
        item->setToolTip(entryText(chain[depth]));
        // The selected entry is bold and current in the chain.
        if (chain[depth] == row) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            m_chain->setCurrentItem(item);
        }
    }
    for (const int child : index.children(row)) {
        auto *item = new QListWidgetItem(entryText(child), m_children);
        item->setData(EntryRole, child);
        item->setData(CodeRole, index.code(child));
        item->setToolTip(entryText(child));
    }
}

void CodePickerWindow::addSelected()
{
    // The selected entry, even when it is not among the shown results.
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString code = m_picker->index().code(row);
    m_picked.add(code, m_picker->name(row));
    pickedChanged(code);
}

QString CodePickerWindow::currentPickedCode() const
{
    const QModelIndex current = m_pickedView->currentIndex();
    // The view's row is checked against the list, which may have shrunk since.
    if (!current.isValid() || current.row() >= m_picked.size())
        return QString();
    return m_picked.items().at(current.row()).code;
}

void CodePickerWindow::removeCurrent()
{
    const QString code = currentPickedCode();
    if (code.isEmpty())
        return;
    // Taken before removal; the code that then holds the same row becomes current, or the last one
    // when the last was removed: removing row 2 of 3 gives min(2, 1) = row 1.
    const int row = m_pickedView->currentIndex().row();
    m_picked.remove(code);
    pickedChanged(m_picked.isEmpty() ? QString()
                                     : m_picked.items().at(std::min<qsizetype>(row, m_picked.size() - 1)).code);
}

void CodePickerWindow::markMain()
{
    QString code = currentPickedCode();
    // With a single code and none current, that code is the one meant.
    if (code.isEmpty() && m_picked.size() == 1)
        code = m_picked.items().front().code;
    if (code.isEmpty())
        return;
    m_picked.setMain(code);
    pickedChanged(code);
}

void CodePickerWindow::pickedChanged(const QString &current)
{
    // The list's order can change (the main code goes first), so the current row is found again by
    // code.
    m_pickedModel->refresh();
    for (qsizetype i = 0; i < m_picked.size(); ++i) {
        if (m_picked.items().at(i).code == current)
            m_pickedView->setCurrentIndex(m_pickedModel->index(int(i), PickedCodesModel::CodeColumn));
    }
    // The short codes are named in the warning, which is hidden when there are none.
    const QStringList shortCodes = m_picked.shortCodes();
    m_warning->setText(shortCodes.isEmpty()
                           ? QString()
                           : QStringLiteral("Коды короче четырёх цифр форма регистрации не примет: %1. Выберите "
                                            "вместо них коды на уровень ниже.")
                                 .arg(shortCodes.join(QStringLiteral(", "))));
    m_warning->setVisible(!shortCodes.isEmpty());
    m_remove->setEnabled(!currentPickedCode().isEmpty());
    m_main->setEnabled(!currentPickedCode().isEmpty());
    m_copy->setEnabled(!m_picked.isEmpty());
    m_save->setEnabled(!m_picked.isEmpty());
    m_pickedView->setAccessibleDescription(
        QStringLiteral("В списке кодов: %1. Основной код первым, остальные по порядку кодов. Delete убирает код, "
                       "Ctrl+M делает его основным, Ctrl+C копирует список, Ctrl+S сохраняет его в файл")
            .arg(m_picked.size()));
}

void CodePickerWindow::copyList()
{
    if (m_picked.isEmpty())
        return;
    QApplication::clipboard()->setText(m_picked.clipboardText());
}

void CodePickerWindow::saveList()
{
    if (m_picked.isEmpty())
        return;
    QFileDialog dialog(this, QStringLiteral("Сохранить выбранные коды"));
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({ WorkbookFilter.toString(), CsvFilter.toString() });
    // The default suffix is added to a name typed without one; changing the filter changes it (see
    // below).
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(QStringLiteral("Коды ОКВЭД.xlsx"));
    // The dialog puts the chosen format's suffix in place of the name's; a name typed without one
    // gets it too.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter == CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QString failure;
    // A workbook can fail in the making, before anything is written; then the file is never
    // touched.
    if (listFormat(path, dialog.selectedNameFilter()) == ListFormat::Workbook) {
        const PickedWorkbook workbook = makePickedWorkbook(m_picked);
        failure = workbook.failure;
        if (failure.isEmpty())
            failure = wholeFileFailure(path, workbook.bytes);
    } else {
        failure = wholeFileFailure(path, m_picked.csv());
    }
    // Both failures leave the list in the window; the message names the path in the system's own
    // form.
    if (!failure.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Список не сохранён"),
                              QStringLiteral("Список не сохранён в файл «%1»: %2.\nСписок остался в окне, а файл, "
                                             "если он уже был, не изменён. Выберите другую папку или имя файла.")
                                  .arg(QDir::toNativeSeparators(path), failure));
    }
}
