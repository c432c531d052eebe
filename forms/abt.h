#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TAbout;
}

// The About window: who made the program and how to reach them. Created hidden at start and
// only ever shown modally.
class TAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

    // Shows the window modally and returns its modal result.
    int ShowModal();

private:
    std::unique_ptr<Ui::TAbout> ui;
};

extern TAbout *About;
