#pragma once

#include <vector>

class TDataSet;

// Marks on rows, kept by bookmark so that a mark stays on its entry whatever a filter or a sort
// shows. Rows are named by their place in what a dataset shows, and turned into bookmarks
// through it.
class TRowMarks
{
public:
    [[nodiscard]] bool isMarked(int bookmark) const;
    [[nodiscard]] bool isRowMarked(const TDataSet &dataSet, int row) const;
    // Each returns whether a mark changed.
    bool setMarked(int bookmark, bool marked);
    bool clear();
    // Every row the dataset shows now: marked, or each turned over. Rows it does not show keep
    // their marks.
    bool markShownRows(const TDataSet &dataSet);
    bool invertShownRows(const TDataSet &dataSet);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] std::vector<int> bookmarks() const;
    // The marked rows among those the dataset shows, in the order it shows them.
    [[nodiscard]] std::vector<int> shownRows(const TDataSet &dataSet) const;

private:
    bool changeShownRows(const TDataSet &dataSet, bool invert);

    std::vector<bool> m_marks; // by bookmark
    int m_count = 0;
};
