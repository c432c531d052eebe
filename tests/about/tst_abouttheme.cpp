#include "forms/abt.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "widgets/tapplication.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>

// The About window under a dark desktop theme, as the screen shows it: run on an X server with
// Qt's GTK 3 theme and GTK's dark Adwaita (see CMakeLists.txt). Its text is black and its
// addresses blue and navy, which read only on a light ground.

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrast(QRgb first, QRgb second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

QString rgb(QRgb pixel)
{
    return QColor(pixel).name();
}

// A control's ground and ink as the screen shows them: the commonest colour inside it, and the
// colour that stands out most from that one (the full-strength middle of a letter).
struct Ink
{
    QRgb ground = 0;
    QRgb ink = 0;
};

Ink inkOn(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    Ink found;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            found.ground = it.key();
        }
    }
    found.ink = found.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(it.key(), found.ground) > contrast(found.ink, found.ground))
            found.ink = it.key();
    }
    return found;
}

// The ink a control is drawn in: black, blue (an address, visited or not), or the style's own.
enum class Hue { Black, Blue, Style };

} // namespace

Q_DECLARE_METATYPE(Hue)

class AddressReceiver : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &) {}
};

class TestAboutTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldKeepMainWindowInTheDarkTheme();
    void shouldShowTextAndAddressesReadablyOnLightGround_data();
    void shouldShowTextAndAddressesReadablyOnLightGround();

private:
    QPalette m_desktop;
    std::unique_ptr<ProgramRun> m_program;
    AddressReceiver m_receiver;
};

void TestAboutTheme::initTestCase()
{
    installApplicationErrorHandler();
    // Without the theme the desktop is light, and every check below would pass for nothing.
    m_desktop = QApplication::palette();
    const QColor ground = m_desktop.color(QPalette::Window);
    QVERIFY2(ground.lightness() < 100,
             qPrintable(QStringLiteral("the desktop's theme is not dark here (window colour %1): is Qt's GTK 3 "
                                       "theme (Debian package qt6-gtk-platformtheme) installed?")
                            .arg(ground.name())));
}

void TestAboutTheme::init()
{
    m_program = std::make_unique<ProgramRun>();
    m_program->createDatabase({ { 1, QStringLiteral("01"), QStringLiteral("Растениеводство и животноводство") } });
    QVERIFY(m_program->start().isEmpty());
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_receiver, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_receiver, "open");
}

void TestAboutTheme::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    m_program.reset();
}

void TestAboutTheme::shouldKeepMainWindowInTheDarkTheme()
{
    // As the desktop gave it before any window of the program was made.
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text })
        QCOMPARE(FormMain->palette().color(role), m_desktop.color(role));
}

void TestAboutTheme::shouldShowTextAndAddressesReadablyOnLightGround_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("clickedFirst");
    QTest::addColumn<Hue>("hue");

    QTest::newRow("title") << QStringLiteral("LabelStatus") << false << Hue::Black;
    QTest::newRow("copyright") << QStringLiteral("Label2") << false << Hue::Black;
    QTest::newRow("e-mail caption") << QStringLiteral("Label3") << false << Hue::Black;
    QTest::newRow("e-mail, blue") << QStringLiteral("Label4") << false << Hue::Blue;
    QTest::newRow("program page, blue") << QStringLiteral("Label9") << false << Hue::Blue;
    QTest::newRow("e-mail, navy once clicked") << QStringLiteral("Label5") << true << Hue::Blue;
    // The default button may be filled with the style's highlight; its caption must still read.
    QTest::newRow("OK button") << QStringLiteral("BitBtn1") << false << Hue::Style;
}

void TestAboutTheme::shouldShowTextAndAddressesReadablyOnLightGround()
{
    QFETCH(QString, name);
    QFETCH(bool, clickedFirst);
    QFETCH(Hue, hue);

    QImage shown;
    QRect area;
    QTimer::singleShot(0, About, [&] {
        if (QTest::qWaitForWindowExposed(About)) {
            QWidget *control = About->findChild<QWidget *>(name);
            if (clickedFirst)
                QTest::mouseClick(control, Qt::LeftButton);
            About->repaint();
            // What the X server shows, not what the window means to paint.
            shown = About->screen()->grabWindow(About->winId()).toImage();
            const qreal scale = shown.devicePixelRatio();
            area = QRect(control->mapTo(About, QPoint(0, 0)) * scale, control->size() * scale);
        }
        About->BitBtn1->click();
    });
    FormMain->MenuItem2->trigger();

    QVERIFY2(!shown.isNull() && shown.rect().contains(area), "no picture of the About window");
    const Ink seen = inkOn(shown, area);
    const QString colours = QStringLiteral("%1 on %2").arg(rgb(seen.ink), rgb(seen.ground));
    QVERIFY2(contrast(seen.ink, seen.ground) >= 4.5, qPrintable(QStringLiteral("too little contrast: ") + colours));
    if (hue == Hue::Style)
        return;
    QVERIFY2(luminance(seen.ground) > 0.6, qPrintable(QStringLiteral("not a light ground: ") + colours));
    const int red = qRed(seen.ink);
    const int green = qGreen(seen.ink);
    const int blue = qBlue(seen.ink);
    if (hue == Hue::Blue)
        QVERIFY2(blue >= 96 && blue > 2 * qMax(red, green), qPrintable(QStringLiteral("not blue: ") + colours));
    else
        QVERIFY2(qMax(red, qMax(green, blue)) - qMin(red, qMin(green, blue)) < 32 && luminance(seen.ink) < 0.1,
                 qPrintable(QStringLiteral("not black: ") + colours));
}

QTEST_MAIN(TestAboutTheme)
#include "tst_abouttheme.moc"
