/*
 * Tests the About window as the running program shows it: each test starts a fresh ProgramRun in
 * init, and cleanup destroys it after unregistering the URL handlers. ShowModal blocks until the
 * window closes, so whileOpen queues the test's steps on a zero-delay timer that fires inside the
 * modal loop, and clicks OK itself if the steps left the window open. Links never reach the
 * desktop: AddressReceiver is registered as the mailto and http handler and records every address
 * it is asked to open. The results are read inside the loop and compared after it returns.
 */
#include "forms/abt.h"
#include "forms/aboutinfo.h"
#include "resources/appimages.h"
#include "data/dt1.h"
#include "common/fixture.h"
#include "forms/linklabel.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "widgets/tapplication.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// Expected WindowText colours: black for plain text, pure blue for a link not yet opened, navy for
// a link already opened.
const QColor Black(0, 0, 0);
const QColor LinkBlue(0, 0, 255);
const QColor VisitedNavy(0, 0, 128);

// The four link labels, used to check that opening one leaves the others blue, and to bound the
// Tab walk in shouldOpenAddressFromKeyboard.
const QStringList LinkLabels = { QStringLiteral("Label4"), QStringLiteral("Label5"), QStringLiteral("Label8"),
                                 QStringLiteral("Label9") };

// Looks the label up by object name among About's descendants; it yields null for an unknown name,
// which only shouldLayOutLabelsAsDesigned checks before using it.
QLabel *label(const QString &name)
{
    return About->findChild<QLabel *>(name);
}

// Reads the colour from the label's palette, so it dereferences whatever label() returns, null
// included.
QColor textColour(const QString &name)
{
    return label(name)->palette().color(QPalette::WindowText);
}

// The four ways of closing the window; shouldCloseWithModalResult_data pairs each with the modal
// result it must give.
enum class Closing { OkClicked, EnterPressed, CloseBox, EscapePressed };

} // namespace

// Registers the enum with the meta-type system so that QTest::addColumn<Closing> and QFETCH can
// carry it.
Q_DECLARE_METATYPE(Closing)

// Stands in for the desktop's mail program and browser: it keeps every address it is given.
class AddressReceiver : public QObject
{
    Q_OBJECT

public:
    // Every address in the order it arrived, repeats kept, so a double click shows up as two
    // entries; init empties it before each test.
    QStringList opened;

public slots:
    // QDesktopServices calls this by the name "open", so it must remain a slot taking a QUrl.
    void open(const QUrl &url) { opened << url.toString(); }
};

// One fresh program run per test function, or per data row; the About window and the main window
// are the program's own instances.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldOpenModallyFromMenuCentredOnMainWindow();
    void shouldCloseWithModalResult_data();
    void shouldCloseWithModalResult();
    void shouldLayOutLabelsAsDesigned_data();
    void shouldLayOutLabelsAsDesigned();
    void shouldFrameLogoAndOfferDefaultOkButton();
    void shouldOpenAddressAndTurnNavy_data();
    void shouldOpenAddressAndTurnNavy();
    void shouldStayNavyAndOpenAgainAfterReopening();
    void shouldOpenAddressFromKeyboard_data();
    void shouldOpenAddressFromKeyboard();
    void shouldCloseWithEnterAfterClickingAddress_data();
    void shouldCloseWithEnterAfterClickingAddress();
    void shouldPresentLinksToScreenReaders_data();
    void shouldPresentLinksToScreenReaders();
    void shouldCarryLogoAndIconInResources();
    void shouldShowQtsRussianTextOnOk();

private:
    // Opens the window as the program does and runs the steps while it is open; closes it with
    // the OK button if the steps left it open. Returns the modal result.
    int whileOpen(const std::function<void()> &steps);

    // Replaced in init and released in cleanup, so no state from one test reaches the next.
    std::unique_ptr<ProgramRun> m_program;
    AddressReceiver m_receiver;
    // Set only when whileOpen had to click OK itself; tests use it to tell whether their own steps
    // closed the window.
    bool m_leftOpen = false;
};

