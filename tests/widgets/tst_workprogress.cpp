// Long database work keeps the program answering: after a moment a small window says what is
// going on, events go on being handled, and a search can be stopped with its button.

#include "common/fixture.h"
#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/zconnection.h"
#include "db/zerror.h"
#include "db/zquery.h"
#include "widgets/tworkprogress.h"

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// A statement that never gives a row and never ends.
const QString Endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                       "SELECT x FROM c WHERE x < 0");

// A timer that stands for the window system while the engine works: it is served only through the
// events the work lets through. It counts the rounds it is served while the long-work window is
// shown on the screen, and at the given round calls the action with the window, once.
class ShownWindowProbe
{
public:
    ShownWindowProbe(const TWorkProgress &progress, int atRound, std::function<void(QProgressDialog *)> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, &progress, atRound, action] {
            QProgressDialog *dialog = progress.dialog();
            if (!dialog || !dialog->isVisible() || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
                return;
            if (++m_rounds == atRound)
                action(dialog);
        });
        m_timer.start(10);
    }

    [[nodiscard]] int rounds() const { return m_rounds; }

private:
    QTimer m_timer;
    int m_rounds = 0;
};

} // namespace

class TestWorkProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldKeepAnsweringAndStopWhenAsked();
    void shouldShowNothingForShortWork();
    void shouldRefuseEngineWorkFromEventsLetThrough();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TWorkProgress> m_progress;
    std::unique_ptr<TZConnection> m_connection;
};

void TestWorkProgress::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("t.db"));
    fixture::createClassifier(path, { { 1, QStringLiteral("01"), QStringLiteral("Растениеводство") } });
    m_progress = std::make_unique<TWorkProgress>();
    EngineActivity::instance().setLongWorkObserver(m_progress.get());
    m_connection = std::make_unique<TZConnection>();
    m_connection->setDatabase(path);
    m_connection->Connect();
}

void TestWorkProgress::cleanup()
{
    m_connection.reset();
    EngineActivity::instance().setLongWorkObserver(nullptr);
    m_progress.reset();
    m_dir.reset();
}

void TestWorkProgress::shouldKeepAnsweringAndStopWhenAsked()
{
    TZReadOnlyQuery query;
    query.setConnection(m_connection.get());
    query.setWorkName(QStringLiteral("Поиск по справочнику…"));
    query.setSQL(Endless);

    // A timer stands for the window system: it must go on being served while the engine works,
    // here ten rounds with the window on the screen before the window's button is pressed
    const int RoundsBeforePress = 10;
    QString shownText;
    QStringList buttonTexts;
    bool workRanAtPress = false;
    const ShownWindowProbe probe(*m_progress, RoundsBeforePress, [&](QProgressDialog *dialog) {
        shownText = dialog->labelText();
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        for (const QPushButton *button : buttons)
            buttonTexts << button->text();
        workRanAtPress = EngineActivity::instance().inEvents() && !m_connection->workCancelled();
        if (!buttons.isEmpty())
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
    });

    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());

    QVERIFY(workRanAtPress);
    QVERIFY2(probe.rounds() >= RoundsBeforePress, qPrintable(QString::number(probe.rounds())));
    QCOMPARE(shownText, QStringLiteral("Поиск по справочнику…"));
    QCOMPARE(buttonTexts, QStringList { QStringLiteral("Прервать") });
    QVERIFY(!query.Active());
    QVERIFY(!m_progress->dialog());
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // The connection goes on working
    query.setSQL(QStringLiteral("SELECT CODE FROM CODEVDT"));
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("01"));
}

void TestWorkProgress::shouldShowNothingForShortWork()
{
    bool modalSeen = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&modalSeen, this] { modalSeen |= m_progress->dialog() != nullptr; });
    watcher.start(1);
    TZReadOnlyQuery query;
    query.setConnection(m_connection.get());
    // Work the engine reports on many times, yet well under the moment the window would come,
    // even on a busy machine
    query.setSQL(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                                "SELECT count(*) FROM c"));
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    QVERIFY(!modalSeen);
}

void TestWorkProgress::shouldRefuseEngineWorkFromEventsLetThrough()
{
    // Engine work asked for straight from the events that other work lets through, rather than
    // through EngineActivity::whenIdle(), is a programming error: a debug or checked build ends
    // there, a release build refuses it without a word. The call is made in a run of this test
    // of its own, which may end.
    if (qEnvironmentVariableIsSet("TARLIS_REENTER")) {
        TZReadOnlyQuery query;
        query.setConnection(m_connection.get());
        query.setSQL(Endless);
        TZReadOnlyQuery inner;
        inner.setConnection(m_connection.get());
        inner.setSQL(QStringLiteral("SELECT CODE FROM CODEVDT"));
        bool refusedQuietly = false;
        const ShownWindowProbe probe(*m_progress, 1, [&](QProgressDialog *dialog) {
            try {
                inner.Open();
            } catch (const apperror::Cancelled &) {
                refusedQuietly = true;
            }
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());
        QVERIFY(refusedQuietly);
        QVERIFY(!inner.Active());
        return;
    }
    // What the run that ends leaves behind goes into a folder of this run's, removed with it.
    QTemporaryDir temporary;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARLIS_REENTER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(),
              { QStringLiteral("shouldRefuseEngineWorkFromEventsLetThrough") });
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
#if !defined(QT_NO_DEBUG) || defined(TARLIS_CHECKED_BUILD)
    QVERIFY2(run.exitStatus() == QProcess::CrashExit, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("the engine was called from events let through inside engine work")),
             qPrintable(output));
#else
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
#endif
}

QTEST_MAIN(TestWorkProgress)
#include "tst_workprogress.moc"
