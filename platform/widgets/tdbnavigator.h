#pragma once

#include <QFlags>
#include <QWidget>

#include <array>

class QToolButton;
class TDataLink;
class TDataSource;

enum TNavigateBtn { nbFirst = 0x1, nbPrior = 0x2, nbNext = 0x4, nbLast = 0x8 };
Q_DECLARE_FLAGS(TNavButtonSet, TNavigateBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNavButtonSet)

// A record navigator: a row of buttons that move the bound dataset to its first, previous,
// next and last row. The buttons never take the keyboard focus; the grid's own keys do the same.
class TDBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    [[nodiscard]] TDataSource *dataSource() const;
    void setDataSource(TDataSource *dataSource);

    [[nodiscard]] TNavButtonSet visibleButtons() const { return m_visibleButtons; }
    void setVisibleButtons(TNavButtonSet buttons);

    [[nodiscard]] QToolButton *button(TNavigateBtn which) const;

private:
    void updateButtons();
    void click(TNavigateBtn which);

    TDataLink *m_link;
    TNavButtonSet m_visibleButtons = nbFirst | nbPrior | nbNext | nbLast;
    std::array<QToolButton *, 4> m_buttons {};
};
