/*
 * Carries out the grid's commands and builds the row view that its filter, quick filter and sort
 * keys make. executeCommand checks availability through the data link and the rx options, then
 * hands off to a dialog, to the row marks, to copying or to column fitting. Changes to the filter,
 * the sort keys and the quick filter all lead to applyRowView, which either clears the dataset's
 * row view or has computeRowView build one, and then showNarrowing refreshes the corner state.
 * Each dialog runs through execDialog, which gives the focus back to the grid, and an accepted
 * result comes back through the setters.
 */
#include "grid/trxdbgrid.h"

#include "core/apperror.h"
#include "db/tdatalink.h"
#include "db/tdataset.h"
#include "db/zerror.h"
#include "grid/columnfit.h"
#include "grid/gridcopy.h"
#include "grid/gridcorner.h"
#include "grid/rowheights.h"
#include "grid/tdbgridmodel.h"
#include "grid/tfilterheader.h"
#include "grid/trxcolumnsdialog.h"
#include "grid/trxfilterdialog.h"
#include "grid/trxfinddialog.h"
#include "grid/trxsortdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

// The grid's tools: what each command does, and the row view that filters and sorts make.

QAction *TRxDBGrid::commandAction(TRxDBGridCommand command) const
{
    // The actions come from m_commands, which updateActions keeps in step with the rx options and
    // whether the link is active.
    return m_commands->action(command);
}

bool TRxDBGrid::isCommandAvailable(TRxDBGridCommand command) const
{
    // A command needs both an active link and an rx option that allows it, so every tool is
    // unavailable while the dataset is closed, whatever the options say.
    return m_link->active() && optionAllows(command, m_optionsRx);
}

void TRxDBGrid::updateActions()
{
    // Gives the actions the same two inputs that isCommandAvailable checks.
    m_commands->update(m_optionsRx, m_link->active());
}

bool TRxDBGrid::executeCommand(TRxDBGridCommand command)
{
    // An unavailable command returns false before anything is done.
    if (!isCommandAvailable(command))
        return false;
    switch (command) {
    case rxgcShowFindDlg:
        showFindDialog();
        break;
    case rxgcShowColumnsDlg:
        showColumnsDialog();
        break;
    case rxgcShowFilterDlg:
        showFilterDialog();
        break;
    case rxgcShowSortDlg:
        showSortDialog();
        break;
    case rxgcShowQuickFilter:
        showQuickFilter();
        break;
    case rxgcHideQuickFilter:
        hideQuickFilter();
        break;
    case rxgcSelectAll:
        // Every row is fetched first so that marking reaches rows not yet read; markShownRows
        // reports whether any mark changed, and marksUpdated gets that flag.
        dataSet()->fetchAll();
        marksUpdated(m_marks.markShownRows(*dataSet()));
        break;
    case rxgcDeSelectAll:
        marksUpdated(m_marks.clear());
        break;
    case rxgcInvertSelection:
        // Fetched first for the same reason as select-all, so inversion covers the whole dataset
        // and not only the rows read so far.
        dataSet()->fetchAll();
        marksUpdated(m_marks.invertShownRows(*dataSet()));
        break;
    case rxgcOptimizeColumnsWidth:
        optimizeColumnsWidth();
        break;
    case rxgcToggleRowMark:
        // Toggling needs a current cell; without one nothing changes, yet the command still
        // returns true.
        if (currentIndex().isValid())
            setRowMarked(currentIndex().row(), !isRowMarked(currentIndex().row()));
        break;
    case rxgcCopy:
        copyToClipboard();
        break;
    case rxgcNone:
        // rxgcNone is not a tool, so it reports false just like an unavailable command.
        return false;
    }
    return true;
}

QList<const TField *> TRxDBGrid::columnFields() const
{
    QList<const TField *> fields;
    // One entry per model column in logical order, hidden columns included, since the loop does
    // not check visibility.
    for (int column = 0; column < m_model->columnCount(); ++column)
        fields << m_model->field(column);
    return fields;
}

QStringList TRxDBGrid::columnTitles() const
{
    QStringList titles;
    for (const TRxColumn &column : m_model->columns())
        titles << column.title;
    return titles;
}

void TRxDBGrid::setFilter(const TGridFilter &filter)
{
    // An equal filter returns early, so setting the same filter again does not rebuild the row
    // view.
    if (filter == m_filter)
        return;
    m_filter = filter;
    applyRowView();
}

void TRxDBGrid::setSortKeys(const QList<TSortKey> &keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    applyRowView();
}

