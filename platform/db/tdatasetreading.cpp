// Reading the rows of a dataset: the first screen, the rest while the program is idle, the row
// ids that let a table be read out of order, and the memory budget that reading keeps to.

#include "db/tdataset.h"

#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/locateindex.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace {

// Enough rows for the first screen of any window, so that opening shows them at once.
constexpr int FirstFetch = 200;
// When a move runs past the rows fetched so far.
constexpr int StepFetch = 256;
// How long one idle-time read may keep the event loop busy.
constexpr int BackgroundSliceMs = 8;
// The first idle-time read waits this long, so that the first screen is painted before it, and
// a read that finds the engine busy with other work waits this long before it tries again.
constexpr int BackgroundStartMs = 30;
// How often the rows' memory is held against the budget.
constexpr int BudgetCheckRows = 256;

} // namespace

void TDataSet::readFirstRows()
{
    fetch(fetchesInBackground() ? FirstFetch : INT_MAX);
    if (m_stepping && fetchesInBackground()) {
        // Still inside the first screen's read: the state of the file the reading belongs to.
        m_dataVersion = m_connection->dataVersion();
        beginSeek();
    }
}

void TDataSet::pauseReading()
{
    if (!m_stepping)
        return;
    if (m_rowIdStatement && m_seek.count() > 0 && !m_seekText.rowIdsAfter.isEmpty()) {
        sqlite3_finalize(m_rowIdStatement);
        m_rowIdStatement = nullptr;
        m_rowIdsPaused = true;
    }
    if (m_statement && !m_rowsPaused && m_store.rowCount() > 0 && !m_seekText.rowsAfter.isEmpty()) {
        sqlite3_reset(m_statement);
        m_rowsPaused = true;
    }
}

bool TDataSet::pauseAfterInterrupt()
{
    if (!m_active || !m_stepping || !fetchesInBackground() || !m_backgroundFetch)
        return false;
    const bool rowsResumable =
        !m_statement || m_rowsPaused || m_store.rowCount() == 0 || !m_seekText.rowsAfter.isEmpty();
    if (!rowsResumable)
        return false;
    // No row id read yet: the row ids are read again from the start.
    if (m_rowIdStatement && (m_seek.count() == 0 || m_seekText.rowIdsAfter.isEmpty()))
        sqlite3_reset(m_rowIdStatement);
    if (m_statement && !m_rowsPaused && m_store.rowCount() == 0)
        sqlite3_reset(m_statement);
    pauseReading();
    m_backgroundFetch->start(BackgroundStartMs);
    return true;
}

// Whether the file is as it was when reading began; reading stops where it is when it is not.
bool TDataSet::sameState()
{
    if (m_connection->dataVersion() == m_dataVersion)
        return true;
    stopReadingChangedSource();
    return false;
}

void TDataSet::holdBackgroundReading()
{
    if (!loading())
        return;
    m_backgroundFetch->stop();
    pauseReading();
    m_backgroundHeld = true;
    emit loadingChanged(false);
}

void TDataSet::stopReadingChangedSource()
{
    // Nothing more is read from the new state: the rows, the current row and the marks stay as
    // they are, rows known only by their row id showing empty, until the table is read again.
    const bool wasLoading = loading();
    releaseStatements();
    m_sourceChanged = true;
    if (m_active)
        publish();
    if (wasLoading)
        emit loadingChanged(false);
    emit sourceChanged();
}

void TDataSet::resumeRowIds()
{
    if (!m_rowIdsPaused || !sameState())
        return;
    m_rowIdsPaused = false;
    prepare(m_seekText.rowIdsAfter, m_rowIdStatement);
    sqlite3_bind_int64(m_rowIdStatement, 1, m_seek.rowId(m_seek.count() - 1));
    m_rowIdsResumed = true;
}

void TDataSet::resumeRows()
{
    if (!m_rowsPaused)
        return;
    // The row id of the last row read is known once the row ids have come that far.
    while (m_seek.count() < m_store.rowCount() && rowIdsPending() && m_stepping)
        stepRowIds(m_store.rowCount() - m_seek.count());
    if (!m_stepping)
        return;
    if (m_seek.count() < m_store.rowCount() || !sameState()) {
        if (m_stepping)
            stopReadingChangedSource();
        return;
    }
    m_rowsPaused = false;
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    prepare(m_seekText.rowsAfter, m_statement);
    m_statementText = m_seekText.rowsAfter;
    sqlite3_bind_int64(m_statement, 1, m_seek.rowId(m_store.rowCount() - 1));
    m_rowsResumed = true;
}

void TDataSet::startBackground()
{
    if (!m_backgroundFetch) {
        m_backgroundFetch = new QTimer(this);
        m_backgroundFetch->setSingleShot(true);
        // Fired inside events let through by other engine work, the slice waits for its end.
        connect(m_backgroundFetch, &QTimer::timeout, this, apperror::guarded([this] {
                    EngineActivity::instance().whenIdle(this, "read rows", [this] { fetchInBackground(); });
                }));
    }
    m_backgroundFetch->start(BackgroundStartMs);
    emit loadingChanged(true);
}

