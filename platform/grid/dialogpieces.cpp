#include "grid/dialogpieces.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVariant>

#include <algorithm>

namespace dialogpieces {

QToolButton *createRemoveButton(const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("×"));
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel *createNoteLabel(const QString &accessibleName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAccessibleName(accessibleName);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumHeight(label->fontMetrics().height());
    // A long note must not widen the dialog; it is cut at the dialog's edge instead.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

void setNote(QLabel *label, const QString &text, bool warning)
{
    QPalette palette = label->parentWidget() ? label->parentWidget()->palette() : label->palette();
    if (warning)
        palette.setColor(QPalette::WindowText, QColor(0xa8, 0x32, 0x2d));
    label->setPalette(palette);
    label->setText(text);
    label->setToolTip(text);
}

void fitToRows(QWidget *dialog)
{
    if (!dialog->isVisible()) {
        dialog->adjustSize();
        return;
    }
    if (dialog->layout())
        dialog->layout()->activate();
    const QSize hint = dialog->sizeHint();
    dialog->resize(std::max(dialog->width(), hint.width()), hint.height());
}

void selectByData(QComboBox *comboBox, const QVariant &data)
{
    const int index = comboBox->findData(data);
    if (index >= 0)
        comboBox->setCurrentIndex(index);
}

} // namespace dialogpieces