// Runs once, before any test, so every window the program opens later sees the error handler and
// the Russian translations.
void TestAbout::initTestCase()
{
    installApplicationErrorHandler();
    installRussianTranslations(qApp);
}

void TestAbout::init()
{
    // A one-row database is enough for the program to start; start() must return an empty string,
    // or the test stops here.
    m_program = std::make_unique<ProgramRun>();
    m_program->createDatabase({ { 1, QStringLiteral("01"), QStringLiteral("Растениеводство и животноводство") } });
    QVERIFY(m_program->start().isEmpty());
    m_receiver.opened.clear();
    // Routes mailto and http addresses to m_receiver for this test only; cleanup removes both
    // handlers again.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_receiver, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_receiver, "open");
    m_leftOpen = false;
}

void TestAbout::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // The program is released after the handlers are unset, so no address opened while it shuts
    // down can reach the receiver.
    m_program.reset();
}

int TestAbout::whileOpen(const std::function<void()> &steps)
{
    // ShowModal does not return until the window closes, so the steps must run from inside its
    // loop; with About as the context, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(0, About, [this, steps] {
        if (!QTest::qWaitForWindowExposed(About))
            qWarning("the About window was not exposed");
        steps();
        // Steps that returned early or left the window open would hang the test; clicking OK ends
        // the loop and m_leftOpen records that it was needed.
        if (About->isVisible()) {
            m_leftOpen = true;
            QTest::mouseClick(About->BitBtn1, Qt::LeftButton);
        }
    });
    // Returns the modal result that ended the loop, for example mrOk after the OK click.
    return About->ShowModal();
}

void TestAbout::shouldOpenModallyFromMenuCentredOnMainWindow()
{
    // The second time the main window has moved, and the About window was left in a corner.
    for (const bool moved : { false, true }) {
        // The second pass moves the main window by (-100, -120) and puts About in the corner, so
        // it passes only if the window is centred afresh at each opening rather than kept where it
        // was.
        if (moved) {
            FormMain->move(FormMain->pos() + QPoint(-100, -120));
            About->move(0, 0);
        }
        QWidget *modal = nullptr;
        QString caption;
        QRect geometry;
        QSize smallest;
        QSize largest;
        Qt::WindowFlags flags;
        QPoint ownerCentre;
        // Everything is read while the window is shown and compared only after trigger() returns,
        // so a failed check cannot leave the window open.
        QTimer::singleShot(0, FormMain, [&] {
            if (!QTest::qWaitForWindowExposed(About))
                qWarning("the About window was not exposed");
            modal = QApplication::activeModalWidget();
            caption = About->windowTitle();
            geometry = About->geometry();
            smallest = About->minimumSize();
            largest = About->maximumSize();
            flags = About->windowFlags();
            ownerCentre = FormMain->geometry().center();
            QTest::mouseClick(About->BitBtn1, Qt::LeftButton);
        });
        // The checks below rely on trigger() returning only after the OK click in the lambda has
        // closed the modal window.
        FormMain->MenuItem2->trigger();

        QCOMPARE(modal, About);
        QCOMPARE(caption, QStringLiteral("О программе"));
        // Size, minimum and maximum are all 592 × 303, so the window cannot be resized.
        QCOMPARE(geometry.size(), QSize(592, 303));
        QCOMPARE(smallest, QSize(592, 303));
        QCOMPARE(largest, QSize(592, 303));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Allows 2 pixels summed over both axes: off by 1 and 1 passes, off by 3 and 0 fails.
        QVERIFY2((geometry.center() - ownerCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2 instead of %3,%4")
                                .arg(geometry.center().x())
                                .arg(geometry.center().y())
                                .arg(ownerCentre.x())
                                .arg(ownerCentre.y())));
        QVERIFY(!About->isVisible());
    }
}