void TDataSet::failAtBudget()
{
    const int total = m_seek.size();
    const QString message = total > m_store.rowCount()
        ? tr("Не хватает памяти, чтобы прочитать все %1 строк: показаны первые %2.").arg(total).arg(m_store.rowCount())
        : tr("Не хватает памяти, чтобы прочитать все строки: показаны первые %1.").arg(m_store.rowCount());
    m_truncated = true;
    if (!fetchesInBackground()) {
        Close();
        throw EZDatabaseError(failureContext(), tr("Не хватает памяти, чтобы прочитать весь результат."));
    }
    stopLoading();
    throw EZDatabaseError(failureContext(), message);
}

sqlite3_stmt *TDataSet::prepare(const QByteArray &text, sqlite3_stmt *&slot) const
{
    if (slot) {
        sqlite3_reset(slot);
        sqlite3_clear_bindings(slot);
        return slot;
    }
    sqlite3 *db = m_connection->handle();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &slot, nullptr) != SQLITE_OK || !slot) {
        const QString message = m_connection->lastEngineMessage();
        sqlite3_finalize(slot);
        slot = nullptr;
        throw EZDatabaseError(failureContext(), message);
    }
    return slot;
}

void TDataSet::appendRow()
{
    try {
        m_store.appendRow(m_statement);
    } catch (const std::bad_alloc &) {
        failAtBudget();
    }
}

int TDataSet::fetch(int maximum)
{
    resumeRows();
    // Once the table's size is known the rows' index is given its room at once: doubling it as it
    // grows copies it whole each time, a third of a second at ten million rows.
    if (const int size = m_seek.size(); size > m_store.rowCount() && std::size_t(size) * sizeof(void *) <= m_budget / 8)
        m_store.reserveRows(size);
    int fetched = 0;
    while (fetched < maximum && m_stepping) {
        const int rc = sqlite3_step(m_statement);
        if (std::exchange(m_rowsResumed, false) && !sameState())
            break;
        if (rc == SQLITE_ROW) {
            appendRow();
            if (++fetched % BudgetCheckRows == 0 && m_store.allocatedBytes() + m_seek.bytes() > m_budget)
                failAtBudget();
        } else if (rc == SQLITE_DONE) {
            finishMain();
        } else {
            fail(m_connection->lastEngineMessage());
        }
    }
    if (m_seek.active())
        m_seek.dropWindowsBelow(m_store.rowCount());
    return fetched;
}

void TDataSet::finishMain()
{
    const bool wasLoading = loading();
    // The rows of the windows are all in order now; the row ids stay, to find rows by them.
    if (m_seek.complete() && m_seek.count() == m_store.rowCount())
        m_seek.dropWindowsBelow(INT_MAX);
    else
        m_seek.clear();
    releaseStatements();
    if (wasLoading)
        emit loadingChanged(false);
}

void TDataSet::stopLoading()
{
    const bool wasLoading = loading();
    releaseStatements();
    m_seek.clear();
    // Rows that were only known by their row id can no longer be read.
    if (m_active && m_published > m_store.rowCount()) {
        emit aboutToReset();
        m_published = m_store.rowCount();
        m_view.clear();
        m_indexes.clear();
        m_recNo = std::min(m_recNo, m_published - 1);
        m_eof = m_published == 0;
        emit resetDone();
        emit currentChanged(m_recNo);
    } else if (m_active) {
        publish();
    }
    if (wasLoading)
        emit loadingChanged(false);
}

QList<const TField *> TDataSet::keyFields() const
{
    QList<const TField *> keys;
    for (const TField *field : m_fields) {
        if (field->m_fieldKind == TFieldKind::fkData && field->m_dataType == TFieldType::ftInteger)
            keys << field;
    }
    return keys;
}

void TDataSet::beginSeek()
{
    const QList<const TField *> keys = keyFields();
    m_seekText = seekStatements(keys);
    if (m_seekText.rowIds.isEmpty())
        return;
    prepare(m_seekText.rowIds, m_rowIdStatement);
    m_seek.begin(int(keys.size()));
}

bool TDataSet::stepRowIds(int maximum)
{
    resumeRowIds();
    if (!m_rowIdStatement)
        return !rowIdsPending();
    std::vector<std::optional<qint64>> keys(std::size_t(std::max(sqlite3_column_count(m_rowIdStatement) - 1, 0)));
    for (int stepped = 0; stepped < maximum; ++stepped) {
        const int rc = sqlite3_step(m_rowIdStatement);
        if (std::exchange(m_rowIdsResumed, false) && !sameState())
            return false;
        if (rc == SQLITE_DONE) {
            sqlite3_finalize(m_rowIdStatement);
            m_rowIdStatement = nullptr;
            m_seek.finish();
            return true;
        }
        if (rc != SQLITE_ROW)
            fail(m_connection->lastEngineMessage());
        for (std::size_t key = 0; key < keys.size(); ++key) {
            const int column = int(key) + 1;
            keys[key] = sqlite3_column_type(m_rowIdStatement, column) == SQLITE_INTEGER
                ? std::optional<qint64>(sqlite3_column_int64(m_rowIdStatement, column))
                : std::nullopt;
        }
        m_seek.append(sqlite3_column_int64(m_rowIdStatement, 0), keys);
    }
    return false;
}

