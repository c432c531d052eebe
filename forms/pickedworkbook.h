#pragma once

#include <QByteArray>
#include <QString>

class PickedCodes;

// The picked codes as an Excel workbook (.xlsx), with the columns of the CSV file: code, name, and
// «да» under «Основной» for the main code. The header row is bold, every value is a text cell as it
// is (codes such as 01.11 and 10.12 never become dates), and each column is as wide as its longest
// value.
struct PickedWorkbook
{
    QByteArray bytes; // the whole file; empty when it could not be made
    QString failure;  // why not, in Russian
};

// Made in the temporary folder ($TMPDIR, otherwise /tmp), where nothing of it is left afterwards.
[[nodiscard]] PickedWorkbook makePickedWorkbook(const PickedCodes &codes);