bool TRxDBGrid::quickFilterVisible() const
{
    return m_header->filterRowVisible();
}

QStringList TRxDBGrid::activeQuickFilter() const
{
    // Texts count only while the filter row is showing and at least one of them is non-empty: {"",
    // "abc"} comes back whole, while {"", ""} or a hidden row comes back empty, so callers can
    // treat an empty list as no quick filter.
    const QStringList texts = m_header->filterRowVisible() ? m_header->filterTexts() : QStringList();
    const bool any = std::any_of(texts.begin(), texts.end(), [](const QString &text) { return !text.isEmpty(); });
    return any ? texts : QStringList();
}

void TRxDBGrid::applyRowView()
{
    TDataSet *rows = dataSet();
    // With no active dataset no view is set, but the corner state below is still refreshed.
    if (rows && rows->Active()) {
        const QStringList quick = activeQuickFilter();
        // With nothing to filter or sort, the dataset drops its view instead of being given one
        // that changes nothing.
        if (m_filter.isEmpty() && quick.isEmpty() && m_sortKeys.isEmpty())
            rows->clearRowView();
        else
            rows->setRowView(computeRowView(*rows, columnFields(), m_filter, quick, m_sortKeys));
    }
    showNarrowing();
}

void TRxDBGrid::showNarrowing()
{
    const QStringList quick = activeQuickFilter();
    // Sorting alone hides no rows, so only the filter and the quick filter put up the narrowed
    // state.
    if (m_filter.isEmpty() && quick.isEmpty()) {
        m_corner->clearState(NarrowedState);
        return;
    }
    QString spoken = QStringLiteral("Включён фильтр");
    const TDataSet *rows = dataSet();
    // Counts are added only when a row view exists: total is bookmarkCount, the rows before
    // narrowing, and RecordCount is the rows still shown.
    if (rows && rows->Active() && rows->hasRowView()) {
        const int total = rows->bookmarkCount();
        // "из 21 строки", "из 30 строк"
        const bool singular = total % 10 == 1 && total % 100 != 11;
        spoken += QStringLiteral(": показано %1 из %2 %3")
                      .arg(rows->RecordCount())
                      .arg(total)
                      .arg(singular ? QStringLiteral("строки") : QStringLiteral("строк"));
    }
    // The tooltip starts with the spoken sentence and adds one line for each active narrowing,
    // joined with newlines.
    QStringList toolTip { spoken + QLatin1Char('.') };
    if (!m_filter.isEmpty())
        toolTip << QStringLiteral("Фильтр: ") + describeFilter(m_filter, columnTitles());
    if (!quick.isEmpty())
        toolTip << QStringLiteral("Быстрый фильтр: ") + describeQuickFilter(quick, columnTitles());
    // The state is set under NarrowedState, the same id that clearState removes above.
    m_corner->setState({ NarrowedState, QStringLiteral("Ф"), toolTip.join(QLatin1Char('\n')), spoken });
}

void TRxDBGrid::execDialog(QDialog &dialog)
{
    dialog.exec();
    // Whatever the window system does on closing a dialog, the keys go on to the grid.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void TRxDBGrid::showFindDialog()
{
    TRxFindDialog dialog(dataSet(), columnFields(), columnTitles(), this);
    execDialog(dialog);
}

void TRxDBGrid::showColumnsDialog()
{
    QList<TColumnChoice> choices;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        // Choices are listed in visual order, each with its logical index, its title and whether
        // it is shown, so the dialog sees the columns as they appear on screen.
        choices.append({ logical, m_model->columns().at(logical).title, !isColumnHidden(logical) });
    }
    TRxColumnsDialog dialog(choices, this);
    execDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    const QList<TColumnChoice> result = dialog.choices();
    // Going through the result in visual order settles one position at a time; e.g. a result of
    // columns 2, 0, 1 moves column 2 to position 0, after which columns 0 and 1 already sit at
    // positions 1 and 2.
    for (int visual = 0; visual < result.size(); ++visual) {
        const TColumnChoice &choice = result.at(visual);
        m_header->moveSection(m_header->visualIndex(choice.column), visual);
        setColumnHidden(choice.column, !choice.visible);
    }
    // Once sections have moved or been hidden, the quick filter editors are placed again and the
    // visible rows' heights measured anew, since the shown columns have changed.
    m_header->placeEditors();
    m_heights->measureVisible();
}

