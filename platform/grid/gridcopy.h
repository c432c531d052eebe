#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the grid puts on the clipboard is meant to be pasted, into a spreadsheet above all, and
// must arrive there as the same rows and columns of plain text, never as something that runs.
namespace gridcopy {

// One value as it goes into the copied text:
// - tab, line feed, carriage return, every other control character, U+2028 and U+2029 become
//   spaces, so a value never splits its row or its column;
// - bidirectional controls (U+202A–U+202E, U+2066–U+2069, U+200E, U+200F, U+061C) are left out,
//   so that text pasted as right-to-left cannot run over into the fields after it;
// - a value whose first character that is not a space is =, +, - or @ gets a leading ', which
//   spreadsheets take as "this is text", so it is never run as a formula. Blanks in front do not
//   hide the character (a leading tab or carriage return has become a blank by then).
[[nodiscard]] QString cellText(const QString &value);

// Rows of values as lines of tab-separated cell texts.
[[nodiscard]] QString rowsText(const QList<QStringList> &rows);

} // namespace gridcopy
