#include "abt.h"
#include "ui_abt.h"

TAbout *About = nullptr;

TAbout::TAbout(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TAbout>())
{
    ui->setupUi(this);
}

TAbout::~TAbout() = default;

int TAbout::ShowModal()
{
    return exec();
}
