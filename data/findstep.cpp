/*
 * Advances the Find query and then moves the browse table to its match; a reload resets FindState
 * so the next branch opens a fresh search, and stepping past the last row wraps with First().
 */
#include "data/findstep.h"

#include "data/dt1.h"
#include "data/findsearch.h"

bool findStep(TData1 &data, const QByteArray &text, qint16 &FindState)
{
    if (data.refreshIfChanged())
        FindState = 0;
    TZReadOnlyQuery *query = data.ZReadOnlyQueryFind;
    if (FindState == 1) {
        query->Next();
        if (query->Eof())
            query->First();
    }
    if (FindState == 0) {
        openFindQuery(*query, text);
        FindState = 1;
    }
    const QVariant V = query->FieldByName(QStringLiteral("ID"))->value();
    return data.ZTableCODEVDT->Locate(QStringLiteral("ID"), V, {});
}
