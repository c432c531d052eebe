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
    bool wordWrap = false;
};

// The widest value of a field in the rows the dataset shows, on one line. Values are tried from
// the longest down; the search stops where even the font's widest character could no longer
// beat the best width, or once a width reaches `enough`.
[[nodiscard]] int widestValue(const TDataSet &dataSet, const TField *field, const QFontMetrics &metrics,
                              int enough = INT_MAX);

// Widths that fit the columns to their content within `available` pixels: a column that does not
// wrap gets its widest value; the word-wrapped ones share what the others leave, each never
// wider than its widest value needs, so a long text wraps instead of widening the grid past its
// view. No column gets less than its title needs. The same rows, fonts and room give the same
// widths, whatever the widths were before.
[[nodiscard]] std::vector<int> fitColumnWidths(const TDataSet &dataSet, const std::vector<TColumnToFit> &columns,
                                               int available, int margin);