void TDataSet::completeSeek()
{
    if (!m_seek.active() || m_seek.complete() || !rowIdsPending())
        return;
    while (m_stepping && !stepRowIds(INT_MAX)) {}
    publish();
}

bool TDataSet::readRowIds(bool inParts)
{
    if (!m_active || !m_seek.active() || m_seek.complete())
        return !m_sourceChanged;
    TZConnection::Work work(*m_connection, workName());
    if (!inParts) {
        completeSeek();
        return m_seek.complete();
    }
    while (m_stepping && rowIdsPending()) {
        QElapsedTimer part;
        part.start();
        while (m_stepping && rowIdsPending() && part.elapsed() < BackgroundSliceMs)
            stepRowIds(1024);
        pauseReading();
    }
    publish();
    return m_seek.complete();
}

TDataSet::RowIds TDataSet::takeRowIds()
{
    RowIds rowIds;
    if (m_active && m_seek.active() && m_seek.complete() && !m_sourceChanged) {
        rowIds.statement = m_seekText.rowIds;
        rowIds.handle = m_connection->handle();
        rowIds.dataVersion = m_dataVersion;
        rowIds.seek = std::exchange(m_seek, RowSeek());
        rowIds.seek.dropWindowsBelow(INT_MAX);
    }
    Close();
    return rowIds;
}

void TDataSet::adoptRowIds(RowIds rowIds)
{
    if (!m_active || !m_stepping || !m_seek.active() || m_sourceChanged || !rowIds.seek.complete()
        || rowIds.handle != m_connection->handle() || rowIds.statement != m_seekText.rowIds || rowIds.dataVersion < 0
        || rowIds.dataVersion != m_dataVersion)
        return;
    sqlite3_finalize(m_rowIdStatement);
    m_rowIdStatement = nullptr;
    m_rowIdsPaused = false;
    m_rowIdsResumed = false;
    m_seek = std::move(rowIds.seek);
    publish();
}

void TDataSet::countRows()
{
    if (!m_seek.active() || m_seek.size() >= 0)
        return;
    sqlite3_stmt *statement = nullptr;
    prepare(m_seekText.count, statement);
    const int rc = sqlite3_step(statement);
    const qint64 rows = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    const QString message = m_connection->lastEngineMessage();
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW)
        fail(message);
    m_seek.setCounted(int(std::min<qint64>(rows, INT_MAX)));
    // The view takes in millions of rows at once, tens of milliseconds: the window answers
    // before that and after it, not only at the count's last report.
    m_connection->letEventsThrough();
    publish();
    m_connection->letEventsThrough();
}

void TDataSet::fetchInBackground()
{
    if (!loading())
        return;
    if (m_connection->copiedFileChanged()) {
        holdBackgroundReading();
        return;
    }
    TZConnection::Work work(*m_connection, workName());
    QElapsedTimer slice;
    slice.start();
    while (loading() && slice.elapsed() < BackgroundSliceMs) {
        if (rowIdsPending())
            stepRowIds(1024);
        else
            fetch(1024);
    }
    if (!m_active)
        return;
    publish();
    if (loading()) {
        pauseReading();
        m_backgroundFetch->start(0);
    }
}

void TDataSet::publish()
{
    if (m_view.active())
        return;
    const int available = std::max(m_seek.size(), m_store.rowCount());
    if (available > m_published) {
        const int first = m_published;
        emit rowsAboutToBeAppended(first, available - 1);
        m_published = available;
        emit rowsAppended(first, available - 1);
    }
    emit fetchedChanged(m_store.rowCount());
}

bool TDataSet::recordCountKnown() const
{
    return !m_stepping || m_view.active() || m_seek.size() >= 0;
}

void TDataSet::fetchAll()
{
    if (!m_active || !m_stepping)
        return;
    TZConnection::Work work(*m_connection, workName());
    while (m_stepping)
        fetch(INT_MAX);
    publish();
}

void TDataSet::fetchRecordCount()
{
    // A table is counted in a fraction of the time its rows take to read.
    if (!m_active || recordCountKnown())
        return;
    if (!m_seek.active()) {
        fetchAll();
        return;
    }
    TZConnection::Work work(*m_connection, workName());
    countRows();
}

bool TDataSet::ensureRow(int row)
{
    if (row < 0 || !m_active)
        return false;
    if (m_view.active())
        return row < m_view.rowCount();
    if (row >= m_published && m_stepping) {
        TZConnection::Work work(*m_connection, workName());
        if (m_seek.active()) {
            countRows();
        } else {
            while (row >= m_store.rowCount() && m_stepping)
                fetch(std::max(StepFetch, row + 1 - m_store.rowCount()));
            publish();
        }
    }
    return row < m_published;
}
