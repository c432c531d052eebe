#pragma once

#include "db/zconnection.h"
#include "widgets/commandgate.h"

#include <QPointer>

class QProgressDialog;

// Shows a long piece of database work in a small modal window, with a button that stops it where
// it can be stopped, and lets the program's events through meanwhile, so that its windows keep
// answering. The command gate turns every other window and every command off meanwhile, those a
// screen reader reaches included; closing a window meanwhile stops the work, then closes it.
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
