#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QShortcut;
class QWidget;

// While long database work lets the program's events through, the program must not be asked to
// do anything else: every command is off, in this one place, for as long as the work runs. Every
// window other than the one that shows the work is disabled, and so is every action and shortcut
// in them, so that neither the keyboard, the mouse, a shortcut nor a screen reader's action can
// start a command inside the engine's work. What was on before is on again when the gate opens;
// what was off stays off. A request to close a window meanwhile (its close box, the window
// manager) is held, and the window closes once the work has ended. Only the main window's (the
// one window without a parent: closing it ends the program) asks the work to stop first; closing
// any other window stops nothing.
//
// Work that may still end within moments holds the commands back without turning them off, so
// that nothing greys for a short search: its events are let through without the keyboard and
// mouse (which wait for the work's end), close requests are held as above, and a screen reader's
// call, which could reach any command, closes the gate before it is answered.
class CommandGate : public QObject
{
public:
    CommandGate() = default;
    ~CommandGate() override;
    CommandGate(const CommandGate &) = delete;
    CommandGate &operator=(const CommandGate &) = delete;

    // Holds every command back without turning anything off; the caller lets no keyboard or mouse
    // input through meanwhile.
    void hold();
    // Turns every command off, except in the given window (the one showing the work).
    void close(const QWidget *except);
    void open();
    [[nodiscard]] bool isClosed() const { return m_closed; }
    // Whether the main window was asked to close while the gate was closed: the work is to stop.
    [[nodiscard]] bool closeRequested() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<const QWidget> m_except;
    QList<QPointer<QWidget>> m_closeRequests;
    bool m_held = false;
    bool m_closed = false;
    QList<QPointer<QWidget>> m_windows;
    // Disabling a window takes the focus from the control that had it; it goes back there.
    QList<QPointer<QWidget>> m_focused;
    QList<QPointer<QAction>> m_actions;
    QList<QPointer<QShortcut>> m_shortcuts;
};
