#include "data/dt1.h"

#include "core/apperror.h"
#include "db/engineactivity.h"

#include <QTimer>

#include <algorithm>
#include <optional>

TData1 *Data1 = nullptr;

namespace {

// How often the module looks whether another program has changed the database. A burst of
// changes is read once: after a look that finds the file quiet again, or this long after the
// burst's first change, whichever comes first.
constexpr int WatchIntervalMs = 1000;
constexpr qint64 LongestBurstMs = 5000;
constexpr qint64 LongestRetryMs = 32000;
// How many times in a row the new state's row ids are read in parts.
constexpr int ReadingsInParts = 3;

QString missingDatabaseAdvice()
{
    return TData1::tr("Справочник ищет базу в папке, из которой его запустили, а здесь её нет. Базу делает "
                      "программа tarlis-import из официального файла ОКВЭД 2 (okved2.csv, открытые данные "
                      "Росстата):\n"
                      "    tarlis-import okved2.csv %1\n"
                      "Готовая база установленного справочника лежит в %2.")
        .arg(QLatin1String(DatabasePath), QStringLiteral(TARLIS_INSTALLED_DATA_DIR "/") + QLatin1String(DatabasePath));
}

} // namespace

TData1::TData1(QObject *parent)
    : QObject(parent)
    , ZConnectionDict(new TZConnection(this))
    , ZReadOnlyQueryFind(new TZReadOnlyQuery(this))
    , ZTableCODEVDT(new TZTable(this))
    , DatasourceCODEVDT(new TDataSource(this))
    , m_watch(new QTimer(this))
{
    ZConnectionDict->setObjectName(QStringLiteral("ZConnectionDict"));
    ZConnectionDict->setProtocol(QStringLiteral("sqlite-3"));
    ZConnectionDict->setMissingFileAdvice(missingDatabaseAdvice());

    ZReadOnlyQueryFind->setObjectName(QStringLiteral("ZReadOnlyQueryFind"));
    ZReadOnlyQueryFind->setConnection(ZConnectionDict);
    ZReadOnlyQueryFind->setWorkName(tr("Поиск по справочнику…"));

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

    // A file that is gone is reported when the user next searches, not every second.
    m_watch->setInterval(WatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, [this] {
        EngineActivity::instance().whenIdle(this, "watch", [this] {
            try {
                watchTick();
            } catch (...) {
                // The database could not be read again now (no room for a copy, say): what is
                // shown stays, the watch tries again, and the next search tells the user why.
            }
        });
    });
    // Changed between two slices of its reading, the table is read again as after any change
    // the watch sees: once the burst of changes is over.
    connect(ZTableCODEVDT, &TDataSet::sourceChanged, this, [this] {
        if (!m_burst.isValid())
            m_burst.start();
    });
    connect(ZConnectionDict, &TZConnection::connectedChanged, this, [this](bool connected) {
        if (connected)
            m_watch->start();
        else
            m_watch->stop();
    });
}

void TData1::ZTableCODEVDTCalcFields(TDataSet *DataSet)
{
    const QVariant name = DataSet->FieldByName(QStringLiteral("NAME"))->value();
    const QVariant code = DataSet->FieldByName(QStringLiteral("CODE"))->value();
    // Like the addition of two variants: a missing part leaves the whole value missing.
    if (code.isNull() || name.isNull())
        DataSet->FieldByName(QStringLiteral("CNAME"))->setValue(QVariant());
    else
        DataSet->FieldByName(QStringLiteral("CNAME"))
            ->setValue(code.toString() + QStringLiteral(" - ") + name.toString());
}

