#include "data/dt1.h"

TData1 *Data1 = nullptr;

TData1::TData1(QObject *parent)
    : QObject(parent)
    , ZConnectionDict(new TZConnection(this))
    , ZReadOnlyQueryFind(new TZReadOnlyQuery(this))
    , ZTableCODEVDT(new TZTable(this))
    , DatasourceCODEVDT(new TDataSource(this))
{
    ZConnectionDict->setObjectName(QStringLiteral("ZConnectionDict"));
    ZConnectionDict->setProtocol(QStringLiteral("sqlite-3"));

    ZReadOnlyQueryFind->setObjectName(QStringLiteral("ZReadOnlyQueryFind"));
    ZReadOnlyQueryFind->setConnection(ZConnectionDict);

    ZTableCODEVDT->setObjectName(QStringLiteral("ZTableCODEVDT"));
    ZTableCODEVDT->setConnection(ZConnectionDict);
    ZTableCODEVDT->setTableName(QStringLiteral("CODEVDT"));
    ZTableCODEVDTid = ZTableCODEVDT->addField(QStringLiteral("id"), TFieldType::ftInteger);
    ZTableCODEVDTid->setDisplayWidth(10);
    ZTableCODEVDTCODE = ZTableCODEVDT->addField(QStringLiteral("CODE"), TFieldType::ftString, TFieldKind::fkData, 32);
    ZTableCODEVDTCODE->setDisplayWidth(32);
    ZTableCODEVDTNAME = ZTableCODEVDT->addField(QStringLiteral("NAME"), TFieldType::ftString, TFieldKind::fkData, 2000);
    ZTableCODEVDTNAME->setDisplayWidth(2000);
    ZTableCODEVDTCNAME1 =
        ZTableCODEVDT->addField(QStringLiteral("CNAME"), TFieldType::ftString, TFieldKind::fkCalculated, 2015);
    ZTableCODEVDTCNAME1->setDisplayWidth(2015);
    ZTableCODEVDT->setOnCalcFields([this](TDataSet *dataSet) { ZTableCODEVDTCalcFields(dataSet); });

    DatasourceCODEVDT->setObjectName(QStringLiteral("DatasourceCODEVDT"));
    DatasourceCODEVDT->setDataSet(ZTableCODEVDT);
}

void TData1::ZTableCODEVDTCalcFields(TDataSet *DataSet)
{
    const QVariant name = DataSet->FieldByName(QStringLiteral("NAME"))->value();
    const QVariant code = DataSet->FieldByName(QStringLiteral("CODE"))->value();
    // Like the addition of two variants: a missing part leaves the whole value missing.
    if (code.isNull() || name.isNull())
        DataSet->FieldByName(QStringLiteral("CNAME"))->setValue(QVariant());
    else
        DataSet->FieldByName(QStringLiteral("CNAME"))->setValue(code.toString() + QStringLiteral(" - ") + name.toString());
}