void TestAbout::shouldCloseWithModalResult_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<int>("result");

    // Accepting (OK, Enter) gives mrOk; dismissing (close box, Escape) gives mrCancel.
    QTest::newRow("OK clicked") << Closing::OkClicked << int(mrOk);
    QTest::newRow("Enter pressed") << Closing::EnterPressed << int(mrOk);
    QTest::newRow("close box") << Closing::CloseBox << int(mrCancel);
    QTest::newRow("Escape pressed") << Closing::EscapePressed << int(mrCancel);
}

void TestAbout::shouldCloseWithModalResult()
{
    QFETCH(Closing, closing);
    QFETCH(int, result);

    // Kept to prove that the OK button holds the focus when the window opens, so Enter and Escape
    // go to it.
    QWidget *focused = nullptr;
    const int modalResult = whileOpen([&] {
        // If the window never becomes active, the steps stop here, whileOpen closes it, and the
        // m_leftOpen check fails instead of the test hanging.
        if (!QTest::qWaitForWindowActive(About))
            return;
        focused = QApplication::focusWidget();
        switch (closing) {
        case Closing::OkClicked:
            QTest::mouseClick(About->BitBtn1, Qt::LeftButton);
            break;
        case Closing::EnterPressed:
            QTest::keyClick(focused, Qt::Key_Return);
            break;
        case Closing::CloseBox:
            // close() sends the same close event as the title bar's close box.
            About->close();
            break;
        case Closing::EscapePressed:
            QTest::keyClick(focused, Qt::Key_Escape);
            break;
        }
    });

    QCOMPARE(focused, About->BitBtn1);
    QVERIFY(!m_leftOpen);
    QCOMPARE(modalResult, result);
    QVERIFY(!About->isVisible());
}

void TestAbout::shouldLayOutLabelsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    // Each row holds a label's place and height as designed, its text and its colour; the texts
    // come from the TARLIS_ABOUT_* macros.
    QTest::newRow("title, first line") << QStringLiteral("LabelStatus") << QRect(272, 38, 297, 19)
                                       << QStringLiteral(TARLIS_ABOUT_TITLE1) << Black;
    QTest::newRow("title, second line") << QStringLiteral("LabelStatus1") << QRect(272, 55, 260, 19)
                                        << QStringLiteral(TARLIS_ABOUT_TITLE2) << Black;
    QTest::newRow("copyright") << QStringLiteral("Label2") << QRect(272, 86, 192, 19)
                               << QStringLiteral(TARLIS_ABOUT_COPYRIGHT) << Black;
    QTest::newRow("second organisation") << QStringLiteral("Label6") << QRect(272, 106, 204, 19)
                                         << QStringLiteral(TARLIS_ABOUT_ORGANISATION2) << Black;
    QTest::newRow("e-mail caption") << QStringLiteral("Label3") << QRect(272, 145, 48, 19) << QStringLiteral("E-mail:")
                                    << Black;
    QTest::newRow("first e-mail") << QStringLiteral("Label4") << QRect(328, 145, 131, 19)
                                  << QStringLiteral(TARLIS_ABOUT_EMAIL1) << LinkBlue;
    QTest::newRow("second e-mail") << QStringLiteral("Label5") << QRect(328, 169, 125, 19)
                                   << QStringLiteral(TARLIS_ABOUT_EMAIL2) << LinkBlue;
    QTest::newRow("site caption") << QStringLiteral("Label7") << QRect(272, 200, 43, 19) << QStringLiteral("Http://")
                                  << Black;
    QTest::newRow("first site") << QStringLiteral("Label8") << QRect(328, 200, 114, 19)
                                << QStringLiteral(TARLIS_ABOUT_SITE1) << LinkBlue;
    QTest::newRow("program page") << QStringLiteral("Label9") << QRect(328, 224, 168, 19)
                                  << QStringLiteral(TARLIS_ABOUT_SITE2) << LinkBlue;
}

