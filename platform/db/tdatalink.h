#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class TDataSet;
class TDataSource;

// A control's tie to a data source: it follows whichever dataset the source holds, and passes
// that dataset's signals on, so a control connects once and never rewires when the dataset is
// switched, closed or destroyed.
class TDataLink : public QObject
{
    Q_OBJECT

public:
    explicit TDataLink(QObject *parent = nullptr);

    [[nodiscard]] TDataSource *dataSource() const;
    void setDataSource(TDataSource *dataSource);
    [[nodiscard]] TDataSet *dataSet() const;
    // Whether there is a dataset and it is open.
    [[nodiscard]] bool active() const;

signals:
    void dataSetAboutToChange();
    void dataSetChanged(TDataSet *dataSet);

    // The bound dataset's own signals.
    void activeChanged(bool active);
    void currentChanged(int row);
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void aboutToReset();
    void resetDone();
    void loadingChanged(bool loading);
    void fetchedChanged(int fetched);
    void windowRead();

private:
    void bind(TDataSet *dataSet);

    QPointer<TDataSource> m_dataSource;
    QPointer<TDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
};
