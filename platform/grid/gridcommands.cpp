/*
 * Describes the grid's commands in one static table and makes each of them a QAction of a host
 * widget. The constructor creates the actions in table order, connects each to the given callback
 * with its own command, and adds a separator where an entry asks, so the actions also make up the
 * host's context menu. update then shows and enables them according to the grid options and
 * whether the grid is active. optionAllows says which option, if any, governs a command.
 */
#include "grid/gridcommands.h"

#include "core/apperror.h"

#include <QAction>
#include <QWidget>

const QList<TGridCommandInfo> &gridCommandTable()
{
    // The table is built once, on the first call, and kept for the program's life, so the returned
    // reference stays valid. Each entry gives the command, its menu text, its keys, whether the
    // keys also work from the host's child widgets, and whether a separator follows.
    static const QList<TGridCommandInfo> table = {
        { rxgcShowFindDlg, QStringLiteral("Найти…"), { QKeySequence(Qt::CTRL | Qt::Key_F) }, false, false },
        { rxgcShowColumnsDlg, QStringLiteral("Столбцы…"), { QKeySequence(Qt::CTRL | Qt::Key_W) }, false, false },
        { rxgcShowFilterDlg, QStringLiteral("Фильтр…"), { QKeySequence(Qt::CTRL | Qt::Key_T) }, false, false },
        { rxgcShowSortDlg, QStringLiteral("Сортировка…"), { QKeySequence(Qt::CTRL | Qt::Key_S) }, false, false },
        { rxgcShowQuickFilter,
          QStringLiteral("Показать быстрый фильтр"),
          { QKeySequence(Qt::CTRL | Qt::Key_Q) },
          true,
          false },
        { rxgcHideQuickFilter,
          QStringLiteral("Скрыть быстрый фильтр"),
          { QKeySequence(Qt::CTRL | Qt::Key_H) },
          true,
          true },
        { rxgcSelectAll, QStringLiteral("Отметить все строки"), { QKeySequence(Qt::CTRL | Qt::Key_A) }, false, false },
        // '-', '*' and '+' as characters: on the main keyboard '*' and '+' come with Shift, and
        // keypad keys match these once their keypad modifier is set aside.
        { rxgcDeSelectAll,
          QStringLiteral("Снять все отметки"),
          { QKeySequence(Qt::CTRL | Qt::Key_Minus) },
          false,
          false },
        { rxgcInvertSelection,
          QStringLiteral("Обратить отметки"),
          { QKeySequence(Qt::CTRL | Qt::Key_Asterisk), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Asterisk) },
          false,
          false },
        { rxgcOptimizeColumnsWidth,
          QStringLiteral("Подогнать ширину столбцов"),
          { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
            QKeySequence(Qt::CTRL | Qt::Key_Equal) },
          false,
          true },
        { rxgcToggleRowMark,
          QStringLiteral("Отметить строку"),
          { QKeySequence(Qt::CTRL | Qt::Key_Space) },
          false,
          false },
        { rxgcCopy,
          QStringLiteral("Копировать"),
          { QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert) },
          false,
          false },
    };
    return table;
}

bool optionAllows(TRxDBGridCommand command, TRxDBGridOptions options)
{
    // Commands tied to no option are always allowed; rxgcNone never is.
    switch (command) {
    case rxgcShowFindDlg:
        return options.testFlag(rdgAllowDialogFind);
    case rxgcShowColumnsDlg:
        return options.testFlag(rdgAllowColumnsForm);
    case rxgcShowQuickFilter:
    case rxgcHideQuickFilter:
        return options.testFlag(rdgAllowQuickFilter);
    case rxgcShowFilterDlg:
    case rxgcShowSortDlg:
    case rxgcSelectAll:
    case rxgcDeSelectAll:
    case rxgcInvertSelection:
    case rxgcOptimizeColumnsWidth:
    case rxgcToggleRowMark:
    case rxgcCopy:
        return true;
    case rxgcNone:
        break;
    }
    return false;
}

TGridCommands::TGridCommands(QWidget *host, std::function<void(TRxDBGridCommand)> run)
{
    for (const TGridCommandInfo &info : gridCommandTable()) {
        auto *action = new QAction(info.text, host);
        action->setShortcuts(info.keys);
        // Only the quick filter's keys reach the host from its child widgets; the others act only
        // while the host itself has focus.
        action->setShortcutContext(info.fromEditors ? Qt::WidgetWithChildrenShortcut : Qt::WidgetShortcut);
        // Each action's lambda holds its own copy of the callback and of its command.
        QObject::connect(action, &QAction::triggered, host,
                         apperror::guarded([run, command = info.command] { run(command); }));
        host->addAction(action);
        m_actions.emplace(info.command, action);
        if (info.separatorAfter) {
            auto *separator = new QAction(host);
            separator->setSeparator(true);
            host->addAction(separator);
        }
    }
    // The host's actions, separators included, become its context menu.
    host->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QAction *TGridCommands::action(TRxDBGridCommand command) const
{
    const auto found = m_actions.find(command);
    // Returns null for rxgcNone, which has no entry in the table.
    return found == m_actions.end() ? nullptr : found->second;
}

void TGridCommands::update(TRxDBGridOptions options, bool active)
{
    for (const auto &[command, action] : m_actions) {
        // A command its option forbids is hidden as well as disabled; an allowed one is enabled
        // only while the grid is active.
        action->setVisible(optionAllows(command, options));
        action->setEnabled(active && optionAllows(command, options));
    }
}
