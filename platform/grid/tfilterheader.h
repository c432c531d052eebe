#pragma once

#include <QHeaderView>
#include <QList>
#include <QStringList>
#include <QTimer>

class QLineEdit;
struct TRxColumn;

// Column titles with a quick-filter row under them: one editor per column, placed under its
// column and following it when columns are resized, moved, hidden or scrolled. An empty editor
// shows the column's empty-value text in italic. Edits are reported together once typing pauses.
class TFilterHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TFilterHeader(QWidget *parent = nullptr);

    void setColumns(const QList<TRxColumn> &columns);

    [[nodiscard]] bool filterRowVisible() const { return m_filterRowVisible; }
    void setFilterRowVisible(bool visible);

    [[nodiscard]] QStringList filterTexts() const;
    void clearFilters();
    [[nodiscard]] QLineEdit *editor(int column) const;

    [[nodiscard]] QSize sizeHint() const override;
    // Puts each editor under its column; the grid calls it when it scrolls sideways.
    void placeEditors();

    // How long typing must pause before the rows are filtered.
    static constexpr int DebounceMs = 150;

signals:
    void filtersChanged();
    // Enter or Down in an editor: the user is done typing and wants the rows.
    void leaveRequested();

protected:
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] int editorHeight() const;

    QList<QLineEdit *> m_editors;
    QTimer m_debounce;
    bool m_filterRowVisible = false;
};
