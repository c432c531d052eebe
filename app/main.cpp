#include "forms/mnfrm.h"
#include "forms/program.h"
#include "resources/appimages.h"
#include "widgets/tapplication.h"

int main(int argc, char *argv[])
{
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));
    TApplication application(argc, argv);
    installRussianTranslations(&application);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarlis"));
    installApplicationIcon();

    createProgramObjects();
    FormMain->show();
    const int status = TApplication::exec();
    destroyProgramObjects();
    return status;
}