void TestAbout::shouldLayOutLabelsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    QLabel *shown = label(name);
    QVERIFY(shown);
    QCOMPARE(shown->parentWidget(), About);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->palette().color(QPalette::WindowText), colour);
    // Every label uses bold 15-pixel Arial without wrapping.
    QCOMPARE(shown->font().family(), QStringLiteral("Arial"));
    QCOMPARE(shown->font().pixelSize(), 15);
    QVERIFY(shown->font().bold());
    QVERIFY(!shown->wordWrap());

    // Designed place and height; wider only when the text would otherwise be cut off.
    const QRect geometry = shown->geometry();
    // Only the width may differ from the design, and only to fit the text: with 131 designed and a
    // text advance of 140, a width of 140 passes, while 135 fails.
    QCOMPARE(geometry.topLeft(), designed.topLeft());
    QCOMPARE(geometry.height(), designed.height());
    QVERIFY(geometry.width() >= designed.width());
    QVERIFY(geometry.width() >= shown->fontMetrics().horizontalAdvance(text));
    QVERIFY(geometry.width() == designed.width() || geometry.width() == shown->fontMetrics().horizontalAdvance(text));
    // However wide the text makes it, the label must end inside the window.
    QVERIFY2(geometry.right() < About->width(), "the text is too long for the window");
}

void TestAbout::shouldFrameLogoAndOfferDefaultOkButton()
{
    // A sunken panel with a 2-pixel line; the logo fills its inside, 200 less 2 on each side
    // giving 196.
    QCOMPARE(About->Panel1->geometry(), QRect(40, 40, 200, 200));
    QCOMPARE(About->Panel1->frameShape(), QFrame::Panel);
    QCOMPARE(About->Panel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(About->Panel1->lineWidth(), 2);

    QCOMPARE(About->ImageLogo->parentWidget(), About->Panel1);
    QCOMPARE(About->ImageLogo->geometry(), QRect(2, 2, 196, 196));
    QVERIFY(About->ImageLogo->hasScaledContents());
    // The 400-pixel resource image is kept whole and scaled down by the label.
    const QPixmap logo = About->ImageLogo->pixmap();
    QCOMPARE(logo.size(), QSize(400, 400));
    QVERIFY(logo.hasAlphaChannel());

    QCOMPARE(About->BitBtn1->geometry(), QRect(246, 256, 100, 35));
    QVERIFY(About->BitBtn1->isDefault());
    QVERIFY(!About->BitBtn1->icon().isNull());
    // Compared with Qt's own translation of "OK", so it holds whether or not Qt's Russian
    // translation is installed.
    QCOMPARE(About->BitBtn1->text(), QCoreApplication::translate("QPlatformTheme", "OK"));
}

void TestAbout::shouldOpenAddressAndTurnNavy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("first e-mail") << QStringLiteral("Label4") << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL1);
    QTest::newRow("second e-mail") << QStringLiteral("Label5") << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL2);
    QTest::newRow("first site") << QStringLiteral("Label8") << QStringLiteral("http://" TARLIS_ABOUT_SITE1);
    QTest::newRow("program page") << QStringLiteral("Label9") << QStringLiteral("http://" TARLIS_ABOUT_SITE2);
}

void TestAbout::shouldOpenAddressAndTurnNavy()
{
    QFETCH(QString, name);
    QFETCH(QString, address);

    QColor before;
    // Starts as the arrow, so a link without the pointing hand cursor fails.
    Qt::CursorShape cursor = Qt::ArrowCursor;
    whileOpen([&] {
        before = textColour(name);
        cursor = label(name)->cursor().shape();
        QTest::mouseClick(label(name), Qt::LeftButton);
    });

    QCOMPARE(before, LinkBlue);
    QCOMPARE(cursor, Qt::PointingHandCursor);
    // Exactly one opening per click, and only of the clicked label's address.
    QCOMPARE(m_receiver.opened, QStringList { address });
    QCOMPARE(textColour(name), VisitedNavy);
    // Only the clicked label turns navy; the other three stay blue.
    for (const QString &other : LinkLabels) {
        if (other != name)
            QCOMPARE(textColour(other), LinkBlue);
    }
}

