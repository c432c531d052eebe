#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// A column of the grid as the columns dialog shows it: the grid's own index of the column, its
// title, and whether it is shown.
struct TColumnChoice
{
    int column = 0;
    QString title;
    bool visible = true;

    friend bool operator==(const TColumnChoice &a, const TColumnChoice &b)
    {
        return a.column == b.column && a.title == b.title && a.visible == b.visible;
    }
};

// The grid's columns dialog: which columns are shown and in what order. At least one column
// stays shown.
class TRxColumnsDialog : public QDialog
{
    Q_OBJECT

public:
    // The columns in the order the grid shows them now.
    explicit TRxColumnsDialog(const QList<TColumnChoice> &columns, QWidget *parent = nullptr);

    // The columns in the order chosen.
    [[nodiscard]] QList<TColumnChoice> choices() const;

private:
    void moveCurrent(int step);
    void itemChanged(QListWidgetItem *item);
    void updateButtons();
    [[nodiscard]] bool anyChecked() const;

    QListWidget *m_list;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_ok;
    QLabel *m_hint;
};
