/*
 * Paints a four-row grid under the style's own palette and under a dark one, grabs the viewport,
 * the row indicator and the state corner as images, and checks colours by sampling their pixels. A
 * marked row must differ from both the plain and the current row's background and keep its text
 * readable. The indicator must show a triangle at the current row and a tick at a marked one. Once
 * a filter is set, the corner must show its mark in the selection colours. Colours are judged by a
 * channel distance and by the contrast ratio computed below.
 */
#include "common/gridfixture.h"
#include "grid/gridcorner.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QTest>

#include <cmath>

using fixture::Entry;

namespace {

// Relative luminance of an sRGB colour: each channel is linearised, then weighted with green
// counting most, so black gives 0 and white gives 1.
double luminance(const QColor &color)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of the accessibility guidelines, from 1 (none) to 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 to both keeps the ratio finite for black; white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int distance(const QColor &a, const QColor &b)
{
    // Sum of the three channel differences, from 0 to 765; 0x1e1e1e and 0x282828, for instance,
    // are 10 + 10 + 10 = 30 apart.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QPalette darkPalette()
{
    // Only these ten roles are set; every other role keeps what a default-constructed QPalette
    // holds.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    return dark;
}

// Whether some pixel of the area has about that colour.
bool shows(const QImage &image, const QRect &area, const QColor &color)
{
    // Bounds are inclusive, as QRect's right() and bottom() are the last pixel; a pixel passes
    // when its channels differ by less than 30 in all, for instance by 9 on each.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(image.pixelColor(x, y), color) < 30)
                return true;
        }
    }
    return false;
}

} // namespace

class TestGridPainting : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void shouldPaintMarksAndStatesReadablyInAnyTheme_data();
    void shouldPaintMarksAndStatesReadablyInAnyTheme();
};

void TestGridPainting::cleanup()
{
    // Puts the style's palette back after every row, so the dark palette a row sets does not carry
    // into the next one.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestGridPainting::shouldPaintMarksAndStatesReadablyInAnyTheme_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("the style's own") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << darkPalette();
}

void TestGridPainting::shouldPaintMarksAndStatesReadablyInAnyTheme()
{
    QFETCH(QPalette, palette);
    // Given the desktop's palette when the program starts, as the main window picks it up
    QApplication::setPalette(palette);
    GridFixture fixture({ { 1, QStringLiteral("01"), QStringLiteral("Текущая") },
                          { 2, QStringLiteral("02"), QStringLiteral("Отмеченная") },
                          { 3, QStringLiteral("03"), QStringLiteral("Обычная") },
                          { 4, QStringLiteral("04"), QStringLiteral("Текущая и отмеченная") } });
    TRxDBGrid *grid = fixture.grid();
    // The grid's colours come from the same palette, so the comparisons below hold in either
    // theme.
    grid->setColor(palette.color(QPalette::Base));
    grid->setSelectedColor(palette.color(QPalette::Highlight));
    // Rows 1 and 3 (codes 02 and 04) are marked; row 0 is current and row 2 is neither.
    grid->setRowMarked(1, true);
    grid->setRowMarked(3, true);
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);

    // A marked row stands out from the others, and its text stays readable
    const QImage cells = grid->viewport()->grab().toImage();
    // Samples the pixel three in from the left and three below the row's top.
    auto background = [&](int row) { return cells.pixelColor(3, grid->rowViewportPosition(row) + 3); };
    QCOMPARE(background(2), base);
    QVERIFY2(distance(background(1), base) > 40, qPrintable(background(1).name()));
    QVERIFY2(distance(background(1), highlight) > 40, qPrintable(background(1).name()));
    QVERIFY2(contrast(background(1), text) >= 4.5, qPrintable(background(1).name()));
    QCOMPARE(background(0), highlight); // the current row

    // The indicator: a tick on a marked row in the selection colour, a triangle at the current one
    const QHeaderView *indicator = grid->verticalHeader();
    // The indicator is grabbed once here, and glyphs() reads this image, so it shows the indicator
    // as painted at this point.
    const QImage column = indicator->viewport()->grab().toImage();
    auto glyphs = [&](int row) {
        const QRect section(0, indicator->sectionViewportPosition(row), indicator->width(),
                            indicator->sectionSize(row));
        // Each section is shrunk by two pixels on every side before scanning. A row showing both
        // colours would read "tick▶", and row 2 showing neither leaves the joined text ending in a
        // space.
        return QStringLiteral("%1%2").arg(
            shows(column, section.adjusted(2, 2, -2, -2), highlight) ? "tick" : "",
            shows(column, section.adjusted(2, 2, -2, -2), palette.color(QPalette::ButtonText)) ? "▶" : "");
    };
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QCOMPARE(QStringList({ glyphs(0), glyphs(1), glyphs(2) }).join(QLatin1Char(' ')), QStringLiteral("▶ tick "));

    // The corner's mark in the selection's colours
    grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("о") } }, true });
    const TGridCorner *corner = grid->stateCorner();
    QVERIFY(corner->isVisible());
    // The corner sits just inside the frame, level with the column headers.
    QCOMPARE(corner->geometry().topLeft(), QPoint(grid->frameWidth(), grid->frameWidth()));
    QCOMPARE(corner->height(), grid->horizontalHeader()->height());
    const QImage mark = grid->grab(corner->geometry()).toImage();
    QCOMPARE(mark.pixelColor(1, 1), highlight);
    QVERIFY(shows(mark, mark.rect(), palette.color(QPalette::HighlightedText)));
    // The mark's text colour must reach a ratio of at least 3 against the selection colour behind
    // it.
    QVERIFY(contrast(highlight, palette.color(QPalette::HighlightedText)) >= 3);
}

QTEST_MAIN(TestGridPainting)
#include "tst_gridpainting.moc"
