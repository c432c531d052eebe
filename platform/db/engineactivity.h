#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class LongWorkObserver;

// The one owner of the engine's activity in the program. A piece of engine work (TZConnection::
// Work) runs on the one GUI thread and, while it runs long, lets events through so that the
// windows paint and answer: timers fire, signals arrive, the long-work window's button is pressed.
// Nothing that comes in that way may call the engine. Whatever wants the engine from a timer, a
// signal or a user's action asks for it here (whenIdle()): it runs at once when no events are
// being let through, and otherwise waits in one queue and runs when the work has ended, in order.
// The long-work window, with the gate that holds every command back meanwhile, is the observer
// installed here.
class EngineActivity : public QObject
{
public:
    [[nodiscard]] static EngineActivity &instance();

    // Runs `call` now, or, while events are let through inside a piece of engine work, once that
    // work has ended, after the calls queued before it. A call queued for the same `context` and
    // `kind` takes the place of the one waiting (the latest text of a filter wins, say); a call
    // whose context is gone by then is dropped. Run now, what it throws reaches the caller; run
    // later, the program's error handler, as from any event handler. Returns whether it ran now.
    bool whenIdle(const QObject *context, const QByteArray &kind, std::function<void()> call);

    // Whether events let through inside a piece of engine work are being handled now: what is not
    // in memory is not shown then, and no message box opens.
    [[nodiscard]] bool inEvents() const { return m_inEvents; }
    // How many calls wait, for tests.
    [[nodiscard]] int waiting() const { return int(m_queue.size()); }

    void setLongWorkObserver(LongWorkObserver *observer) { m_observer = observer; }
    [[nodiscard]] LongWorkObserver *longWorkObserver() const { return m_observer; }

private:
    friend class TZConnection;

    EngineActivity() = default;

    // Called by the connections' work and its reports.
    void workStarted();
    void workEnded();
    void eventsStarted() { m_inEvents = true; }
    void eventsEnded() { m_inEvents = false; }
    void runWaiting();

    struct Waiting
    {
        QPointer<const QObject> context;
        bool hasContext = false;
        QByteArray kind;
        std::function<void()> call;
    };

    int m_works = 0;
    bool m_inEvents = false;
    bool m_runScheduled = false;
    std::deque<Waiting> m_queue;
    LongWorkObserver *m_observer = nullptr;
};
