#pragma once

#include <QFont>
#include <QString>

#include <climits>
#include <vector>

class QFontMetrics;
class TDataSet;
class TField;

// One shown column as fitting widths sees it.
struct TColumnToFit
{
    const TField *field = nullptr; // null: a column without a field of the dataset
    QString title;
    QFont font;
    QFont titleFont;
};

// The widest value of a field in the rows the dataset shows, on one line. Values are tried from
// the longest down; the search stops where even the font's widest character could no longer
// beat the best width, or once a width reaches `enough`.
[[nodiscard]] int widestValue(const TDataSet &dataSet, const TField *field, const QFontMetrics &metrics,
                              int enough = INT_MAX);

// Widths that fit each column to its widest value and its title.
[[nodiscard]] std::vector<int> fitColumnWidths(const TDataSet &dataSet, const std::vector<TColumnToFit> &columns,
                                               int margin);