void TestAbout::shouldStayNavyAndOpenAgainAfterReopening()
{
    // Two clicks within one opening must open the address twice, and the navy colour must survive
    // closing and reopening the window within the same program run.
    const QString site = QStringLiteral("http://" TARLIS_ABOUT_SITE1);
    whileOpen([] {
        QTest::mouseClick(About->Label8, Qt::LeftButton);
        QTest::mouseClick(About->Label8, Qt::LeftButton);
    });
    QCOMPARE(m_receiver.opened, QStringList({ site, site }));

    QColor reopened;
    QColor untouched;
    whileOpen([&] {
        reopened = textColour(QStringLiteral("Label8"));
        untouched = textColour(QStringLiteral("Label9"));
        QTest::mouseClick(About->Label8, Qt::LeftButton);
    });

    QCOMPARE(reopened, VisitedNavy);
    QCOMPARE(untouched, LinkBlue);
    QCOMPARE(m_receiver.opened, QStringList({ site, site, site }));
    QCOMPARE(textColour(QStringLiteral("Label8")), VisitedNavy);
}

void TestAbout::shouldOpenAddressFromKeyboard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("address");

    // Both Enter and Space must open a focused link.
    QTest::newRow("Enter on the second e-mail")
        << QStringLiteral("Label5") << int(Qt::Key_Return) << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL2);
    QTest::newRow("Space on the program page")
        << QStringLiteral("Label9") << int(Qt::Key_Space) << QStringLiteral("http://" TARLIS_ABOUT_SITE2);
}

void TestAbout::shouldOpenAddressFromKeyboard()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(QString, address);

    QWidget *reached = nullptr;
    const int modalResult = whileOpen([&] {
        if (!QTest::qWaitForWindowActive(About))
            return;
        // Tab from the OK button until the link has the focus, as a keyboard user would.
        for (int step = 0; step < LinkLabels.size() && QApplication::focusWidget() != label(name); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget();
        QTest::keyClick(reached, Qt::Key(key));
    });

    QCOMPARE(reached, label(name));
    QCOMPARE(m_receiver.opened, QStringList { address });
    QCOMPARE(textColour(name), VisitedNavy);
    // The key opened the link, not the default button: the window stayed open.
    QVERIFY(m_leftOpen);
    // mrOk because whileOpen closed the window with the OK button.
    QCOMPARE(modalResult, int(mrOk));
}

void TestAbout::shouldCloseWithEnterAfterClickingAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("first e-mail") << QStringLiteral("Label4") << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL1);
    QTest::newRow("second e-mail") << QStringLiteral("Label5") << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL2);
    QTest::newRow("first site") << QStringLiteral("Label8") << QStringLiteral("http://" TARLIS_ABOUT_SITE1);
    QTest::newRow("program page") << QStringLiteral("Label9") << QStringLiteral("http://" TARLIS_ABOUT_SITE2);
}

void TestAbout::shouldCloseWithEnterAfterClickingAddress()
{
    QFETCH(QString, name);
    QFETCH(QString, address);

    // Given the window open, when an address is clicked and then Enter pressed on the window,
    // then the address opened once and Enter pressed the default button.
    QWidget *focusAfterClick = nullptr;
    // Enter goes to the window rather than a widget: the click must not have taken the focus from
    // OK, so the default button receives it.
    const int modalResult = whileOpen([&] {
        if (!QTest::qWaitForWindowActive(About))
            return;
        QTest::mouseClick(label(name), Qt::LeftButton);
        focusAfterClick = QApplication::focusWidget();
        QTest::keyClick(About->windowHandle(), Qt::Key_Return);
    });

    QCOMPARE(focusAfterClick, About->BitBtn1);
    QCOMPARE(m_receiver.opened, QStringList { address });
    // Enter closed the window by itself, and the click opened the address only once.
    QVERIFY(!m_leftOpen);
    QCOMPARE(modalResult, int(mrOk));
}

void TestAbout::shouldPresentLinksToScreenReaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("address");

    QTest::newRow("first e-mail") << QStringLiteral("Label4")
                                  << QStringLiteral("Написать письмо по адресу " TARLIS_ABOUT_EMAIL1)
                                  << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL1);
    QTest::newRow("second e-mail") << QStringLiteral("Label5")
                                   << QStringLiteral("Написать письмо по адресу " TARLIS_ABOUT_EMAIL2)
                                   << QStringLiteral("mailto:" TARLIS_ABOUT_EMAIL2);
    QTest::newRow("first site") << QStringLiteral("Label8") << QStringLiteral("Открыть сайт " TARLIS_ABOUT_SITE1)
                                << QStringLiteral("http://" TARLIS_ABOUT_SITE1);
    QTest::newRow("program page") << QStringLiteral("Label9") << QStringLiteral("Открыть сайт " TARLIS_ABOUT_SITE2)
                                  << QStringLiteral("http://" TARLIS_ABOUT_SITE2);
}

void TestAbout::shouldPresentLinksToScreenReaders()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    QFETCH(QString, address);

    QAccessible::Role role = QAccessible::NoRole;
    QString accessibleName;
    QString description;
    QStringList actions;
    whileOpen([&] {
        // Without an interface or an action interface the steps stop, the role stays NoRole, and
        // the role comparison fails.
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(label(name));
        if (!link || !link->actionInterface())
            return;
        role = link->role();
        accessibleName = link->text(QAccessible::Name);
        description = link->text(QAccessible::Description);
        actions = link->actionInterface()->actionNames();
        // The press action must open the address and mark the link visited just as a click does.
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });

    QCOMPARE(role, QAccessible::Link);
    QCOMPARE(accessibleName, spoken);
    // Any description will do; only its presence is required.
    QVERIFY(!description.isEmpty());
    QVERIFY(actions.contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(m_receiver.opened, QStringList { address });
    QCOMPARE(textColour(name), VisitedNavy);
}

void TestAbout::shouldCarryLogoAndIconInResources()
{
    // Read straight from the resources: a 400-pixel emblem whose badge, drawn in from the edge
    // with rounded corners, leaves the corner pixel clear while the middle is solid.
    const QImage logo(QStringLiteral(":/images/logo.png"));
    QCOMPARE(logo.size(), QSize(400, 400));
    QVERIFY(logo.hasAlphaChannel());
    // An emblem on a clear background: see-through corners, a solid middle.
    QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(logo.pixel(200, 200)), 255);

    const QImage icon(QStringLiteral(":/images/tarlis-64.png"));
    QCOMPARE(icon.size(), QSize(64, 64));
    QVERIFY(icon.hasAlphaChannel());

    // Installs the icon for the whole application; windows that set no icon of their own inherit
    // it.
    installApplicationIcon();
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(64, 64)));
    // Both images are converted to the same format, so only their pixels are compared, not how
    // they are stored.
    QCOMPARE(
        QApplication::windowIcon().pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Neither window sets an icon of its own, so both must carry the installed one.
    QVERIFY(FormMain->windowIcon().availableSizes().contains(QSize(64, 64)));
    QVERIFY(About->windowIcon().availableSizes().contains(QSize(64, 64)));
}

void TestAbout::shouldShowQtsRussianTextOnOk()
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Skipped, rather than failed, on machines without Qt's Russian translation file.
    if (!QFile::exists(translations + QStringLiteral("/qtbase_ru.qm")))
        QSKIP("Qt's Russian translation (qt6-translations-l10n) is not installed");

    // Qt's Russian keeps "OK" as it is; its other standard buttons show that it is in use.
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    // "Отмена" on Cancel proves that Qt's Russian translation is loaded, since the Russian for
    // "OK" is the same word.
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QCOMPARE(About->BitBtn1->text(), QCoreApplication::translate("QPlatformTheme", "OK"));
    QVERIFY(!About->BitBtn1->text().isEmpty());
}

// Creates the application object, runs each test function with its data rows, and returns the
// number of failures as the exit status.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
