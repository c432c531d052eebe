#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;

// Drives dialogs as a user does: controls found by what a screen reader calls them, keys and
// clicks for every change, and modal runs driven from inside their own event loop.
namespace dialogdriver {

// The shown controls of a dialog with the given accessible name.
template<typename W>
QList<W *> shownWidgets(QWidget *dialog, const QString &accessibleName)
{
    QList<W *> found;
    for (W *widget : dialog->findChildren<W *>()) {
        if (widget->accessibleName() == accessibleName && widget->isVisibleTo(dialog))
            found << widget;
    }
    return found;
}

// The one shown control with that name; null when there is none or more than one.
template<typename W>
W *shownWidget(QWidget *dialog, const QString &accessibleName)
{
    const QList<W *> found = shownWidgets<W>(dialog, accessibleName);
    return found.size() == 1 ? found.first() : nullptr;
}

// A button by its text, mnemonic included ("&Применить").
[[nodiscard]] QAbstractButton *button(QWidget *dialog, const QString &text);
// Clicks it with the mouse; fails the test when there is no such button.
void click(QWidget *dialog, const QString &text);

// Ends a dialog as a user would: "enter" or "escape" pressed in the given control, or a click on
// the button with that text.
void finish(QWidget *dialog, QWidget *control, const QString &how);

// Picks an item the way a keyboard user does: Home, then Down until it is there.
[[nodiscard]] bool chooseItem(QComboBox *comboBox, const QString &text);
[[nodiscard]] QStringList itemTexts(const QComboBox *comboBox);
// Selects all of a line's text and types the new text over it.
void replaceText(QLineEdit *edit, const QString &text);

void showAndActivate(QDialog &dialog);

// Opens the dialog with exec() and, from inside its event loop, does what a user would. A dialog
// the interaction leaves open is closed with -1, so a fault shows as a wrong result, not a hang;
// -2 when the dialog was not the modal one.
int execDriven(QDialog &dialog, const std::function<void()> &interact);

// Where Tab takes the focus, from the given widget on: each widget by its accessible name or text.
[[nodiscard]] QString tabWalk(QWidget *start, int steps);

// The class of the modal dialog a key opens in the target, if any; the dialog is closed at once.
[[nodiscard]] QString dialogOpenedBy(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers);
// Opens a dialog with Ctrl and a key in the target, which must have the focus, and does what a
// user would inside its modal run.
void driveDialogOpenedBy(QWidget *target, Qt::Key key, const std::function<void(QDialog *)> &interact);

} // namespace dialogdriver
