/*
 * Keeps the list of grid states and mirrors it into the label. Every change goes through
 * showStates, which rebuilds the text, tool tip and accessible texts, shows or hides the corner
 * and emits statesChanged. paintEvent then draws the marks in place of QLabel's own painting.
 */
#include "grid/gridcorner.h"

#include <QPainter>
#include <QStringList>

TGridCorner::TGridCorner(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("GridStates"));
    // Plain text, so a mark is never read as markup.
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
}

void TGridCorner::setState(const TGridState &state)
{
    for (TGridState &existing : m_states) {
        if (existing.id == state.id) {
            // An identical state changes nothing, so there is no repaint and no signal.
            if (existing == state)
                return;
            existing = state;
            showStates();
            return;
        }
    }
    m_states.append(state);
    showStates();
}

void TGridCorner::clearState(const QString &id)
{
    const auto removed = m_states.removeIf([&id](const TGridState &state) { return state.id == id; });
    // Clearing an id that is not there emits nothing.
    if (removed > 0)
        showStates();
}

void TGridCorner::showStates()
{
    QStringList marks;
    QStringList toolTips;
    QStringList spoken;
    for (const TGridState &state : std::as_const(m_states)) {
        marks << state.mark;
        toolTips << state.toolTip;
        spoken << state.accessibleText;
    }
    setText(marks.join(QString()));
    setToolTip(toolTips.join(QLatin1Char('\n')));
    setAccessibleName(spoken.join(QStringLiteral("; ")));
    setAccessibleDescription(toolTips.join(QLatin1Char('\n')));
    setVisible(!m_states.isEmpty());
    // Emitted after every real change, once the label already shows the new states.
    emit statesChanged();
}

void TGridCorner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
