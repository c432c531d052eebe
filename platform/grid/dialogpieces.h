#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QToolButton;
class QVariant;
class QWidget;

// Small pieces the grid's dialogs have in common.
namespace dialogpieces {

// The "×" button that takes a row out of a list of conditions or sort levels.
QToolButton *createRemoveButton(const QString &accessibleName, QWidget *parent);

// A one-line note for a word of warning or a result; its line is kept even while it is empty, so
// the dialog does not jump when the note comes and goes.
QLabel *createNoteLabel(const QString &accessibleName, QWidget *parent);
// Shows the text in the note, in a muted red when it is a warning.
void setNote(QLabel *label, const QString &text, bool warning);

// Fits the dialog's height to its rows after rows were added or removed, keeping a width the
// user has given it.
void fitToRows(QWidget *dialog);

// Makes the item with the given data current; does nothing when there is no such item.
void selectByData(QComboBox *comboBox, const QVariant &data);

} // namespace dialogpieces
