#include "widgets/terminationsignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <iterator>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The pipe's write end, for the handler; -1 when no object handles the signals.
volatile sig_atomic_t writeEnd = -1;
volatile sig_atomic_t pending = 0;
int pipeEnds[2] = { -1, -1 };
struct sigaction previousActions[std::size(HandledSignals)];

extern "C" void onSignal(int signalNumber)
{
    if (pending || writeEnd < 0) {
        // Asked again, or after the program stopped listening: end now, as without a handler.
        std::signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    pending = 1;
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QWidget *mainWindow)
    : m_mainWindow(mainWindow)
{
    s_requested = false;
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    writeEnd = pipeEnds[1];
    pending = 0;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {}
        closeWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
        sigaction(HandledSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
        sigaction(HandledSignals[i], &previousActions[i], nullptr);
    writeEnd = -1;
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::closeWindows()
{
    s_requested = true;
    // A message box, a dialog or the About window first, so that the main window's close is not
    // refused for a modal window in front of it; then the main window, which ends the program.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (!modal->close())
            break;
    }
    if (m_mainWindow)
        m_mainWindow->close();
}
