#include "forms/abt.h"
#include "resources/appimages.h"
#include "data/dt1.h"
#include "forms/mnfrm.h"
#include "widgets/tapplication.h"

#include <memory>

int main(int argc, char *argv[])
{
    TApplication::setTitle(QStringLiteral("ТАРЛИС v1.0"));
    TApplication application(argc, argv);
    installRussianTranslations(&application);
    // The window's class, which the menu entry's StartupWMClass names, whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("tarlis"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarlis"));
    installApplicationIcon();

    // The main window first, so that it is the main window; the About window hidden; the data
    // module last, and bound to the window before the window is shown.
    auto formMain = std::make_unique<TFormMain>();
    FormMain = formMain.get();
    About = new TAbout(FormMain);
    auto data1 = std::make_unique<TData1>();
    Data1 = data1.get();
    FormMain->linkDataModule(Data1);

    FormMain->show();
    const int status = TApplication::exec();

    formMain.reset();
    FormMain = nullptr;
    About = nullptr;
    data1.reset();
    Data1 = nullptr;
    return status;
}
