#pragma once

#include <QLabel>
#include <QList>
#include <QString>

// One thing the grid has to say about what it shows.
struct TGridState
{
    QString id;             // names the state, to change or lift it: "filter", "loading", …
    QString mark;           // a character or two, drawn in the corner
    QString toolTip;        // the whole story, shown when the pointer rests on the corner
    QString accessibleText; // what a screen reader says

    friend bool operator==(const TGridState &a, const TGridState &b)
    {
        return a.id == b.id && a.mark == b.mark && a.toolTip == b.toolTip && a.accessibleText == b.accessibleText;
    }
};

// The grid's top-left corner, above the indicator column, as a small display of states: their
// marks side by side in the selection's colours (of the active window, so they keep standing
// out when it is not), their tool tips one per line, and their accessible texts as the name of
// an element a screen reader reaches. Hidden while there is no state. States keep the order in
// which they came.
class TGridCorner : public QLabel
{
    Q_OBJECT

public:
    explicit TGridCorner(QWidget *parent = nullptr);

    // Adds the state, or replaces the one with the same id.
    void setState(const TGridState &state);
    void clearState(const QString &id);
    [[nodiscard]] const QList<TGridState> &states() const { return m_states; }
    // The states' accessible texts in one sentence; empty without states.
    [[nodiscard]] QString spokenText() const { return accessibleName(); }

signals:
    void statesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showStates();

    QList<TGridState> m_states;
};
