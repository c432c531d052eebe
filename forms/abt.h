#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class TLinkLabel;

namespace Ui {
class TAbout;
}

// The About window: who made the program and how to reach them. Created hidden at start, lives
// for the whole run and is only ever shown modally. Its wording comes from the TARLIS_ABOUT_*
// build settings.
class TAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

    // Shows the window modally, centred on the main window, and returns its modal result:
    // mrOk when closed with the OK button, mrCancel when closed any other way.
    int ShowModal();

    QFrame *Panel1;
    QLabel *ImageLogo;
    QLabel *LabelStatus;
    QLabel *LabelStatus1;
    QLabel *Label2;
    QLabel *Label3;
    TLinkLabel *Label4;
    TLinkLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    TLinkLabel *Label8;
    TLinkLabel *Label9;
    QPushButton *BitBtn1;

    // Each hands its own label's address to the desktop and marks the label as visited.
    void Label4Click(QObject *Sender);
    void Label5Click(QObject *Sender);
    void Label8Click(QObject *Sender);
    void Label9Click(QObject *Sender);

private:
    void centreOnOwner();

    std::unique_ptr<Ui::TAbout> ui;
};

extern TAbout *About;