void TData1::watchTick()
{
    if (m_reloadPending) {
        if (m_sinceFailure.isValid() && m_sinceFailure.elapsed() < m_retryAfterMs)
            return;
        m_sinceFailure.start();
        m_retryAfterMs = std::clamp<qint64>(m_retryAfterMs * 2, WatchIntervalMs, LongestRetryMs);
        reload(Reason::Watch);
        return;
    }
    const TZConnection::DiskChange change = ZConnectionDict->diskChange();
    const bool changed = change == TZConnection::DiskChange::Changed || change == TZConnection::DiskChange::Replaced;
    if (changed) {
        if (!m_burst.isValid())
            m_burst.start();
        if (m_burst.elapsed() < LongestBurstMs)
            return;
    } else if (!m_burst.isValid()) {
        return;
    }
    m_burst.invalidate();
    reload(Reason::Watch);
}

bool TData1::refreshIfChanged(bool reportLost)
{
    // A search reads what is there now, whatever the watch was waiting for.
    if (m_reloadPending || m_burst.isValid()) {
        m_burst.invalidate();
        reload(Reason::Search);
        return true;
    }
    switch (ZConnectionDict->diskChange()) {
    case TZConnection::DiskChange::None:
        return false;
    case TZConnection::DiskChange::Lost:
        if (!reportLost)
            return false;
        ZConnectionDict->throwFileLost();
    case TZConnection::DiskChange::Changed:
    case TZConnection::DiskChange::Replaced:
        break;
    }
    reload(Reason::Search);
    return true;
}

bool TData1::tryTableOn(TZConnection &beside, bool inParts, TDataSet::RowIds &rowIds) const
{
    // The table is opened on the new state beside the rows shown, with the same data fields, as
    // far as its first screen and every row id: a state that cannot show it leaves what is shown
    // as it is, and the row ids find the current row and the marks again once it is shown.
    TZTable trial;
    trial.setConnection(&beside);
    trial.setTableName(ZTableCODEVDT->tableName());
    for (const TField *field : ZTableCODEVDT->fields()) {
        if (field->fieldKind() == TFieldKind::fkData)
            trial.addField(field->fieldName(), field->dataType(), TFieldKind::fkData, field->size());
    }
    trial.Open();
    if (!trial.readRowIds(inParts))
        return false;
    rowIds = trial.takeRowIds();
    return true;
}

void TData1::reload(Reason reason)
{
    const bool browsing = ZTableCODEVDT->Active();
    const QVariant current = ZTableCODEVDTid->value();
    // Throws, with everything still shown and watched, when the file cannot be opened now or
    // cannot show the table; the next look tries again.
    m_reloadPending = true;
    const std::unique_ptr<TZConnection> beside = ZConnectionDict->openBeside();
    // The row ids are read in parts, so that another program's commit waits for one part at
    // most. A commit between two parts, or after the last, leaves a newer state to read, and it
    // is read at once: a program that commits now and then has just done so. After a few such
    // commits in a row, a search reads the state it finds in one go, and the watch waits until
    // the burst of changes is over.
    TDataSet::RowIds rowIds;
    std::optional<TZConnection::ReadHold> hold;
    for (int attempt = 1; browsing; ++attempt) {
        const bool inParts = attempt <= ReadingsInParts;
        if (!inParts)
            hold.emplace(*beside);
        const bool read = tryTableOn(*beside, inParts, rowIds);
        if (!inParts || (read && rowIds.dataVersion < 0))
            break;
        if (read) {
            // Held from here until the table is open on them, so that no commit comes between.
            hold.emplace(*beside);
            if (beside->dataVersion() == rowIds.dataVersion)
                break;
            hold.reset();
        }
        if (reason == Reason::Watch && attempt == ReadingsInParts) {
            m_reloadPending = false;
            if (!m_burst.isValid())
                m_burst.start();
            return;
        }
    }
    emit aboutToReload();
    ZConnectionDict->takeOver(*beside);
    m_reloadPending = false;
    m_sinceFailure.invalidate();
    m_retryAfterMs = 0;
    ZReadOnlyQueryFind->Close();
    if (browsing) {
        ZTableCODEVDT->Open();
        ZTableCODEVDT->adoptRowIds(std::move(rowIds));
        hold.reset();
        if (!ZTableCODEVDT->Locate(QStringLiteral("id"), current))
            ZTableCODEVDT->First();
    }
    emit reloaded();
}
