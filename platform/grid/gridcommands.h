#pragma once

#include <QFlags>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <map>

class QAction;
class QWidget;

enum TRxDBGridOption {
    rdgAllowColumnsForm = 0x1,
    rdgAllowDialogFind = 0x2,
    rdgAllowQuickFilter = 0x4,
};
Q_DECLARE_FLAGS(TRxDBGridOptions, TRxDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRxDBGridOptions)

// The grid's own tools, each bound to a key while the grid has the focus.
enum TRxDBGridCommand {
    rxgcNone,
    rxgcShowFindDlg,          // Ctrl+F
    rxgcShowColumnsDlg,       // Ctrl+W
    rxgcShowFilterDlg,        // Ctrl+T
    rxgcShowSortDlg,          // Ctrl+S
    rxgcShowQuickFilter,      // Ctrl+Q
    rxgcHideQuickFilter,      // Ctrl+H
    rxgcSelectAll,            // Ctrl+A
    rxgcDeSelectAll,          // Ctrl+-
    rxgcInvertSelection,      // Ctrl+*
    rxgcOptimizeColumnsWidth, // Ctrl++
    rxgcToggleRowMark,        // Ctrl+Space
    rxgcCopy,                 // Ctrl+C, Ctrl+Insert
};

// One line of the command table.
struct TGridCommandInfo
{
    TRxDBGridCommand command;
    QString text; // as the context menu offers it
    QList<QKeySequence> keys;
    bool fromEditors;    // also from the quick-filter editors inside the grid
    bool separatorAfter; // in the context menu
};

// Every command with its keys, in the order of the context menu.
[[nodiscard]] const QList<TGridCommandInfo> &gridCommandTable();

// Whether the grid's options let a command be offered at all.
[[nodiscard]] bool optionAllows(TRxDBGridCommand command, TRxDBGridOptions options);

// The command table as actions of a widget: each key, and each entry of the widget's context
// menu, hands its command to `run`. A command whose option is off is neither offered nor
// reachable by its key; while there are no rows to act on, none is.
class TGridCommands
{
public:
    TGridCommands(QWidget *host, std::function<void(TRxDBGridCommand)> run);

    [[nodiscard]] QAction *action(TRxDBGridCommand command) const;
    void update(TRxDBGridOptions options, bool active);

private:
    std::map<TRxDBGridCommand, QAction *> m_actions;
};
