#include "forms/mnfrm.h"
#include "forms/program.h"
#include "resources/appimages.h"
#include "widgets/tapplication.h"

int main(int argc, char *argv[])
{
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));
    TApplication application(argc, argv);
    installRussianTranslations(&application);
    // The window's class, which the menu entry's StartupWMClass names, whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("tarlis"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarlis"));
    installApplicationIcon();

    createProgramObjects();
    FormMain->show();
    const int status = TApplication::exec();
    destroyProgramObjects();
    return status;
}
