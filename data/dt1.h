#pragma once

#include "db/tdatasource.h"
#include "db/zconnection.h"
#include "db/zquery.h"
#include "db/ztable.h"

#include <QObject>

// The classifier's data: one read-only connection, the browse table over the whole classifier,
// the query the Find command runs, and the source the main window's grid and navigator follow.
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
};

extern TData1 *Data1;
