#include "forms/mnfrm.h"
#include "forms/program.h"
#include "resources/appimages.h"
#include "widgets/tapplication.h"
#include "widgets/terminationsignals.h"

int main(int argc, char *argv[])
{
    // The program reads no command line, and Qt gets none either: options such as -reverse or
    // -platform would change the windows. Qt's settings come from the environment instead.
    char programName[] = "tarlis";
    char *qtArguments[] = { argc > 0 && argv[0] ? argv[0] : programName, nullptr };
    int qtArgumentCount = 1;

    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));
    TApplication application(qtArgumentCount, qtArguments);
    installRussianTranslations(&application);
    // The window's class, which the menu entry's StartupWMClass names, whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("tarlis"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarlis"));
    installApplicationIcon();

    createProgramObjects();
    const TerminationSignals terminationSignals(FormMain);
    FormMain->show();
    // A signal while the start-up showed a message ends the program before its event loop.
    const int status = TerminationSignals::requested() ? 0 : TApplication::exec();
    destroyProgramObjects();
    return status;
}
