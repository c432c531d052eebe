#include "widgets/commandgate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

bool isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

CommandGate::~CommandGate()
{
    open();
}

void CommandGate::hold()
{
    if (m_held)
        return;
    m_held = true;
    qApp->installEventFilter(this);
}

void CommandGate::close(const QWidget *except)
{
    m_except = except;
    if (m_closed)
        return;
    m_closed = true;
    hold();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window == except || (except && window->isAncestorOf(except)))
            continue;
        // Actions and shortcuts first: a disabled window leaves them as they are, and a screen
        // reader can still trigger an action that is on.
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->isEnabled()) {
                action->setEnabled(false);
                m_actions.append(action);
            }
        }
        for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
            if (shortcut->isEnabled()) {
                shortcut->setEnabled(false);
                m_shortcuts.append(shortcut);
            }
        }
        if (window->isEnabled()) {
            m_focused.append(window->focusWidget());
            window->setEnabled(false);
            m_windows.append(window);
        }
    }
}

void CommandGate::open()
{
    if (!m_held)
        return;
    m_held = false;
    m_closed = false;
    m_except = nullptr;
    qApp->removeEventFilter(this);
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (QWidget *window = m_windows.at(i)) {
            window->setEnabled(true);
            if (QWidget *focused = m_focused.at(i); focused && focused->isEnabled())
                focused->setFocus(Qt::OtherFocusReason);
        }
    }
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        if (action)
            action->setEnabled(true);
    }
    for (const QPointer<QShortcut> &shortcut : std::as_const(m_shortcuts)) {
        if (shortcut)
            shortcut->setEnabled(true);
    }
    m_windows.clear();
    m_focused.clear();
    m_actions.clear();
    m_shortcuts.clear();
    // The windows asked to close meanwhile close now, outside the work, as they would have.
    for (const QPointer<QWidget> &window : std::exchange(m_closeRequests, {})) {
        if (window)
            QTimer::singleShot(0, window, [window] { window->close(); });
    }
}

bool CommandGate::closeRequested() const
{
    return std::any_of(m_closeRequests.begin(), m_closeRequests.end(),
                       [](const QPointer<QWidget> &window) { return window && !window->parentWidget(); });
}

bool CommandGate::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_closed) {
        // A screen reader's calls come in as calls to the accessibility bridge's object. Any of
        // them may be an action, so every command is turned off before it is answered.
        if (event->type() == QEvent::MetaCall && watched->inherits("QDBusVirtualObject"))
            close(m_except);
        // Input waits in the window system's queue while commands are held; whatever still
        // reaches a window (sent by the program itself) is dropped.
        else if (isInput(event) && watched->isWidgetType())
            return true;
    }
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || window == m_except)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (!m_closeRequests.contains(window))
        m_closeRequests.append(window);
    return true;
}
