// Long database work keeps the program answering: after a moment a small window says what is
// going on, events go on being handled, and a search can be stopped with its button.

#include "common/fixture.h"
#include "core/apperror.h"
#include "db/zconnection.h"
#include "db/zerror.h"
#include "db/zquery.h"
#include "widgets/tworkprogress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A statement that never gives a row and never ends.
const QString Endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                       "SELECT x FROM c WHERE x < 0");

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
    TZConnection::setLongWorkObserver(m_progress.get());
    m_connection = std::make_unique<TZConnection>();
    m_connection->setDatabase(path);
    m_connection->Connect();
}

void TestWorkProgress::cleanup()
{
    m_connection.reset();
    TZConnection::setLongWorkObserver(nullptr);
    m_progress.reset();
    m_dir.reset();
}

void TestWorkProgress::shouldKeepAnsweringAndStopWhenAsked()
{
    TZReadOnlyQuery query;
    query.setConnection(m_connection.get());
    query.setWorkName(QStringLiteral("Поиск по справочнику…"));
    query.setSQL(Endless);

    // A timer stands for the window system: it must go on being served while the engine works
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QString shownText;
    QString buttonText;
    QTimer::singleShot(1200, [&] {
        QProgressDialog *dialog = m_progress->dialog();
        QVERIFY(dialog);
        shownText = dialog->labelText();
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        buttonText = buttons.first()->text();
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    });

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());

    QVERIFY(elapsed.elapsed() >= 1200);
    QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    QCOMPARE(shownText, QStringLiteral("Поиск по справочнику…"));
    QCOMPARE(buttonText, QStringLiteral("Прервать"));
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
    query.setSQL(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                                "SELECT count(*) FROM c"));
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    QVERIFY(!modalSeen);
}

void TestWorkProgress::shouldRefuseEngineWorkFromEventsLetThrough()
{
    // What a timer asks of the engine while other work runs long is refused, not run inside it
    TZReadOnlyQuery query;
    query.setConnection(m_connection.get());
    query.setSQL(Endless);
    TZReadOnlyQuery inner;
    inner.setConnection(m_connection.get());
    inner.setSQL(QStringLiteral("SELECT CODE FROM CODEVDT"));
    QString refusal;
    QTimer::singleShot(800, [&] {
        try {
            inner.Open();
        } catch (const EZDatabaseError &error) {
            refusal = error.message();
        }
        QTest::mouseClick(m_progress->dialog()->findChild<QPushButton *>(), Qt::LeftButton);
    });
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, query.Open());
    QCOMPARE(refusal, QStringLiteral("Справочник ещё занят предыдущей операцией с базой данных: дождитесь её конца."));
    QVERIFY(!inner.Active());
}

QTEST_MAIN(TestWorkProgress)
#include "tst_workprogress.moc"
