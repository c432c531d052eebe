#pragma once

#include "db/tdatasource.h"
#include "grid/gridcommands.h"
#include "grid/gridfilter.h"
#include "grid/rowmarks.h"
#include "grid/trxcolumn.h"

#include <QColor>
#include <QFlags>
#include <QList>
#include <QTableView>

#include <memory>
#include <vector>

class QAction;
class QTimer;
class QDialog;
class TDataLink;
class TDBGridModel;
class TFilterHeader;
class TGridCorner;
class TGridIndicator;
class TRowHeights;

enum TDBGridOption {
    // One of the grid's published options; the grid is read-only, and nothing on this platform
    // reads it.
    dgEditing = 0x0001,
    dgTitles = 0x0002,
    dgIndicator = 0x0004,
    dgColumnResize = 0x0008,
    dgColumnMove = 0x0010,
    dgColLines = 0x0020,
    dgRowLines = 0x0040,
    dgAlwaysShowSelection = 0x0080,
    // Published options too, for deleting a row and for leaving a new one unsaved; no row is ever
    // deleted or added, and nothing on this platform reads them.
    dgConfirmDelete = 0x0100,
    dgCancelOnExit = 0x0200,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// A data grid bound to a data source: one row per row of the dataset, the dataset's current
// row as the grid's current and selected row, always wholly in view, an indicator column at the
// left that also shows row marks, and columns that name the fields they show. The dataset is
// read-only and so is the grid. Its tools (find, columns, filter, sort, quick filter, marks,
// fitting, copy) act on the bound dataset only. The corner above the indicator column shows the
// grid's states: while a filter or the quick filter hides rows, it says so.
class TRxDBGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool TitleButtons READ TitleButtons WRITE setTitleButtons)
    Q_PROPERTY(bool AutoSort READ AutoSort WRITE setAutoSort)
    Q_PROPERTY(bool DrawFullLine READ DrawFullLine WRITE setDrawFullLine)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor FocusColor READ FocusColor WRITE setFocusColor)
    Q_PROPERTY(QColor SelectedColor READ SelectedColor WRITE setSelectedColor)

public:
    explicit TRxDBGrid(QWidget *parent = nullptr);
    ~TRxDBGrid() override;

    [[nodiscard]] TDataSource *dataSource() const;
    void setDataSource(TDataSource *dataSource);
    [[nodiscard]] TDataSet *dataSet() const;

    [[nodiscard]] TDBGridOptions options() const { return m_options; }
    void setOptions(TDBGridOptions options);
    [[nodiscard]] TRxDBGridOptions optionsRx() const { return m_optionsRx; }
    void setOptionsRx(TRxDBGridOptions options);

    [[nodiscard]] bool TitleButtons() const { return m_titleButtons; }
    void setTitleButtons(bool on);
    // One of the grid's published settings; nothing on this platform reads it, and the rows are put
    // in another order only from the sort dialog.
    [[nodiscard]] bool AutoSort() const { return m_autoSort; }
    void setAutoSort(bool on) { m_autoSort = on; }
    [[nodiscard]] bool DrawFullLine() const { return m_drawFullLine; }
    void setDrawFullLine(bool on);
    [[nodiscard]] QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] QColor FocusColor() const { return m_focusColor; }
    void setFocusColor(const QColor &color);
    [[nodiscard]] QColor SelectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor &color);

    [[nodiscard]] QList<TRxColumn> columns() const;
    void setColumns(const QList<TRxColumn> &columns);
    [[nodiscard]] TDBGridModel *gridModel() const { return m_model; }
    [[nodiscard]] TFilterHeader *filterHeader() const { return m_header; }
    // The top-left corner, where the grid shows its states; more can be added by their own ids.
    [[nodiscard]] TGridCorner *stateCorner() const { return m_corner; }
    // The id of the state shown while a filter or the quick filter narrows the rows.
    static inline const QString NarrowedState = QStringLiteral("narrowed");

    // Runs a tool as its key would; false when it is not available (its option is off or the
    // dataset is closed).
    bool executeCommand(TRxDBGridCommand command);
    [[nodiscard]] bool isCommandAvailable(TRxDBGridCommand command) const;
    [[nodiscard]] QAction *commandAction(TRxDBGridCommand command) const;

    [[nodiscard]] TGridFilter filter() const { return m_filter; }
    void setFilter(const TGridFilter &filter);
    [[nodiscard]] QList<TSortKey> sortKeys() const { return m_sortKeys; }
    void setSortKeys(const QList<TSortKey> &keys);
    [[nodiscard]] bool quickFilterVisible() const;

    // Row marks, kept by bookmark so that they stay on their entries whatever the view.
    [[nodiscard]] bool isRowMarked(int row) const;
    void setRowMarked(int row, bool marked);
    [[nodiscard]] int markedCount() const { return m_marks.count(); }
    [[nodiscard]] std::vector<int> markedBookmarks() const { return m_marks.bookmarks(); }

    // The marked rows, or the current row when none is marked, as lines of tab-separated values
    // of the visible columns in their order, each value made safe to paste (grid/gridcopy.h).
    [[nodiscard]] QString selectionText() const;
    void copyToClipboard();

signals:
    void marksChanged();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void dataSetChanged();
    void followDataSet(int row);
    void bringRowIntoView(const QModelIndex &index);
    void applyPalette();
    void applyColumnLayout();
    void placeCorner();
    void describeStates();
    void showLoading();
    void marksUpdated(bool changed);

    // The tools (trxdbgridtools.cpp).
    void updateActions();
    [[nodiscard]] QList<const TField *> columnFields() const;
    [[nodiscard]] QStringList columnTitles() const;
    [[nodiscard]] QStringList activeQuickFilter() const;
    void applyRowView();
    void showNarrowing();
    void execDialog(QDialog &dialog);
    void showFindDialog();
    void showColumnsDialog();
    void showFilterDialog();
    void showSortDialog();
    void showQuickFilter();
    void hideQuickFilter();
    void optimizeColumnsWidth();

    TDataLink *m_link;
    TDBGridModel *m_model;
    TFilterHeader *m_header;
    TGridIndicator *m_indicator;
    TGridCorner *m_corner;
    std::unique_ptr<TGridCommands> m_commands;
    std::unique_ptr<TRowHeights> m_heights;
    TDBGridOptions m_options;
    TRxDBGridOptions m_optionsRx;
    bool m_titleButtons = false;
    bool m_autoSort = false;
    bool m_drawFullLine = false;
    QColor m_color;
    QColor m_focusColor = Qt::red;
    QColor m_selectedColor;
    bool m_following = false;
    bool m_bringingIntoView = false;
    QTimer *m_loadingShown;           // the loading state is told at most this often
    bool m_loadingCountShown = false; // whether it told the table's size
    QString m_ownDescription;         // the accessible description as the grid last set it
    QString m_baseDescription;        // as its owner set it

    TGridFilter m_filter;
    QList<TSortKey> m_sortKeys;
    TRowMarks m_marks;
};
