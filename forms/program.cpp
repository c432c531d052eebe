#include "forms/program.h"

#include "data/dt1.h"
#include "data/codepicker.h"
#include "db/engineactivity.h"
#include "forms/abt.h"
#include "forms/codepickerwindow.h"
#include "forms/mnfrm.h"
#include "widgets/tworkprogress.h"

#include <QSettings>

#include <csignal>
#include <memory>

namespace {

std::unique_ptr<TWorkProgress> &workProgress()
{
    static std::unique_ptr<TWorkProgress> progress;
    return progress;
}

} // namespace

void createProgramObjects()
{
    // A write past the file-size limit (ulimit -f), a saved list or a private copy, fails with
    // EFBIG, which the program reports, rather than ending the program and losing the list.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's file dialog keeps its folder, its history and its view in the user's settings
    // (QtProject.conf) and starts from them the next time. The program keeps nothing between
    // runs: Qt's user settings are looked for below /dev/null, which is no folder, so none are
    // read and none written.
    for (const QSettings::Format format : { QSettings::NativeFormat, QSettings::IniFormat })
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    FormMain = new TFormMain;
    About = new TAbout(FormMain);
    Data1 = new TData1;
    FormMain->linkDataModule(Data1);
    auto *picker = new CodePicker(Data1->ZTableCODEVDT, Data1->ZTableCODEVDTCODE, Data1->ZTableCODEVDTNAME, Data1);
    FormMain->linkCodePicker(new CodePickerWindow(picker, Data1, FormMain));
    workProgress() = std::make_unique<TWorkProgress>();
    EngineActivity::instance().setLongWorkObserver(workProgress().get());
}

void destroyProgramObjects()
{
    delete FormMain;
    FormMain = nullptr;
    About = nullptr;
    delete Data1;
    Data1 = nullptr;
    EngineActivity::instance().setLongWorkObserver(nullptr);
    workProgress().reset();
}
