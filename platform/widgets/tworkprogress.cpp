#include "widgets/tworkprogress.h"

#include "widgets/tapplication.h"

#include <QApplication>
#include <QProgressDialog>
#include <QWindow>

namespace {

// How long events are let through at each report of the engine.
constexpr int EventsMs = 20;

} // namespace

TWorkProgress::~TWorkProgress()
{
    finished();
}

QProgressDialog *TWorkProgress::dialog() const
{
    return m_dialog;
}

bool TWorkProgress::progress(const QString &what, bool cancellable, qint64 elapsedMs)
{
    if (!m_dialog && elapsedMs < ShowAfterMs) {
        m_gate.hold();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, EventsMs);
        return m_gate.closeRequested();
    }
    if (!m_dialog) {
        QWidget *over =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        // A window of its own, so that turning the other windows off leaves it on; it still
        // stands over the window the work was started from.
        m_dialog = new QProgressDialog(what, QString(), 0, 0, nullptr);
        m_dialog->winId();
        if (over && over->windowHandle())
            m_dialog->windowHandle()->setTransientParent(over->windowHandle());
        m_dialog->setWindowTitle(TApplication::title());
        // Not modal: a window that a modal one blocks never hears of its close box. The gate
        // keeps the other windows from taking input instead.
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_cancellable = cancellable;
        if (cancellable)
            m_dialog->setCancelButtonText(QObject::tr("Прервать"));
        else
            m_dialog->setCancelButton(nullptr);
        m_dialog->setAccessibleName(what);
        // The hourglass of the work would hide that the button can be pressed.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        m_shown = true;
        m_dialog->show();
        m_dialog->activateWindow();
        m_gate.close(m_dialog);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, EventsMs);
    return (m_cancellable && m_dialog && m_dialog->wasCanceled()) || m_gate.closeRequested();
}

void TWorkProgress::finished()
{
    m_gate.open();
    if (!m_shown)
        return;
    delete m_dialog;
    QApplication::restoreOverrideCursor();
    m_shown = false;
}
