// How the program answers while the engine works, and how it gets on with another program that
// writes to its database. The real windows and data module run offscreen in this process, as in
// bench_tarlis.
//
//   bench_longwork --responsiveness [--tables=1M,10M] [--repeat=3]
//       the longest time the window handled no events during each command, pressed at once after
//       opening and again while the rows arrive
//   bench_longwork --writers=delete|wal [--seconds=30] [--alone] [--trace] [--gaps]
//       bench_writer commits a small change every 500 ms to a copy of the 1M table while the
//       program shows it; the writer's waits, the program's processor time, and whether the
//       current row and the marks stayed. --alone: the writer without the program; --trace:
//       the current row and the marks at each reading again; --gaps: the longest time the window
//       handled no events meanwhile (the watch's timer adds a little to the processor time)

#include "benchharness.h"
#include "benchtables.h"
#include "core/apperror.h"
#include "data/dt1.h"
#include "forms/abt.h"
#include "forms/mnfrm.h"
#include "forms/program.h"
#include "grid/trxdbgrid.h"
#include "widgets/tapplication.h"
#include "widgets/tdbnavigator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds as a double, so fractions of a millisecond remain in the gap figures.
double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Lets events through until the time is up; a timer of the watch keeps events coming.
void runEventsFor(int ms)
{
    // WaitForMoreEvents sleeps until an event arrives, so the time is checked only after each
    // event and the loop can end a little after the deadline.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

template<typename Condition>
bool runEventsUntil(Condition done, int maximumMs)
{
    // The condition is checked once more after the deadline, so a caller learns whether it came
    // true rather than only that the time ran out.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(maximumMs);
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// "Выход" ends the event loop the program runs in; the next loop started (the About window's)
// would end at once. Running the application's loop for a moment clears that.
void clearQuit()
{
    // The exit is posted for when exec starts its loop, so exec takes in the earlier quit and
    // returns at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

// A timer due every 5 ms that notes when it fired: the longest time between two of its ticks is
// the longest time the thread handled no events.
class EventWatch
{
public:
    EventWatch()
    {
        // With a precise 5 ms timer, a gap much longer than 5 ms can only mean the thread was busy
        // elsewhere.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        // Every tick is appended until clear, so a long watch keeps a long list.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_ticks.push_back(Clock::now()); });
        m_timer.start();
    }

    void clear() { m_ticks.clear(); }

    [[nodiscard]] double longestGapMs(Clock::time_point from, Clock::time_point to) const
    {
        // Gaps run from the start of the window to the first tick inside it, between ticks, and
        // from the last tick to its end. Ticks at or before from, or after to, are ignored.
        // Example: from 0, ticks at 5, 10 and 40, to 50 gives gaps 5, 5, 30 and 10, so 30.
        double longest = 0;
        Clock::time_point last = from;
        for (const Clock::time_point tick : m_ticks) {
            if (tick <= from || tick > to)
                continue;
            longest = std::max(longest, msBetween(last, tick));
            last = tick;
        }
        return std::max(longest, msBetween(last, to));
    }

    // Every time without events longer than the given one: when it began, and how long it was.
    [[nodiscard]] std::vector<std::pair<Clock::time_point, double>> gapsOver(double ms) const
    {
        std::vector<std::pair<Clock::time_point, double>> gaps;
        // Unlike longestGapMs, only the time between two ticks counts here, across the whole list,
        // and each gap is stamped with the tick that began it.
        for (std::size_t i = 1; i < m_ticks.size(); ++i) {
            if (const double gap = msBetween(m_ticks[i - 1], m_ticks[i]); gap > ms)
                gaps.emplace_back(m_ticks[i - 1], gap);
        }
        return gaps;
    }

private:
    QTimer m_timer;
    std::vector<Clock::time_point> m_ticks;
};

// --- Responsiveness ------------------------------------------------------------------------

enum class Moment { AtOnce, RowsArriving };

// Opening anew, the first screen painted; with RowsArriving, also once the row ids have come.
void openAnew(Moment moment)
{
    // The first call shows the window; a later one disconnects and calls FormShow again, so each
    // sample starts from a new opening.
    if (FormMain->isVisible()) {
        Data1->ZConnectionDict->Disconnect();
        FormMain->FormShow(FormMain);
    } else {
        FormMain->show();
    }
    repaintGrid();
    // Waits at most two minutes for the row count to become known.
    if (moment == Moment::RowsArriving)
        runEventsUntil([] { return Data1->ZTableCODEVDT->recordCountKnown(); }, 120000);
}

struct Command
{
    const char *name;
    std::function<void()> run;
};

QList<Command> commands(const BenchTable &table, bool all)
{
    // Ctrl+End and Last are the two commands always measured; the rest are added only when all is
    // true.
    QList<Command> list = {
        { "Ctrl+End",
          [] {
              FormMain->RxDBGridCode->setFocus();
              QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_End, Qt::ControlModifier);
          } },
        { "Last", [] { QTest::mouseClick(FormMain->DBNavigator1->button(nbLast), Qt::LeftButton); } },
    };
    if (!all)
        return list;
    list += {
        { "Page Down",
          [] {
              FormMain->RxDBGridCode->setFocus();
              QTest::keyClick(FormMain->RxDBGridCode, Qt::Key_PageDown);
          } },
        { "Find",
          [table] {
              // The table is captured by value, so the command keeps its own copy of the search
              // text.
              setSearchText(table.findText);
              QTest::mouseClick(FormMain->SpeedButtonFind, Qt::LeftButton);
          } },
        { "О программе",
          [] {
              // Shown for a tenth of a second, then closed with its button.
              QTimer::singleShot(100, About, [] { About->BitBtn1->click(); });
              FormMain->MenuItem2->trigger();
          } },
        { "Выход", [] { FormMain->MenuItem1->trigger(); } },
        { "close box", [] { FormMain->close(); } },
        { "(nothing)", [] {} },
    };
    return list;
}

struct Sample
{
    // The longest time without events from pressing the command until SettleMs after it returned.
    double gapMs = 0;
    // How long command.run itself took before returning.
    double commandMs = 0;
    // Whether the rows were still being read when the command was pressed.
    bool rowsArriving = false;
};

// How long events are watched after a command returns: what it leaves for the event loop to do
// (the grid's painting, the next slices of reading) counts too.
constexpr int SettleMs = 300;

int measureResponsiveness(const QStringList &tableNames, int repeat)
{
    EventWatch watch;
    // sizes.at throws for a table name not among these three.
    const std::map<QString, std::int64_t> sizes = { { QStringLiteral("1M"), 1000000 },
                                                    { QStringLiteral("10M"), 10000000 },
                                                    { QStringLiteral("100k"), 100000 } };
    // Padded by characters, not bytes: the commands' names are Russian.
    const auto line = [](const QStringList &cells) {
        // The first six columns are padded to these widths; further cells are printed as they are,
        // and a longer cell pushes the next columns right, since leftJustified does not cut it.
        const QList<int> widths = { 6, 14, 12, 8, 27, 27 };
        QString text;
        for (qsizetype i = 0; i < cells.size(); ++i)
            text += i < widths.size() ? cells.at(i).leftJustified(widths.at(int(i))) + QLatin1Char(' ') : cells.at(i);
        std::printf("%s\n", text.toUtf8().constData());
    };
    line({ QStringLiteral("table"), QStringLiteral("moment"), QStringLiteral("command"), QStringLiteral("samples"),
           QStringLiteral("longest gap, ms (min-max)"), QStringLiteral("command, ms (min-max)"),
           QStringLiteral("rows arriving") });
    for (const QString &name : tableNames) {
        const BenchTable table = benchTable(name, sizes.at(name));
        programFor(table);
        // The 10M table gets only Ctrl+End and Last.
        const QList<Command> list = commands(table, name != QLatin1String("10M"));
        // Samples are grouped by moment and command name, over all rounds.
        std::map<std::pair<int, QString>, std::vector<Sample>> samples;
        for (int round = 0; round < repeat; ++round) {
            for (const Moment moment : { Moment::AtOnce, Moment::RowsArriving }) {
                for (const Command &command : list) {
                    // Every command is pressed after its own opening, so no command starts from
                    // the state an earlier one left.
                    openAnew(moment);
                    Sample sample;
                    // Noted before the command runs; after openAnew with RowsArriving the count is
                    // known, but reading can still be under way.
                    sample.rowsArriving = Data1->ZTableCODEVDT->loading();
                    watch.clear();
                    const Clock::time_point start = Clock::now();
                    command.run();
                    const Clock::time_point returned = Clock::now();
                    runEventsFor(SettleMs);
                    // The gap window covers the command and the settling time after it, so
                    // painting left for the event loop counts too.
                    sample.gapMs = watch.longestGapMs(start, Clock::now());
                    sample.commandMs = msBetween(start, returned);
                    if (QString::fromUtf8(command.name) == QStringLiteral("Выход"))
                        clearQuit();
                    // The name is compared and stored as a QString, since the Russian names are
                    // UTF-8 bytes.
                    samples[{ int(moment), QString::fromUtf8(command.name) }].push_back(sample);
                }
            }
        }
        // The whole reading with no command at all, from the first screen to a second after the
        // last row; where the longest time without events fell, against the end of the reading.
        std::vector<Sample> wholeLoad;
        std::vector<double> longestAt;
        for (int round = 0; round < repeat; ++round) {
            openAnew(Moment::AtOnce);
            watch.clear();
            const Clock::time_point start = Clock::now();
            // Waits at most ten minutes for the reading to end.
            runEventsUntil([] { return !Data1->ZTableCODEVDT->loading(); }, 600000);
            const Clock::time_point loaded = Clock::now();
            // A further second is watched, so a stall just after the last row is counted too.
            runEventsFor(1000);
            Sample sample;
            sample.gapMs = watch.longestGapMs(start, Clock::now());
            sample.commandMs = msBetween(start, loaded);
            wholeLoad.push_back(sample);
            // The 0.01 ms margin lets the longest gap itself pass gapsOver's strict comparison; a
            // longest gap at the very start or end of the window lies between no two ticks and
            // adds no position. Negative positions fall before the last row.
            for (const auto &[at, ms] : watch.gapsOver(sample.gapMs - 0.01))
                longestAt.push_back(msBetween(loaded, at));
        }
        for (const Moment moment : { Moment::AtOnce, Moment::RowsArriving }) {
            for (const Command &command : list) {
                const std::vector<Sample> &taken = samples[{ int(moment), QString::fromUtf8(command.name) }];
                // repeat is at least 1, so taken is never empty and minmax_element always finds
                // elements; the pointer to member lets the same lambda give the range of either
                // field.
                auto range = [&taken](double Sample::*member) {
                    const auto [low, high] =
                        std::minmax_element(taken.begin(), taken.end(), [member](const Sample &a, const Sample &b) {
                            return a.*member < b.*member;
                        });
                    return QStringLiteral("%1-%2").arg((*low).*member, 0, 'f', 1).arg((*high).*member, 0, 'f', 1);
                };
                const bool arriving =
                    std::all_of(taken.begin(), taken.end(), [](const Sample &s) { return s.rowsArriving; });
                line({ name, QString::fromLatin1(moment == Moment::AtOnce ? "at once" : "rows arriving"),
                       QString::fromUtf8(command.name), QString::number(taken.size()), range(&Sample::gapMs),
                       range(&Sample::commandMs), QString::fromLatin1(arriving ? "yes" : "not always") });
            }
        }
        // The lowest and highest longest gap over the whole-reading rounds, and below, the
        // shortest and longest reading times.
        const auto [fewest, most] = std::minmax_element(
            wholeLoad.begin(), wholeLoad.end(), [](const Sample &a, const Sample &b) { return a.gapMs < b.gapMs; });
        const auto [soonest, latest] =
            std::minmax_element(wholeLoad.begin(), wholeLoad.end(),
                                [](const Sample &a, const Sample &b) { return a.commandMs < b.commandMs; });
        QStringList at;
        for (const double ms : longestAt)
            at << QString::number(ms, 'f', 0);
        line({ name, QStringLiteral("whole reading"), QStringLiteral("(none)"), QString::number(wholeLoad.size()),
               QStringLiteral("%1-%2").arg(fewest->gapMs, 0, 'f', 1).arg(most->gapMs, 0, 'f', 1),
               QStringLiteral("%1-%2").arg(soonest->commandMs, 0, 'f', 0).arg(latest->commandMs, 0, 'f', 0),
               QStringLiteral("longest at %1 ms from the last row").arg(at.join(QLatin1Char(','))) });
        // Each table's rows are flushed before the program is closed and the next table is opened.
        std::fflush(stdout);
        closeProgram();
    }
    return 0;
}

// --- Writers -------------------------------------------------------------------------------

double processorSeconds()
{
    // User and system time of the whole process, across its threads. Example: 1 s 200000 µs user
    // and 0 s 900000 µs system give 2.1 s; the microseconds may sum past a second, and the
    // division still gives the right total.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString currentId()
{
    return Data1->ZTableCODEVDTid->value().toString();
}

// The marked entries as "id:code", in order.
QString marks()
{
    QStringList entries;
    const TZTable *table = Data1->ZTableCODEVDT;
    for (const int bookmark : FormMain->RxDBGridCode->markedBookmarks())
        entries << table->bookmarkValue(bookmark, Data1->ZTableCODEVDTid).toString() + QLatin1Char(':')
                + table->bookmarkValue(bookmark, Data1->ZTableCODEVDTCODE).toString();
    // Sorted, so two readings compare equal whatever order the grid gives its marks in.
    entries.sort();
    return entries.join(QLatin1Char(' '));
}

double percentile(std::vector<double> values, double fraction)
{
    // With no values the percentile is 0.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank, rounded: 10 values at 0.9 give 0.9 × 9 + 0.5 = 8.6, so index 8, the ninth
    // smallest; the min keeps a fraction above 1 inside the list.
    const std::size_t at = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

int measureWriters(const QString &journal, int seconds, bool alone, bool trace, bool gaps)
{
    const BenchTable source = benchTable(QStringLiteral("1M"), 1000000);
    const QString folder = QStringLiteral(TARLIS_BENCH_DATA_DIR "/writers-%1").arg(journal);
    // A folder for each journal mode, removed first so a run never starts from a previous run's
    // files.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/BASE"));
    const QString database = folder + QStringLiteral("/BASE/tarlis.db");
    if (!QFile::copy(source.path, database)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source.path));
        return 1;
    }
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(database).constData(), &db);
        // The mode is set on the copy before the program or the writer opens it; WAL stays
        // recorded in the database file for later connections.
        const QByteArray pragma = "PRAGMA journal_mode=" + journal.toLatin1();
        sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString previous = QDir::currentPath();
    // The program runs with this folder as its current directory, the database being in its BASE
    // subfolder; the old directory is restored before the folder is removed.
    QDir::setCurrent(folder);

    // The current row and the marks, on entries the writer changes too (names only).
    const QList<qint64> markedIds = { 17, 250001, 500002, 999983 };
    const qint64 current = 424242;
    // Arguments in order: database, seconds, 500, the current row's id, then each marked id
    // followed by the id after it.
    QStringList writerArguments = { database, QString::number(seconds), QStringLiteral("500"),
                                    QString::number(current) };
    for (const qint64 id : markedIds)
        writerArguments << QString::number(id) << QString::number(id + 1);

    QString expectedMarks;
    int reloads = 0;
    int reloadsKept = 0;
    double loadedMs = 0;
    Clock::time_point opening;
    Clock::time_point lastReload;
    if (!alone) {
        createProgramObjects();
        opening = Clock::now();
        FormMain->show();
        repaintGrid();
        // The first full reading, up to two minutes, is timed as first_load_ms.
        runEventsUntil([] { return !Data1->ZTableCODEVDT->loading(); }, 120000);
        loadedMs = msBetween(opening, Clock::now());
        TZTable *table = Data1->ZTableCODEVDT;
        // Each mark is placed by locating its id and marking the record number the table reports
        // there.
        for (const qint64 id : markedIds) {
            table->Locate(QStringLiteral("id"), id);
            FormMain->RxDBGridCode->setRowMarked(table->RecNo(), true);
        }
        table->Locate(QStringLiteral("id"), current);
        repaintGrid();
        // Taken after the marks and the current row are set, as the state every reload is compared
        // against.
        expectedMarks = marks();
        // The lambdas capture the function's locals by reference, so they must not fire after the
        // function returns.
        QObject::connect(Data1, &TData1::reloaded, [&] {
            lastReload = Clock::now();
            ++reloads;
            // Counts the reloads after which both the current row and the marks were as set.
            if (currentId() == QString::number(current) && marks() == expectedMarks)
                ++reloadsKept;
            if (trace)
                std::printf("%8.0f ms  reloaded: current %s, marks %s\n", msBetween(opening, Clock::now()),
                            qPrintable(currentId()), qPrintable(marks()));
        });
        if (trace) {
            QObject::connect(Data1, &TData1::aboutToReload, [&] {
                std::printf("%8.0f ms  new state opened beside, taken over now\n", msBetween(opening, Clock::now()));
            });
            QObject::connect(Data1->ZTableCODEVDT, &TDataSet::loadingChanged, [&](bool loading) {
                std::printf("%8.0f ms  loading %s, %d rows in\n", msBetween(opening, Clock::now()),
                            loading ? "starts" : "ends", Data1->ZTableCODEVDT->fetchedCount());
            });
            QObject::connect(Data1->ZTableCODEVDT, &TDataSet::sourceChanged, [&] {
                std::printf("%8.0f ms  changed while reading, %d rows in: current %s, marks %s\n",
                            msBetween(opening, Clock::now()), Data1->ZTableCODEVDT->fetchedCount(),
                            qPrintable(currentId()), qPrintable(marks()));
            });
        }
    }

    std::optional<EventWatch> watch;
    // The watch's own timer costs processor time, so it runs only when --gaps is given and the
    // program is open.
    if (gaps && !alone)
        watch.emplace();
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Processor time and clock start just before the writer starts, so the program's first reading
    // is left out of cpu_of_program.
    const double cpu0 = processorSeconds();
    const Clock::time_point t0 = Clock::now();
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_writer"), writerArguments);
    writer.waitForStarted();
    // Alone, the process simply blocks; with the program, events keep flowing, so it reloads while
    // the writer runs, up to the writer's seconds plus a minute.
    if (alone)
        writer.waitForFinished(-1);
    else
        runEventsUntil([&writer] { return writer.state() == QProcess::NotRunning; }, (seconds + 60) * 1000);
    const Clock::time_point t1 = Clock::now();
    const double wall = msBetween(t0, t1) / 1000;
    const double cpu = processorSeconds() - cpu0;
    const double longestGapMs = watch ? watch->longestGapMs(t0, t1) : 0;
    if (watch && trace) {
        for (const auto &[at, ms] : watch->gapsOver(100))
            std::printf("%8.0f ms  no events for %.0f ms\n", msBetween(opening, at), ms);
    }
    // Stops the timer, so its ticks neither run on nor cost processor time during settling.
    watch.reset();

    std::vector<double> waits;
    int failed = 0;
    QString mode;
    // A line of two fields that starts with "journal" gives the mode; a line of three fields is
    // one commit. Any other line is skipped.
    for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "journal") {
            mode = QString::fromLatin1(fields.at(1));
            continue;
        }
        if (fields.size() != 3)
            continue;
        // The first field is the wait in ms, and a second field other than "1" counts towards
        // gave_up.
        waits.push_back(fields.at(0).toDouble());
        if (fields.at(1) != "1")
            ++failed;
        if (trace && !alone)
            std::printf("%8.0f ms  commit waited %s ms\n", msBetween(opening, t0) + fields.at(2).toDouble(),
                        fields.at(0).constData());
    }

    QString kept = QStringLiteral("-");
    double settleMs = 0;
    if (!alone) {
        // The last change read (the watch looks every second), and every row in again.
        const Clock::time_point quietFrom = Clock::now();
        // Waits until reading has ended and 2.5 s have passed both since this point and since the
        // last reload, up to two minutes; with no reload at all lastReload is the clock's epoch,
        // so only the first two conditions matter.
        runEventsUntil(
            [&] {
                const Clock::time_point now = Clock::now();
                return !Data1->ZTableCODEVDT->loading() && msBetween(quietFrom, now) > 2500
                    && msBetween(lastReload, now) > 2500;
            },
            120000);
        settleMs = msBetween(quietFrom, Clock::now());
        // The final check after everything settled, separate from the per-reload count.
        const bool same = currentId() == QString::number(current) && marks() == expectedMarks;
        kept = QStringLiteral("%1 (after %2 of %3 reloads)")
                   .arg(same ? QStringLiteral("yes") : QStringLiteral("NO"))
                   .arg(reloadsKept)
                   .arg(reloads);
        if (!same)
            std::printf("expected current %lld, marks %s\n     got current %s, marks %s\n",
                        static_cast<long long>(current), qPrintable(expectedMarks), qPrintable(currentId()),
                        qPrintable(marks()));
        destroyProgramObjects();
    }
    QDir::setCurrent(previous);
    QDir(folder).removeRecursively();

    // cpu_of_program is processor seconds per wall-clock second; it and kept carry no figure when
    // the writer ran alone.
    std::printf("journal=%s program=%s seconds=%.1f commits=%zu gave_up=%d wait_ms: median=%.1f p90=%.1f max=%.1f "
                "cpu_of_program=%.3f kept=%s longest_gap_ms=%.0f first_load_ms=%.0f "
                "quiet_after_ms=%.0f\n",
                qPrintable(mode), alone ? "no" : "yes", wall, waits.size(), failed, percentile(waits, 0.5),
                percentile(waits, 0.9), waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()),
                alone ? 0 : cpu / wall, qPrintable(kept), longestGapMs, loadedMs, settleMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the environment already names a platform, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useBenchTemporaryFolder();
    QApplication application(argc, argv);
    // "Выход" and the close box are measured and the windows shown again.
    QApplication::setQuitOnLastWindowClosed(false);
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));
    // An error box would wait for a click that never comes: errors are printed instead.
    apperror::setHandler([](std::exception_ptr error) {
        // Cancelled errors are dropped silently; any other is printed with its message.
        try {
            std::rethrow_exception(error);
        } catch (const apperror::Cancelled &) {
        } catch (...) {
            std::fprintf(stderr, "error: %s\n", qPrintable(apperror::messageOf(std::current_exception())));
        }
    });

    QStringList tables = { QStringLiteral("1M") };
    int repeat = 3;
    int seconds = 30;
    bool alone = false;
    bool trace = false;
    bool gaps = false;
    QString writers;
    bool responsiveness = false;
    // Unknown arguments are ignored; --repeat and --seconds with no number read as 0 and are
    // raised to 1.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--responsiveness"))
            responsiveness = true;
        else if (arg.startsWith(QLatin1String("--tables=")))
            tables = arg.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QLatin1String("--repeat=")))
            repeat = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith(QLatin1String("--writers=")))
            writers = arg.mid(10);
        else if (arg.startsWith(QLatin1String("--seconds=")))
            seconds = std::max(1, arg.mid(10).toInt());
        else if (arg == QLatin1String("--alone"))
            alone = true;
        else if (arg == QLatin1String("--trace"))
            trace = true;
        else if (arg == QLatin1String("--gaps"))
            gaps = true;
    }
    // --writers takes precedence over --responsiveness when both are given.
    if (!writers.isEmpty())
        return measureWriters(writers, seconds, alone, trace, gaps);
    if (responsiveness)
        return measureResponsiveness(tables, repeat);
    std::fprintf(stderr,
                 "usage: %s --responsiveness [--tables=1M,10M] [--repeat=3]\n"
                 "       %s --writers=delete|wal [--seconds=30] [--alone] [--trace] [--gaps]\n",
                 argv[0], argv[0]);
    // Exit code 2 when no mode was chosen.
    return 2;
}
