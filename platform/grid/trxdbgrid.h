#pragma once

#include "tdatasource.h"
#include "trxcolumn.h"

#include <QColor>
#include <QFlags>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>

class TDBGridModel;
class TGridIndicator;

enum TDBGridOption {
    dgEditing = 0x0001,
    dgTitles = 0x0002,
    dgIndicator = 0x0004,
    dgColumnResize = 0x0008,
    dgColumnMove = 0x0010,
    dgColLines = 0x0020,
    dgRowLines = 0x0040,
    dgAlwaysShowSelection = 0x0080,
    dgConfirmDelete = 0x0100,
    dgCancelOnExit = 0x0200,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum TRxDBGridOption {
    rdgAllowColumnsForm = 0x1,
    rdgAllowDialogFind = 0x2,
    rdgAllowQuickFilter = 0x4,
};
Q_DECLARE_FLAGS(TRxDBGridOptions, TRxDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRxDBGridOptions)

// A data grid bound to a data source: one row per row of the dataset, the dataset's current
// row as the grid's current and selected row, an indicator column at the left, and columns that
// name the fields they show. The dataset is read-only and so is the grid.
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

    [[nodiscard]] TDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TDataSource *dataSource);
    [[nodiscard]] TDataSet *dataSet() const;

    [[nodiscard]] TDBGridOptions options() const { return m_options; }
    void setOptions(TDBGridOptions options);
    [[nodiscard]] TRxDBGridOptions optionsRx() const { return m_optionsRx; }
    void setOptionsRx(TRxDBGridOptions options) { m_optionsRx = options; }

    [[nodiscard]] bool TitleButtons() const { return m_titleButtons; }
    void setTitleButtons(bool on);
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void bindDataSet(TDataSet *dataSet);
    void followDataSet(int row);
    void applyPalette();
    void applyColumnLayout();
    void updateVisibleRowHeights();

    TDBGridModel *m_model;
    TGridIndicator *m_indicator;
    QPointer<TDataSource> m_dataSource;
    QPointer<TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_dataSetConnections;
    TDBGridOptions m_options;
    TRxDBGridOptions m_optionsRx;
    bool m_titleButtons = false;
    bool m_autoSort = false;
    bool m_drawFullLine = false;
    QColor m_color;
    QColor m_focusColor = Qt::red;
    QColor m_selectedColor;
    bool m_following = false;
    bool m_updatingHeights = false;
};
