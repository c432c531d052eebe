#include "widgets/tworkprogress.h"

#include "widgets/tapplication.h"

#include <QApplication>
#include <QProgressDialog>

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

bool TWorkProgress::progress(const QString &what, bool cancellable, qint64)
{
    if (!m_dialog) {
        QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                            : QApplication::activeWindow();
        m_dialog = new QProgressDialog(what, QString(), 0, 0, parent);
        m_dialog->setWindowTitle(TApplication::title());
        m_dialog->setWindowModality(Qt::ApplicationModal);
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
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, EventsMs);
    return m_cancellable && m_dialog && m_dialog->wasCanceled();
}

void TWorkProgress::finished()
{
    if (!m_shown)
        return;
    delete m_dialog;
    QApplication::restoreOverrideCursor();
    m_shown = false;
}
