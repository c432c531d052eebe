#pragma once

#include <QApplication>
#include <QString>

class QWidget;

// Message-box styles, as the program asks for them: buttons in the low bits, the icon above.
enum TMessageBoxStyle : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The application object: its title, the end of the event loop, and the application-wide
// error handler that shows whatever escapes an event handler and lets the loop go on.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    [[nodiscard]] static QString title();
    static void setTitle(const QString &title);

    // Ends the event loop once the current handler returns; windows get no close event.
    static void Terminate();

    // A modal message box over the active window; returns the button pressed as a modal result.
    static int MessageBox(const QString &text, const QString &caption, int style);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Gives the keyboard focus back to a widget, and its window the activation, after a modal window.
void restoreFocus(QWidget *widget);

// Routes every error that escapes an event handler to a modal box with its message. The
// application object installs it; tests that run the windows without one install it themselves.
void installApplicationErrorHandler();

// Loads Qt's own Russian texts (standard buttons and dialogs) when they are installed.
void installRussianTranslations(QCoreApplication *application);
