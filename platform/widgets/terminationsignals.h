#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// SIGTERM, SIGHUP and SIGINT end the program as its own "Выход" does: the windows close as usual,
// so that everything the program holds (a private copy of the database among it) is let go of.
// The signal only writes to a pipe; the closing runs later from the event loop, never inside the
// signal handler nor inside the engine's work (a close asked for during long work stops the work
// first, as the close box does). A second signal ends the program at once, as it would have
// without this.
class TerminationSignals : public QObject
{
public:
    // Handles the signals for as long as the object lives; only one may live at a time.
    explicit TerminationSignals(QWidget *mainWindow);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Whether a signal asked the program to end. A message box shown from then on is not shown,
    // and the program does not enter its event loop when the signal came before it (during a
    // message box of the start-up, say): it ends as "Выход" does, with status 0.
    [[nodiscard]] static bool requested() { return s_requested; }

private:
    void closeWindows();

    QPointer<QWidget> m_mainWindow;
    QSocketNotifier *m_notifier = nullptr;
    static inline bool s_requested = false;
};