void TRxDBGrid::showFilterDialog()
{
    TRxFilterDialog dialog(columnTitles(), m_filter, this);
    execDialog(dialog);
    // Only an accepted dialog changes the filter; "Очистить" also accepts, with an empty filter,
    // which lifts the narrowing through setFilter.
    if (dialog.result() == QDialog::Accepted)
        setFilter(dialog.filter());
}

void TRxDBGrid::showSortDialog()
{
    TRxSortDialog dialog(columnTitles(), m_sortKeys, this);
    execDialog(dialog);
    if (dialog.result() == QDialog::Accepted)
        setSortKeys(dialog.sortKeys());
}

void TRxDBGrid::showQuickFilter()
{
    m_header->setFilterRowVisible(true);
    // With no current cell, the editor of the first visual column gets the focus.
    int column = currentIndex().isValid() ? currentIndex().column() : m_header->logicalIndex(0);
    if (QLineEdit *editor = m_header->editor(column))
        editor->setFocus(Qt::ShortcutFocusReason);
}

void TRxDBGrid::hideQuickFilter()
{
    // Whether a quick filter was narrowing is read before the texts are cleared, and the row view
    // is rebuilt only in that case, so hiding an unused filter row changes nothing in the dataset.
    const bool filtering = !activeQuickFilter().isEmpty();
    // The focus goes to the rows before the editors go, so it never passes through another.
    setFocus(Qt::ShortcutFocusReason);
    m_header->clearFilters();
    m_header->setFilterRowVisible(false);
    if (filtering)
        applyRowView();
}

QString TRxDBGrid::selectionText() const
{
    const TDataSet *rows = dataSet();
    // A missing or closed dataset gives empty text, and copyToClipboard then leaves the clipboard
    // as it was.
    if (!rows || !rows->Active())
        return QString();
    QList<const TField *> fields;
    // Only visible columns are copied, in visual order; a column without a field gives an empty
    // value in each line.
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!isColumnHidden(logical))
            fields << m_model->field(logical);
    }
    std::vector<int> copied = m_marks.shownRows(*rows);
    // Marked rows that are shown are copied; with none, the current row is copied, and with no
    // current row (a negative RecNo) there are no lines at all.
    if (copied.empty() && rows->RecNo() >= 0)
        copied.push_back(rows->RecNo());
    QList<QStringList> values;
    for (const int row : copied) {
        QStringList line;
        for (const TField *field : std::as_const(fields))
            line << (field ? rows->value(row, field).toString() : QString());
        values << line;
    }
    // Rows not read when the file changed show empty: a copy with them would lose entries.
    if (rows->changedUnderReading() && !rows->hasRowView()
        && std::any_of(copied.begin(), copied.end(), [rows](int row) { return row >= rows->fetchedCount(); }))
        throw EZDatabaseError(tr("Строки не скопированы: файл базы данных изменился, пока они читались, и "
                                 "справочник прочитает его заново."),
                              QString(), tr("Скопируйте строки ещё раз, когда таблица обновится."));
    return gridcopy::rowsText(values);
}

void TRxDBGrid::copyToClipboard()
{
    // An exception from selectionText passes through here, so the clipboard keeps its old text.
    const QString text = selectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TRxDBGrid::optimizeColumnsWidth()
{
    // Every row is fetched first so the widths fit all values, not just those read so far.
    dataSet()->fetchAll();
    const QList<TRxColumn> &columns = m_model->columns();
    std::vector<TColumnToFit> shown;
    std::vector<int> shownColumns;
    // Hidden columns are skipped; shownColumns keeps their logical indexes, so widths[i] goes to
    // the column that shown[i] describes.
    for (int column = 0; column < columns.size(); ++column) {
        if (isColumnHidden(column))
            continue;
        const TRxColumn &info = columns.at(column);
        shown.push_back({ m_model->field(column), info.title, info.font, info.titleFont, info.wordWrap });
        shownColumns.push_back(column);
    }
    // The room the view has whether or not the vertical scroll bar shows, so that fitting gives
    // the same widths however the rows' heights change the need for it.
    int available = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        available -= verticalScrollBar()->sizeHint().width();
    // Room per column for the focus frame and padding: twice the focus frame margin plus one, plus
    // 4; a margin metric of 1 gives 2 * (1 + 1) + 4 = 8 pixels.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    const std::vector<int> widths = fitColumnWidths(*dataSet(), shown, available, margin);
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(shownColumns[i], widths[i]);
    // New widths change what fits on screen, so the current row is brought back into view.
    if (currentIndex().isValid())
        bringRowIntoView(currentIndex());
}
