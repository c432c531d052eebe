#pragma once

#include <QObject>
#include <QPointer>

#include "db/tdataset.h"

// Binds a dataset to the controls that show and move it (grid, record navigator).
class TDataSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] TDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *dataSet)
    {
        if (dataSet == m_dataSet)
            return;
        m_dataSet = dataSet;
        emit dataSetChanged(dataSet);
    }

signals:
    void dataSetChanged(TDataSet *dataSet);

private:
    QPointer<TDataSet> m_dataSet;
};
