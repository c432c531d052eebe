#include "forms/abt.h"
#include "ui_abt.h"

#include "forms/aboutinfo.h"
#include "core/apperror.h"
#include "resources/appimages.h"
#include "forms/linklabel.h"
#include "widgets/tapplication.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QDialogButtonBox>
#include <QScreen>
#include <QStyle>
#include <QUrl>

TAbout *About = nullptr;

namespace {

const QColor Black(0, 0, 0);
const QColor LinkBlue(0, 0, 255);
const QColor VisitedNavy(0, 0, 128);
// The face of a classic dialog, light grey.
const QColor DialogFace(240, 240, 240);

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Qt's own text for a standard OK button, in the language of the installed translation.
QString standardOkText()
{
    const QDialogButtonBox box(QDialogButtonBox::Ok);
    return box.button(QDialogButtonBox::Ok)->text();
}

// Hands the address to whatever the desktop opens such links with. Nothing is said when no
// program takes it: the address stays on screen to be copied by hand.
void openAddress(QLabel *label, const QString &scheme)
{
    QDesktopServices::openUrl(QUrl(scheme + label->text(), QUrl::StrictMode));
    setTextColour(label, VisitedNavy);
}

} // namespace

TAbout::TAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TAbout>())
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    ImageLogo = ui->ImageLogo;
    LabelStatus = ui->LabelStatus;
    LabelStatus1 = ui->LabelStatus1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    Label7 = ui->Label7;
    Label8 = ui->Label8;
    Label9 = ui->Label9;
    BitBtn1 = ui->BitBtn1;

    setFixedSize(592, 303);
    // Black text and blue and navy addresses read only on a light ground, so the window keeps
    // one under a dark desktop theme as well; the main window follows the theme.
    setPalette(QPalette(DialogFace));

    ImageLogo->setPixmap(appimages::logo());

    LabelStatus->setText(QStringLiteral(TARLIS_ABOUT_TITLE1));
    LabelStatus1->setText(QStringLiteral(TARLIS_ABOUT_TITLE2));
    Label2->setText(QStringLiteral(TARLIS_ABOUT_COPYRIGHT));
    Label6->setText(QStringLiteral(TARLIS_ABOUT_ORGANISATION2));
    Label4->setText(QStringLiteral(TARLIS_ABOUT_EMAIL1));
    Label5->setText(QStringLiteral(TARLIS_ABOUT_EMAIL2));
    Label8->setText(QStringLiteral(TARLIS_ABOUT_SITE1));
    Label9->setText(QStringLiteral(TARLIS_ABOUT_SITE2));

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setBold(true);
    for (QLabel *label : { LabelStatus, LabelStatus1, Label2, Label3, Label6, Label7 }) {
        label->setFont(font);
        setTextColour(label, Black);
    }
    for (TLinkLabel *link : { Label4, Label5, Label8, Label9 }) {
        link->setFont(font);
        setTextColour(link, LinkBlue);
    }
    for (TLinkLabel *mail : { Label4, Label5 }) {
        mail->setAccessibleName(QStringLiteral("Написать письмо по адресу %1").arg(mail->text()));
        mail->setAccessibleDescription(QStringLiteral("Открывает почтовую программу, выбранную в системе"));
    }
    for (TLinkLabel *site : { Label8, Label9 }) {
        site->setAccessibleName(QStringLiteral("Открыть сайт %1").arg(site->text()));
        site->setAccessibleDescription(QStringLiteral("Открывает сайт в браузере, выбранном в системе"));
    }

    // Labels keep their designed place and height; a longer text than the design allowed for
    // widens its label rather than being cut off.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label == ImageLogo)
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (needed > label->width())
            label->resize(needed, label->height());
    }

    BitBtn1->setText(standardOkText());
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, BitBtn1));

    connect(BitBtn1, &QPushButton::clicked, this, apperror::guarded(this, &QDialog::accept));
    connect(Label4, &TLinkLabel::clicked, this, apperror::guarded([this] { Label4Click(Label4); }));
    connect(Label5, &TLinkLabel::clicked, this, apperror::guarded([this] { Label5Click(Label5); }));
    connect(Label8, &TLinkLabel::clicked, this, apperror::guarded([this] { Label8Click(Label8); }));
    connect(Label9, &TLinkLabel::clicked, this, apperror::guarded([this] { Label9Click(Label9); }));
}

TAbout::~TAbout() = default;

int TAbout::ShowModal()
{
    const QPointer<QWidget> focus = QApplication::focusWidget();
    centreOnOwner();
    BitBtn1->setFocus();
    const int result = exec() == QDialog::Accepted ? mrOk : mrCancel;
    restoreFocus(focus);
    return result;
}

void TAbout::centreOnOwner()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *screen = owner ? owner->screen() : this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect place(QPoint(0, 0), size());
    place.moveCenter(owner ? owner->geometry().center() : available.center());
    // A main window partly off the screen must not take this window with it.
    place.moveLeft(qMax(available.left(), qMin(place.left(), available.right() - place.width() + 1)));
    place.moveTop(qMax(available.top(), qMin(place.top(), available.bottom() - place.height() + 1)));
    setGeometry(place);
}

void TAbout::Label4Click(QObject *)
{
    openAddress(Label4, QStringLiteral("mailto:"));
}

void TAbout::Label5Click(QObject *)
{
    openAddress(Label5, QStringLiteral("mailto:"));
}

void TAbout::Label8Click(QObject *)
{
    openAddress(Label8, QStringLiteral("http://"));
}

void TAbout::Label9Click(QObject *)
{
    openAddress(Label9, QStringLiteral("http://"));
}
