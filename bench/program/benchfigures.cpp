// The figures of bench_tarlis: each the program's work on its real windows and data module, and
// beside it the same work done directly with the SQLite C API (bench/README.md lists them).

#include "benchfigures.h"

#include "benchharness.h"
#include "data/codepicker.h"
#include "data/spelling.h"
#include "data/dt1.h"
#include "forms/codepickerwindow.h"
#include "data/findsearch.h"
#include "data/findstep.h"
#include "forms/mnfrm.h"
#include "grid/tfilterheader.h"
#include "grid/trxdbgrid.h"
#include "widgets/tdbnavigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QKeyEvent>

#include <random>

namespace {

void benchOpen(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    measurePair(
        state, [] { Data1->ZConnectionDict->Disconnect(); },
        [] {
            FormMain->FormShow(FormMain);
            repaintGrid();
        },
        [&table] {
            Engine engine(table.path);
            sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT");
            for (int row = 0; row < FirstScreenRows && sqlite3_step(statement) == SQLITE_ROW; ++row)
                readRow(statement);
        });
    Data1->ZTableCODEVDT->fetchAll();
}

void benchFindNew(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    // Locating by id builds its index once, at the first search of a run.
    Data1->ZTableCODEVDT->Locate(QStringLiteral("ID"), 1);
    measurePair(
        state, [&table] { setSearchText(table.findText); },
        [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [&table] { engineFind(table, table.findText); });
    state.counters["matches"] = double(findMatches(table, table.findText));
}

void benchFindStep(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    setSearchText(table.findText);
    FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind);
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare(FindStatement);
    bindFind(statement, table.findText);
    measurePair(
        state, nullptr, [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [statement] {
            if (sqlite3_step(statement) != SQLITE_ROW) {
                sqlite3_reset(statement);
                sqlite3_step(statement);
            }
            readRow(statement);
        });
}

// Locating one id at random: on the browse dataset alone (the data layer's own cost), or in
// the running program, where the grid then follows the current row to wherever it is.
void locateRandomIds(benchmark::State &state, const BenchTable &table, TZTable *dataSet)
{
    dataSet->Locate(QStringLiteral("ID"), 1);
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> ids(1, std::max<std::int64_t>(1, table.rows));
    std::int64_t id = 1;
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT WHERE id = ?");
    measurePair(
        state, [&] { id = ids(random); },
        [&] { benchmark::DoNotOptimize(dataSet->Locate(QStringLiteral("ID"), qlonglong(id))); },
        [&id, statement] {
            sqlite3_bind_int64(statement, 1, id);
            if (sqlite3_step(statement) == SQLITE_ROW)
                readRow(statement);
            sqlite3_reset(statement);
        });
}

void benchLocate(benchmark::State &state, const BenchTable &table)
{
    TData1 data;
    data.ZConnectionDict->setDatabase(table.path);
    data.ZConnectionDict->Connect();
    data.ZTableCODEVDT->Open();
    data.ZTableCODEVDT->fetchAll();
    locateRandomIds(state, table, data.ZTableCODEVDT);
}

void benchLocateInGrid(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    locateRandomIds(state, table, Data1->ZTableCODEVDT);
}

void benchPageDown(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->setFocus();
    Data1->ZTableCODEVDT->First();
    repaintGrid();
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT * FROM CODEVDT WHERE rowid > ? ORDER BY rowid LIMIT 20");
    std::int64_t lastRowid = 0;
    measurePair(
        state,
        [grid] {
            if (Data1->ZTableCODEVDT->RecNo() >= Data1->ZTableCODEVDT->RecordCount() - 1) {
                Data1->ZTableCODEVDT->First();
                repaintGrid();
            }
        },
        [grid] {
            QTest::keyClick(grid, Qt::Key_PageDown);
            grid->viewport()->repaint();
        },
        [&lastRowid, statement] {
            sqlite3_bind_int64(statement, 1, lastRowid);
            int rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                readRow(statement);
                lastRowid = sqlite3_column_int64(statement, 0);
                ++rows;
            }
            sqlite3_reset(statement);
            if (rows == 0)
                lastRowid = 0;
        });
}

// When a figure's work starts: at once after opening, while the rows still arrive once their
// row ids have come (as a person who looks at the first screen before acting meets it), or with
// every row read.
enum class When { AtOnce, RowsArriving, Loaded };

const char *nameOf(When when)
{
    switch (when) {
    case When::AtOnce:
        return "AtOnce/";
    case When::RowsArriving:
        return "RowsArriving/";
    case When::Loaded:
        return "Loaded/";
    }
    return "";
}

void prepareFor(When when)
{
    if (when == When::Loaded) {
        loadEverything();
        return;
    }
    reopen();
    if (when == When::RowsArriving) {
        while (!Data1->ZTableCODEVDT->recordCountKnown())
            QApplication::processEvents();
    }
}

// Going to the table's last row with the navigator's Last or with Ctrl+End in the grid; the
// engine counts the rows and reads the last ones by row id. The counter true_end says whether the
// program landed on the table's true last row, and rows_arriving whether rows were still arriving
// when it did.
void benchToEnd(benchmark::State &state, const BenchTable &table, When when, bool byKey)
{
    programFor(table);
    Engine engine(table.path);
    sqlite3_stmt *count = engine.prepare("SELECT count(*) FROM CODEVDT");
    sqlite3_stmt *last = engine.prepare("SELECT * FROM CODEVDT ORDER BY rowid DESC LIMIT 20");
    bool trueEnd = true;
    bool arriving = true;
    measurePair(
        state, [when] { prepareFor(when); },
        [&] {
            TRxDBGrid *grid = FormMain->RxDBGridCode;
            if (byKey) {
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            } else {
                QTest::mouseClick(FormMain->DBNavigator1->button(nbLast), Qt::LeftButton);
            }
            grid->viewport()->repaint();
            const TZTable *browse = Data1->ZTableCODEVDT;
            trueEnd = trueEnd && browse->recordCountKnown() && browse->RecNo() == browse->RecordCount() - 1
                && browse->RecordCount() == table.rows;
            arriving = arriving && browse->loading();
        },
        [count, last] {
            for (sqlite3_stmt *statement : { count, last }) {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    readRow(statement);
                sqlite3_reset(statement);
            }
        });
    state.counters["true_end"] = trueEnd ? 1 : 0;
    state.counters["rows_arriving"] = arriving ? 1 : 0;
    loadEverything();
}

// A new search.
void benchFindWhile(benchmark::State &state, const BenchTable &table, When when)
{
    programFor(table);
    measurePair(
        state,
        [&] {
            prepareFor(when);
            setSearchText(table.findText);
        },
        [] { FormMain->SpeedButtonFindClick(FormMain->SpeedButtonFind); },
        [&table] { engineFind(table, table.findText); });
    loadEverything();
}

void benchQuickFilter(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    grid->executeCommand(rxgcShowQuickFilter);
    QLineEdit *editor = grid->filterHeader()->editor(1);
    const QStringList keystrokes = { QStringLiteral("торг"), QStringLiteral("торго") };
    int next = 0;
    Engine engine(table.path);
    sqlite3_stmt *statement = engine.prepare("SELECT id FROM CODEVDT WHERE NAME LIKE ?");
    measurePair(
        state, nullptr,
        [&] {
            editor->setText(keystrokes.at(next));
            emit grid->filterHeader()->filtersChanged();
            grid->viewport()->repaint();
        },
        [&] {
            bindText(statement, 1, '%' + keystrokes.at(next).toUtf8() + '%');
            while (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            sqlite3_reset(statement);
            next = 1 - next;
        });
    grid->executeCommand(rxgcHideQuickFilter);
}

// The grid's own tools, each against the engine doing the nearest thing in SQL.
void benchGridTool(benchmark::State &state, const BenchTable &table, const QString &tool)
{
    programFor(table);
    TRxDBGrid *grid = FormMain->RxDBGridCode;
    Engine engine(table.path);
    bool flip = false;
    std::function<void()> ours;
    sqlite3_stmt *statement = nullptr;
    if (tool == QLatin1String("Filter")) {
        statement = engine.prepare("SELECT id FROM CODEVDT WHERE NAME LIKE '%торговля%' OR CODE LIKE '4%'");
        ours = [&] {
            flip = !flip;
            grid->setFilter(flip ? TGridFilter { { { 1, TFilterOperator::Contains, QStringLiteral("ТОРГОВЛЯ") },
                                                   { 0, TFilterOperator::StartsWith, QStringLiteral("4") } },
                                                 false }
                                 : TGridFilter());
        };
    } else if (tool == QLatin1String("Sort")) {
        statement = engine.prepare("SELECT id FROM CODEVDT ORDER BY NAME");
        ours = [&] {
            flip = !flip;
            grid->setSortKeys(flip ? QList<TSortKey> { { 1, false } } : QList<TSortKey>());
        };
    } else if (tool == QLatin1String("MarkAll")) {
        statement = engine.prepare("SELECT id FROM CODEVDT");
        ours = [&] {
            flip = !flip;
            grid->executeCommand(flip ? rxgcSelectAll : rxgcDeSelectAll);
        };
    } else if (tool == QLatin1String("InvertMarks")) {
        statement = engine.prepare("SELECT id FROM CODEVDT");
        ours = [&] { grid->executeCommand(rxgcInvertSelection); };
    } else {
        statement = engine.prepare("SELECT max(length(CODE)), max(length(NAME)) FROM CODEVDT");
        ours = [&] { grid->executeCommand(rxgcOptimizeColumnsWidth); };
    }
    measurePair(
        state, nullptr,
        [&] {
            ours();
            grid->viewport()->repaint();
        },
        [statement] {
            while (sqlite3_step(statement) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            sqlite3_reset(statement);
        });
    grid->setFilter({});
    grid->setSortKeys({});
    grid->executeCommand(rxgcDeSelectAll);
    grid->setColumnWidth(0, 100);
    grid->setColumnWidth(1, 620);
}

// What a clerk types into "Подбор кодов" and, for comparison, into the search line.
const QStringList EverydayTexts = {
    QStringLiteral("кофейня"),        QStringLiteral("ремонт автомобилей"),
    QStringLiteral("грузоперевозки"), QStringLiteral("разработка программ"),
    QStringLiteral("сдача квартир"),  QStringLiteral("6201"),
};

CodePicker *codePicker()
{
    return Data1->findChild<CodePicker *>();
}

// What a clerk types with every word misspelt, as people do; each pass misspells them anew (a
// letter left out, doubled, or swapped with the next), so that few answers are kept from before.
const QStringList MisspeltTexts = {
    QStringLiteral("ремот телефонов"), QStringLiteral("бугалтерия"), QStringLiteral("гастиница"),
    QStringLiteral("рестаран"),        QStringLiteral("автосервес"), QStringLiteral("ветеренарная клиника"),
};

QString misspeltAgain(const QString &text, std::uint32_t &seed)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        seed = seed * 1664525u + 1013904223u;
        const qsizetype at = 1 + qsizetype(seed >> 8) % (word.size() - 2);
        switch ((seed >> 4) % 3) {
        case 0:
            word.remove(at, 1);
            break;
        case 1:
            word.insert(at, word.at(at));
            break;
        default:
            std::swap(word[at], word[at + 1]);
            break;
        }
    }
    return words.join(QLatin1Char(' '));
}

// One key into the query line of "Подбор кодов" per iteration, the texts typed in turn: the time
// from the key to the results being in the window's table, the spelling dictionary's answers
// included (kept per word, as the program keeps them). `worst_ms` is the slowest key.
void pickKeys(benchmark::State &state, const BenchTable &table, const QStringList &texts, bool misspell)
{
    programFor(table);
    codePicker()->indexAvailableRows();
    auto *window = FormMain->findChild<CodePickerWindow *>();
    window->open();
    Speller::system().load();
    auto *query = window->findChild<QLineEdit *>(QStringLiteral("query"));
    qsizetype text = 0;
    qsizetype typed = 0;
    std::uint32_t seed = 1;
    QString typing = texts.at(0);
    double worst = 0;
    for (auto _ : state) {
        if (typed == typing.size()) {
            query->clear();
            text = (text + 1) % texts.size();
            typing = misspell ? misspeltAgain(texts.at(text), seed) : texts.at(text);
            typed = 0;
        }
        const QChar key = typing.at(typed++);
        QElapsedTimer timer;
        timer.start();
        // A key of any layout, as the window gets it from the keyboard.
        QKeyEvent press(QEvent::KeyPress, int(key.toUpper().unicode()), Qt::NoModifier, QString(key));
        QKeyEvent release(QEvent::KeyRelease, int(key.toUpper().unicode()), Qt::NoModifier, QString(key));
        QApplication::sendEvent(query, &press);
        QApplication::sendEvent(query, &release);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    query->clear();
    window->close();
}

void benchPickKey(benchmark::State &state, const BenchTable &table)
{
    pickKeys(state, table, EverydayTexts, false);
}

void benchPickKeyMisspelt(benchmark::State &state, const BenchTable &table)
{
    pickKeys(state, table, MisspeltTexts, true);
}

// The search line's Find on the same texts, each a new search.
void benchFindEveryday(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    qsizetype text = 0;
    for (auto _ : state) {
        const QByteArray typed = EverydayTexts.at(text).toUtf8();
        text = (text + 1) % EverydayTexts.size();
        qint16 findState = 0;
        QElapsedTimer timer;
        timer.start();
        // What "Найти" does, without the box that says "не найден".
        benchmark::DoNotOptimize(findStep(*Data1, typed, findState));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

// The index built from rows in memory, beside the time the same rows take to be read; and its
// size beside the size of the names' text.
void benchPickIndex(benchmark::State &state, const BenchTable &table)
{
    programFor(table);
    TZTable *dataSet = Data1->ZTableCODEVDT;
    double loadSeconds = 0;
    double indexSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reopen();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        dataSet->fetchAll();
        loadSeconds += double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        codePicker()->indexAvailableRows();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        indexSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["load_ms"] = loadSeconds * 1000 / iterations;
    state.counters["index_ms"] = indexSeconds * 1000 / iterations;
    state.counters["index_MiB"] = double(codePicker()->index().bytes()) / (1024.0 * 1024.0);
    state.counters["text_MiB"] = double(table.textBytes) / (1024.0 * 1024.0);
}

} // namespace

void registerFigures(const std::vector<BenchTable> &tables)
{
    const std::vector<BenchTable> &prepared = tables;
    using Bench = void (*)(benchmark::State &, const BenchTable &);
    const QList<std::pair<const char *, Bench>> figures = {
        { "Open", benchOpen },
        { "FindNew", benchFindNew },
        { "FindStep", benchFindStep },
        { "Locate", benchLocate },
        { "LocateInGrid", benchLocateInGrid },
        { "PageDown", benchPageDown },
        { "QuickFilterKey", benchQuickFilter },
        { "PickKey", benchPickKey },
        { "PickKeyMisspelt", benchPickKeyMisspelt },
        { "FindEveryday", benchFindEveryday },
        { "PickIndex", benchPickIndex },
    };
    for (const BenchTable &table : prepared) {
        for (const auto &[figure, function] : figures) {
            const std::string name = std::string(figure) + "/" + table.name.toStdString();
            benchmark::RegisterBenchmark(name.c_str(), function, table)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        if (table.name != QLatin1String("classifier")) {
            for (const When when : { When::AtOnce, When::RowsArriving, When::Loaded }) {
                const std::string suffix = nameOf(when) + table.name.toStdString();
                benchmark::RegisterBenchmark(("EndKey" + suffix).c_str(), benchToEnd, table, when, true)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Last" + suffix).c_str(), benchToEnd, table, when, false)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("Find" + suffix).c_str(), benchFindWhile, table, when)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            continue;
        }
        for (const char *tool : { "Filter", "Sort", "MarkAll", "InvertMarks", "FitWidths" }) {
            const std::string name = std::string("GridTool") + tool + "/" + table.name.toStdString();
            benchmark::RegisterBenchmark(name.c_str(), benchGridTool, table, QString::fromLatin1(tool))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}
