#include "db/engineactivity.h"

#include "core/apperror.h"

#include <QTimer>

#include <algorithm>

EngineActivity &EngineActivity::instance()
{
    static EngineActivity activity;
    return activity;
}

bool EngineActivity::whenIdle(const QObject *context, const QByteArray &kind, std::function<void()> call)
{
    if (!m_inEvents) {
        call();
        return true;
    }
    const auto same = std::find_if(m_queue.begin(), m_queue.end(), [&](const Waiting &waiting) {
        return !kind.isEmpty() && waiting.kind == kind && waiting.hasContext == (context != nullptr)
            && waiting.context == context;
    });
    if (same != m_queue.end())
        same->call = std::move(call);
    else
        m_queue.push_back({ context, context != nullptr, kind, std::move(call) });
    return false;
}

void EngineActivity::workStarted()
{
    ++m_works;
}

void EngineActivity::workEnded()
{
    --m_works;
    // The waiting calls run from the event loop, once the work's callers have unwound too.
    if (m_works == 0 && !m_queue.empty() && !m_runScheduled) {
        m_runScheduled = true;
        QTimer::singleShot(0, this, [this] { runWaiting(); });
    }
}

void EngineActivity::runWaiting()
{
    m_runScheduled = false;
    // A call may start work of its own that lets events through and queues more: those wait for
    // the next round.
    while (!m_queue.empty() && !m_inEvents && m_works == 0) {
        Waiting next = std::move(m_queue.front());
        m_queue.pop_front();
        if (!next.hasContext || next.context)
            apperror::run(next.call);
    }
}
