#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QToolButton;
class QVariant;
class QVBoxLayout;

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

// The box that holds a dialog's rows of conditions or sort levels, as the layout the rows go
// into. It is to be made before the dialog's buttons, so that Tab reaches a row added later
// before them.
QVBoxLayout *createRowsBox(QDialog *dialog);

// The "Отмена" button, which rejects the dialog.
QPushButton *createCancelButton(QDialog *dialog);

// Lays out a dialog of rows: the rows' box, under it the button that adds a row, then the widgets
// in `between`, and at the foot the closing buttons, right-aligned in the order given, the first
// of them the default.
void layOutRowsDialog(QDialog *dialog, QVBoxLayout *rows, QPushButton *add, const QList<QWidget *> &between,
                      const QList<QPushButton *> &closing);

// Lays a new row's controls out in one line, the one given a stretch taking the room that is
// left, and puts the row last in the rows' box.
void appendRow(QVBoxLayout *rows, QWidget *rowWidget, const QList<QWidget *> &controls, QWidget *stretched);

// Takes the row whose widget is given out of `rows` and moves the focus to the column of the row
// now in its place; the one row left is kept. Returns whether a row was taken out.
template<typename Row>
bool removeRow(QList<Row> &rows, QWidget *rowWidget)
{
    const auto found =
        std::find_if(rows.cbegin(), rows.cend(), [rowWidget](const Row &row) { return row.widget == rowWidget; });
    if (found == rows.cend() || rows.size() < 2)
        return false;
    const qsizetype index = found - rows.cbegin();
    rows.removeAt(index);
    // The button that was pressed belongs to the row, so the row goes once the click is over.
    rowWidget->hide();
    rowWidget->deleteLater();
    rows.at(std::min(index, rows.size() - 1)).column->setFocus();
    return true;
}

} // namespace dialogpieces
