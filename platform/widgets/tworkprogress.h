#pragma once

#include "db/zconnection.h"
#include "widgets/commandgate.h"

#include <QPointer>

class QProgressDialog;

// Keeps the program's windows answering while the database works: they paint, and answer the
// window manager, from the work's first moments. Commands are held back meanwhile; keyboard and
// mouse input waits for the work's end, so that a key typed during a short search still counts.
// Work that runs past half a second is shown in a small window of its own, with a button that
// stops it where it can be stopped; from then on the command gate turns every other window and
// every command off, those a screen reader reaches included, and input meant for them is dropped.
// Closing the main window at any time stops the work, then closes it; any other window closes
// once the work has ended, and stops nothing.
class TWorkProgress : public LongWorkObserver
{
public:
    TWorkProgress() = default;
    ~TWorkProgress() override;
    TWorkProgress(const TWorkProgress &) = delete;
    TWorkProgress &operator=(const TWorkProgress &) = delete;

    bool progress(const QString &what, bool cancellable, qint64 elapsedMs) override;
    void finished() override;

    // The window while it is shown, for tests.
    [[nodiscard]] QProgressDialog *dialog() const;

private:
    QPointer<QProgressDialog> m_dialog;
    CommandGate m_gate;
    bool m_cancellable = false;
    bool m_shown = false;
};
