#include "widgets/tapplication.h"

#include "core/apperror.h"
#include "db/engineactivity.h"
#include "widgets/terminationsignals.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTranslator>

namespace {

QString &applicationTitle()
{
    static QString title;
    return title;
}

QWidget *dialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installApplicationErrorHandler();
}

QString TApplication::title()
{
    return applicationTitle();
}

void TApplication::setTitle(const QString &title)
{
    // Kept apart from Qt's display name, which Qt would add to every window's caption.
    applicationTitle() = title;
}

void TApplication::Terminate()
{
    QCoreApplication::exit(0);
}

void restoreFocus(QWidget *widget)
{
    // The window system does not always hand the focus back when a modal window closes.
    if (!widget || !widget->isVisible())
        return;
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

int TApplication::MessageBox(const QString &text, const QString &caption, int style)
{
    // Once the program is ending, no box stands in its way.
    if (TerminationSignals::requested())
        return mrNone;
    // Nor inside the events that engine work lets through: input is held then, so that nothing
    // could answer the box. It shows once the work has ended.
    if (EngineActivity::instance().inEvents()) {
        EngineActivity::instance().whenIdle(nullptr, QByteArray(),
                                            [text, caption, style] { MessageBox(text, caption, style); });
        return mrNone;
    }
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const auto giveFocusBack = qScopeGuard([&focus] { restoreFocus(focus); });
    QMessageBox box(dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(text);
    box.setWindowTitle(caption);
    switch (style & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (style & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrNone;
    }
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Handlers are guarded where they are bound; this catches what a platform layer lets through.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        apperror::handle(std::current_exception());
        return false;
    }
}

void installApplicationErrorHandler()
{
    apperror::setHandler([](std::exception_ptr error) {
        const QString caption =
            TApplication::title().isEmpty() ? QCoreApplication::applicationName() : TApplication::title();
        TApplication::MessageBox(apperror::messageOf(error), caption, MB_OK | MB_ICONERROR);
    });
}

void installRussianTranslations(QCoreApplication *application)
{
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(application);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         path))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
