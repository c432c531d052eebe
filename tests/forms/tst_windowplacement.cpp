/*
 * Table-driven test of centredWindowPosition. The _data slot lists a window size, the screen's
 * available rectangle and the expected top-left corner. The test slot fetches each row, compares
 * the returned point and checks that it lies inside the available rectangle. QTEST_APPLESS_MAIN
 * runs it without an application object, so only the computation is exercised.
 */
#include "forms/windowplacement.h"

#include <QTest>

// Where the main window opens: centred on the screen's free area, and where it does not fit,
// its top-left corner (title bar, menu, search line) kept on that area. Its size never changes.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void shouldCentreAndKeepTopLeftOnScreen_data();
    void shouldCentreAndKeepTopLeftOnScreen();
};

void TestWindowPlacement::shouldCentreAndKeepTopLeftOnScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    // Expected points follow QRect centring. The screen centre (0 + 1279) / 2 = 639, less (813 −
    // 1) / 2 = 406, gives 233; (0 + 1023) / 2 = 511, less (550 − 1) / 2 = 274, gives 237.
    QTest::newRow("fits: centred") << QSize(813, 550) << QRect(0, 0, 1280, 1024) << QPoint(233, 237);
    QTest::newRow("fits exactly: at the corner") << QSize(1024, 768) << QRect(0, 0, 1024, 768) << QPoint(0, 0);
    QTest::newRow("fits, odd sizes: as Qt centres rectangles")
        << QSize(101, 51) << QRect(0, 0, 200, 100) << QPoint(49, 24);
    QTest::newRow("panel on the left and at the top: centred on what is left")
        << QSize(800, 500) << QRect(64, 32, 1216, 992) << QPoint(272, 278);
    QTest::newRow("too wide and too tall (font DPI 144 on 1024 × 768): top-left of the screen")
        << QSize(1220, 818) << QRect(0, 0, 1024, 768) << QPoint(0, 0);
    QTest::newRow("too tall only (scale 2 on 1920 × 1080): centred across, top on the screen")
        << QSize(813, 551) << QRect(0, 0, 960, 540) << QPoint(73, 0);
    QTest::newRow("too wide only: left on the screen, centred down")
        << QSize(900, 400) << QRect(0, 0, 800, 600) << QPoint(0, 100);
    QTest::newRow("too large, below a top panel: under the panel")
        << QSize(1220, 818) << QRect(0, 27, 1024, 741) << QPoint(0, 27);
    QTest::newRow("second screen on the right: on that screen")
        << QSize(1220, 818) << QRect(1920, 0, 1024, 768) << QPoint(1920, 0);
    // Integer division truncates toward zero here: (−1280 + −1) / 2 gives −640, and less 406 that
    // gives −1046, one more than halving the spare room and rounding down would give.
    QTest::newRow("screen above and left of the first: on that screen")
        << QSize(813, 550) << QRect(-1280, -1024, 1280, 1024) << QPoint(-1046, -786);
    QTest::newRow("too tall on a screen above the first: its top edge")
        << QSize(813, 1200) << QRect(-1280, -1024, 1280, 1024) << QPoint(-1046, -1024);
}

void TestWindowPlacement::shouldCentreAndKeepTopLeftOnScreen()
{
    QFETCH(QSize, size);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);

    const QPoint placed = centredWindowPosition(size, available);

    QCOMPARE(placed, topLeft);
    // Checked in every row, including windows larger than the screen, whose corner must still stay
    // on it.
    QVERIFY(available.contains(placed));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
