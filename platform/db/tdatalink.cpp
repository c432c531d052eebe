/*
 * Follows whatever dataset a TDataSource holds and re-emits that dataset's signals as its own.
 * setDataSource() ties the source's dataSetChanged signal and its destruction to bind(). bind()
 * cuts the previous dataset's connections, makes new ones, and wraps the switch in
 * dataSetAboutToChange and dataSetChanged, so a control can drop its state and rebuild it around
 * the change.
 */
#include "db/tdatalink.h"

#include "db/tdataset.h"
#include "db/tdatasource.h"

TDataLink::TDataLink(QObject *parent)
    : QObject(parent)
{
}

TDataSource *TDataLink::dataSource() const
{
    return m_dataSource;
}

TDataSet *TDataLink::dataSet() const
{
    return m_dataSet;
}

void TDataLink::setDataSource(TDataSource *dataSource)
{
    if (dataSource == m_dataSource)
        return;
    // Cuts every tie from the old source, so a later dataSetChanged from it can no longer rebind
    // this link.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    if (m_dataSource) {
        connect(m_dataSource, &TDataSource::dataSetChanged, this, &TDataLink::bind);
        // A destroyed source holds no dataset any more, so the link unbinds.
        connect(m_dataSource, &QObject::destroyed, this, [this] { bind(nullptr); });
    }
    // Takes up the source's current dataset at once; a null source unbinds.
    bind(m_dataSource ? m_dataSource->dataSet() : nullptr);
}

bool TDataLink::active() const
{
    return m_dataSet && m_dataSet->Active();
}

void TDataLink::bind(TDataSet *dataSet)
{
    // A destroyed dataset has already emptied the pointer; its connections say it was there.
    if (dataSet == m_dataSet && (dataSet || m_connections.isEmpty()))
        return;
    emit dataSetAboutToChange();
    // Only the connections made here are cut, so any other connection between the dataset and this
    // link is left alone.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &TDataSet::activeChanged, this, &TDataLink::activeChanged)
                      << connect(dataSet, &TDataSet::currentChanged, this, &TDataLink::currentChanged)
                      << connect(dataSet, &TDataSet::rowsAboutToBeAppended, this, &TDataLink::rowsAboutToBeAppended)
                      << connect(dataSet, &TDataSet::rowsAppended, this, &TDataLink::rowsAppended)
                      << connect(dataSet, &TDataSet::aboutToReset, this, &TDataLink::aboutToReset)
                      << connect(dataSet, &TDataSet::resetDone, this, &TDataLink::resetDone)
                      << connect(dataSet, &TDataSet::loadingChanged, this, &TDataLink::loadingChanged)
                      << connect(dataSet, &TDataSet::fetchedChanged, this, &TDataLink::fetchedChanged)
                      << connect(dataSet, &TDataSet::windowRead, this, &TDataLink::windowRead)
                      << connect(dataSet, &QObject::destroyed, this, [this] { bind(nullptr); });
    }
    // Emitted for null as well, so a control learns it has no dataset.
    emit dataSetChanged(dataSet);
}
