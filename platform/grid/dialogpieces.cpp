/*
 * Builds the widgets and layouts that the grid's row dialogs share. createRowsBox makes the box
 * and returns its layout. layOutRowsDialog later finds the box again as that layout's parent
 * widget, appendRow puts rows into the same layout, and fitToRows resizes the dialog after rows
 * come or go.
 */
#include "grid/dialogpieces.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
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
    // Strong focus lets Tab reach the auto-raised button, so a row can be removed from the
    // keyboard.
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
    // Starting from the parent's palette drops the red of an earlier warning when a plain note
    // follows.
    QPalette palette = label->parentWidget() ? label->parentWidget()->palette() : label->palette();
    if (warning)
        palette.setColor(QPalette::WindowText, QColor(0xa8, 0x32, 0x2d));
    label->setPalette(palette);
    label->setText(text);
    // The tooltip gives the whole text of a note that is cut at the dialog's edge.
    label->setToolTip(text);
}

void fitToRows(QWidget *dialog)
{
    // A hidden dialog has no width from the user yet, so it is fitted both ways.
    if (!dialog->isVisible()) {
        dialog->adjustSize();
        return;
    }
    // Activating the layout first makes sizeHint count rows just added or removed.
    if (dialog->layout())
        dialog->layout()->activate();
    const QSize hint = dialog->sizeHint();
    // The width only grows, while the height follows the hint and so can also shrink.
    dialog->resize(std::max(dialog->width(), hint.width()), hint.height());
}

void selectByData(QComboBox *comboBox, const QVariant &data)
{
    const int index = comboBox->findData(data);
    if (index >= 0)
        comboBox->setCurrentIndex(index);
}

QVBoxLayout *createRowsBox(QDialog *dialog)
{
    auto *box = new QWidget(dialog);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    return rows;
}

QPushButton *createCancelButton(QDialog *dialog)
{
    auto *button = new QPushButton(QStringLiteral("Отмена"), dialog);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    return button;
}

void layOutRowsDialog(QDialog *dialog, QVBoxLayout *rows, QPushButton *add, const QList<QWidget *> &between,
                      const QList<QPushButton *> &closing)
{
    auto *addLine = new QHBoxLayout;
    addLine->addWidget(add);
    addLine->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : closing)
        buttons->addWidget(button);
    if (!closing.isEmpty())
        closing.first()->setDefault(true);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(rows->parentWidget());
    layout->addLayout(addLine);
    for (QWidget *widget : between)
        layout->addWidget(widget);
    // The stretch keeps the closing buttons at the foot when the dialog is taller than its
    // contents.
    layout->addStretch();
    layout->addLayout(buttons);
}

void appendRow(QVBoxLayout *rows, QWidget *rowWidget, const QList<QWidget *> &controls, QWidget *stretched)
{
    auto *line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    for (QWidget *control : controls)
        line->addWidget(control, control == stretched ? 1 : 0);

    rows->addWidget(rowWidget);
    // A layout shows a widget added to a shown dialog only later, from the event loop.
    rowWidget->show();
}

} // namespace dialogpieces
