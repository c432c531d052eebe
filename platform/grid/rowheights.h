#pragma once

#include <functional>
#include <vector>

class QTableView;

// Word-wrapped rows get the height their text needs. Only the rows on screen, and those that will
// share the screen with a row about to be brought into view, are measured, each once for the current column widths, so
// the cost stays the same whatever the size of the table. A row is never taller than the view.
class TRowHeights
{
public:
    using Measure = std::function<int(int row)>;

    TRowHeights(QTableView *view, Measure measure);

    // The column widths or the rows changed: every row is measured again when it is shown.
    void forget();
    // Measures the rows on screen; true when a height changed.
    bool measureVisible();
    // Measures the rows that will share the screen with `row` once the view has scrolled to it,
    // so that the scroll is worked out with the heights the rows will have.
    void measureForScrollTo(int row);
    [[nodiscard]] bool isWhollyVisible(int row) const;

private:
    [[nodiscard]] int rowCount() const;
    bool measure(int row);
    void beginBatch();
    void endBatch(bool changed);

    QTableView *m_view;
    Measure m_measure;
    std::vector<bool> m_measured; // by row
    bool m_busy = false;
};
