#pragma once

#include "data/databasepath.h"
#include "db/tdatasource.h"
#include "db/zconnection.h"
#include "db/zquery.h"
#include "db/ztable.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// The classifier's data: one read-only connection, the browse table over the whole classifier,
// the query the Find command runs, and the source the main window's grid and navigator follow.
// When another program changes the database, the module reads it again and keeps the current
// entry (by id).
class TData1 : public QObject
{
    Q_OBJECT

public:
    explicit TData1(QObject *parent = nullptr);

    TZConnection *ZConnectionDict;
    TZReadOnlyQuery *ZReadOnlyQueryFind;
    TZTable *ZTableCODEVDT;
    TField *ZTableCODEVDTid;
    TField *ZTableCODEVDTCODE;
    TField *ZTableCODEVDTNAME;
    TField *ZTableCODEVDTCNAME1;
    TDataSource *DatasourceCODEVDT;

    void ZTableCODEVDTCalcFields(TDataSet *DataSet);

    // Reads the database again if another program has changed it since it was read, and tells
    // whether it did. A file deleted, or replaced by one that cannot be read, is an error unless
    // `reportLost` is false.
    bool refreshIfChanged(bool reportLost = true);

signals:
    // The database is about to be read again: what belongs to the rows as they were (the grid's
    // marks) is to be noted now. A reading that then fails changes nothing.
    void aboutToReload();
    // The database was read again: a search that was open is closed.
    void reloaded();

private:
    // What the database is read again for: a search reads the state it finds, the watch waits
    // while another program keeps changing the file.
    enum class Reason { Search, Watch };
    void reload(Reason reason);
    // Whether the new state shows the table, as far as every row id; false when another program
    // committed while its row ids were read in parts.
    bool tryTableOn(TZConnection &beside, bool inParts, TDataSet::RowIds &rowIds) const;
    // One look of the watch: reads the database again once a burst of changes is over.
    void watchTick();

    QTimer *m_watch;
    // A change seen whose reading failed: read again at a later look, changed or not, and at
    // the next search. The watch waits longer after each failure in a row (a file that stays
    // unreadable, or no room for its copy, is not tried every second).
    bool m_reloadPending = false;
    QElapsedTimer m_sinceFailure;
    qint64 m_retryAfterMs = 0;
    // Since the first change of a burst not read yet.
    QElapsedTimer m_burst;
};

extern TData1 *Data1;
