#pragma once

#include <QFlags>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <array>

#include "db/tdatasource.h"

class QToolButton;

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

    [[nodiscard]] TDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TDataSource *dataSource);

    [[nodiscard]] TNavButtonSet visibleButtons() const { return m_visibleButtons; }
    void setVisibleButtons(TNavButtonSet buttons);

    [[nodiscard]] QToolButton *button(TNavigateBtn which) const;

private:
    void bindDataSet(TDataSet *dataSet);
    void updateButtons();
    void click(TNavigateBtn which);

    QPointer<TDataSource> m_dataSource;
    QPointer<TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_dataSetConnections;
    TNavButtonSet m_visibleButtons = nbFirst | nbPrior | nbNext | nbLast;
    std::array<QToolButton *, 4> m_buttons {};
};
