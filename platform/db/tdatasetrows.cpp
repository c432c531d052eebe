// The rows of an open dataset: moves, values by place, bookmarks, lookup and the row view.

#include "db/tdataset.h"

#include "db/engineactivity.h"
#include "db/locateindex.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, TFieldKind fieldKind, int size)
    : m_dataSet(dataSet)
    , m_fieldName(fieldName)
    , m_fieldKind(fieldKind)
    , m_dataType(dataType)
    , m_size(size)
{
}

// The value comes from the owning dataset: while an OnCalcFields handler runs, from the row being
// calculated, otherwise from the current row, and an empty QVariant when there is none.
QVariant TField::value() const
{
    return m_dataSet->currentValue(this);
}

// Only a calculated field accepts a value, and only while the dataset is calculating a row; any
// other call throws the read-only error.
void TField::setValue(const QVariant &value)
{
    m_dataSet->setCalculatedValue(this, value);
}

// With a row view, its rows; otherwise every row published so far, including rows known only by
// their row id and not yet read, so the count can grow as reading goes on.
int TDataSet::RecordCount() const
{
    return m_view.active() ? m_view.rowCount() : m_published;
}

// currentChanged is emitted only on a real move, so callers that just set bof or eof emit nothing.
void TDataSet::moveTo(int row)
{
    if (row == m_recNo)
        return;
    m_recNo = row;
    emit currentChanged(row);
}

// Nothing is read here: an empty dataset leaves no current row (-1), with bof and eof both set.
void TDataSet::First()
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    m_bof = true;
    m_eof = RecordCount() == 0;
    moveTo(m_eof ? -1 : 0);
}

void TDataSet::Prior()
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    // At the first row, or with no current row, only bof is set and eof keeps its value.
    if (m_recNo <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_recNo - 1);
}

void TDataSet::Next()
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    // ensureRow may read more rows or count the table; if the next row still cannot be had, eof is
    // set and the position stays.
    if (m_recNo < 0 || !ensureRow(m_recNo + 1)) {
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_recNo + 1);
}

void TDataSet::Last()
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    // The table is counted, or read whole when it cannot be counted, so that the last row is the
    // real last one; an empty table moves to -1 with bof set.
    fetchRecordCount();
    const int count = RecordCount();
    m_eof = true;
    m_bof = count == 0;
    moveTo(count - 1);
}

void TDataSet::setRecNo(int row)
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    // A row that cannot be made available leaves the position and both flags as they were.
    if (!ensureRow(row))
        return;
    m_bof = false;
    m_eof = false;
    moveTo(row);
}

// Turns a visible row into its place in storage: the same number without a view, the view's
// bookmark with one, -1 out of range.
int TDataSet::storagePosition(int row) const
{
    if (row < 0 || row >= RecordCount())
        return -1;
    return m_view.active() ? m_view.bookmark(row) : row;
}

// The inverse of storagePosition: -1 for a place that is outside the view or not yet published.
int TDataSet::rowOfPosition(int position) const
{
    if (m_view.active())
        return m_view.rowOf(position);
    return position >= 0 && position < m_published ? position : -1;
}

// A bookmark is the storage place, so it still names the same row after setRowView or clearRowView
// renumber the rows.
int TDataSet::bookmark(int row) const
{
    return storagePosition(row);
}

int TDataSet::rowOfBookmark(int bookmark) const
{
    return rowOfPosition(bookmark);
}

QVariant TDataSet::value(int row, const TField *field) const
{
    const int position = storagePosition(row);
    return position < 0 ? QVariant() : positionValue(position, field);
}

// Checked against m_published rather than RecordCount, since a bookmark addresses storage, not the
// rows of a view.
QVariant TDataSet::bookmarkValue(int bookmark, const TField *field) const
{
    if (bookmark < 0 || bookmark >= m_published)
        return QVariant();
    return positionValue(bookmark, field);
}

RowStore::Cell TDataSet::bookmarkCell(int bookmark, const TField *field) const
{
    if (!field || field->m_fieldKind != TFieldKind::fkData || field->m_column < 0 || bookmark < 0
        || bookmark >= m_published)
        return {};
    return cellAt(bookmark, field->m_column);
}

// Places below the store's row count were read in order; later ones live in windows read out of
// order, each addressed from its own first row, so a place p is row p - windowStart(p) of its
// window.
RowStore::Cell TDataSet::cellAt(int position, int column) const
{
    if (position < m_store.rowCount())
        return m_store.cell(position, column);
    const RowStore *window = windowFor(position);
    return window ? window->cell(position - RowSeek::windowStart(position), column) : RowStore::Cell();
}

const RowStore *TDataSet::windowFor(int position) const
{
    if (const RowStore *window = m_seek.window(position))
        return window;
    // Nor once the file has changed under the reading: the row would be of another state of the
    // file.
    if (position >= m_seek.size() || !m_connection || !m_connection->Connected() || m_sourceChanged)
        return nullptr;
    // Asked for while events are let through inside engine work (the grid paints then), the rows
    // are read once the work has ended, and show then; until then they show empty.
    auto *self = const_cast<TDataSet *>(this);
    const int first = RowSeek::windowStart(position);
    // The flag is set only after whenIdle returns: a read run at once sees false and emits
    // nothing, because its window is returned directly, while a deferred read sees true and emits
    // windowRead so the view repaints.
    const auto later = std::make_shared<bool>(false);
    const bool now = EngineActivity::instance().whenIdle(self, QByteArrayLiteral("window ") + QByteArray::number(first),
                                                         [self, first, later] { self->readWindowAt(first, *later); });
    *later = !now;
    // Even when the read ran at once, the window can still be missing if readWindowAt found the
    // file changed.
    return now ? m_seek.window(position) : nullptr;
}

// A repeated or stale request returns early: a window already read, a place past the table, no
// connection, or a source already marked as changed.
void TDataSet::readWindowAt(int first, bool announce)
{
    if (m_seek.window(first) || first >= m_seek.size() || !m_connection || !m_connection->Connected()
        || m_sourceChanged)
        return;
    // Asked for while the grid paints.
    TZConnection::Work work(*m_connection, workName(), false, TZConnection::Work::Events::OnceShown);
    // The window covers WindowRows rows from first, cut short at the table's last row.
    const int last = std::min(first + RowSeek::WindowRows, m_seek.size()) - 1;
    // The window is added before it is filled; if the file turned out to have changed, it is
    // dropped again below.
    RowStore &window = m_seek.addWindow(first, m_store.columnCount());
    if (readWindow(window, first, last)) {
        if (announce)
            emit windowRead();
        return;
    }
    // Rows of a newer state are not shown among those of the state the table holds: the table
    // is read again whole, as after any change, and swapped in once it is ready.
    m_seek.dropWindow(first);
    m_sourceChanged = true;
    QMetaObject::invokeMethod(this, &TDataSet::sourceChanged, Qt::QueuedConnection);
}

bool TDataSet::readWindow(RowStore &window, int first, int last) const
{
    // By row id once every row id is known; before that, counted from the nearer end.
    sqlite3_stmt *statement;
    // Example of the nearer end: with 1000 rows, first 100 reads from the start at offset 100, and
    // first 700 (700 > 299) reads from the end at offset 299.
    if (m_seek.complete()) {
        statement = prepare(m_seekText.byRowId, m_byRowIdStatement);
        sqlite3_bind_int64(statement, 1, m_seek.rowId(first));
        sqlite3_bind_int64(statement, 2, m_seek.rowId(last));
    } else if (first <= m_seek.size() - 1 - first) {
        statement = prepare(m_seekText.fromStart, m_fromStartStatement);
        sqlite3_bind_int64(statement, 1, first);
        sqlite3_bind_int64(statement, 2, last - first + 1);
    } else {
        statement = prepare(m_seekText.fromEnd, m_fromEndStatement);
        sqlite3_bind_int64(statement, 1, m_seek.size() - 1 - first);
        sqlite3_bind_int64(statement, 2, last - first + 1);
    }
    // The state is asked after the first step, inside the statement's own read of the file, so
    // that no commit can slip in between the check and the rows.
    int rc = sqlite3_step(statement);
    // A negative m_dataVersion means no state was recorded, and the check is skipped.
    if ((rc == SQLITE_ROW || rc == SQLITE_DONE) && m_dataVersion >= 0 && m_connection->dataVersion() != m_dataVersion) {
        sqlite3_reset(statement);
        return false;
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement))
        window.appendRow(statement);
    const QString message = rc == SQLITE_DONE ? QString() : m_connection->lastEngineMessage();
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        throw EZDatabaseError(failureContext(), message);
    // Fewer or more rows than asked for means the table changed between the count and this read.
    if (window.rowCount() != last - first + 1)
        throw EZDatabaseError(failureContext(), tr("Строки таблицы изменились во время чтения."));
    return true;
}

QVariant TDataSet::positionValue(int position, const TField *field) const
{
    // A field belonging to another dataset yields an empty value.
    if (field->m_dataSet != this)
        return QVariant();
    if (field->m_fieldKind == TFieldKind::fkCalculated)
        return calculatedValue(position, field);
    if (!m_active || field->m_column < 0)
        return QVariant();
    // Once the file has changed under the reading, a row not in memory is not read any more; a
    // field that holds the row id in every row still tells which entry it is.
    if (m_sourceChanged && position >= m_store.rowCount() && m_seek.complete() && position < m_seek.count()
        && !m_seek.window(position)) {
        // keyFields lists the integer data fields in the same order as the key columns given to
        // m_seek in stepRowIds, so this index selects that field's key.
        const auto key = keyFields().indexOf(field);
        if (key >= 0 && m_seek.keyIsRowId(int(key)))
            return QVariant(m_seek.rowId(position));
    }
    return fieldValue(cellAt(position, field->m_column), field->m_dataType);
}

QVariant TDataSet::calculatedValue(int position, const TField *field) const
{
    // A handler reading a calculated field of the row it is calculating gets what it has set so
    // far, not a recursive calculation.
    if (m_inCalc && m_calcRow == position)
        return m_calcValues[std::size_t(field->m_calcSlot)];
    if (m_calcValuesRow != position) {
        const auto calcCount =
            std::size_t(std::count_if(m_declaredFields.begin(), m_declaredFields.end(),
                                      [](const auto &f) { return f->m_fieldKind == TFieldKind::fkCalculated; }));
        m_calcValues.assign(calcCount, QVariant());
        m_calcValuesRow = position;
        if (m_onCalcFields) {
            // The outer state is saved so that a handler reading calculated fields of another row
            // returns to its own row afterwards.
            const int savedRow = m_calcRow;
            const bool savedInCalc = m_inCalc;
            m_calcRow = position;
            m_inCalc = true;
            auto restore = [&] {
                m_calcRow = savedRow;
                m_inCalc = savedInCalc;
            };
            // If the handler throws, the cache is marked invalid, so the next read runs the
            // handler again instead of returning partial values.
            try {
                m_onCalcFields(const_cast<TDataSet *>(this));
            } catch (...) {
                restore();
                m_calcValuesRow = -1;
                throw;
            }
            restore();
        }
    }
    return m_calcValues[std::size_t(field->m_calcSlot)];
}

QVariant TDataSet::currentValue(const TField *field) const
{
    // Inside a calculation, data fields are read from the row being calculated, which need not be
    // the current row.
    if (m_inCalc)
        return positionValue(m_calcRow, field);
    if (!m_active || m_recNo < 0)
        return QVariant();
    return value(m_recNo, field);
}

void TDataSet::setCalculatedValue(const TField *field, const QVariant &value)
{
    if (!m_inCalc || field->m_fieldKind != TFieldKind::fkCalculated)
        throw EZDatabaseError(tr("Набор данных только для чтения: поле «%1» изменить нельзя.").arg(field->m_fieldName),
                              QString());
    m_calcValues[std::size_t(field->m_calcSlot)] = value;
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value, TLocateOptions options)
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    const TField *field = FieldByName(fieldName);
    // A null or invalid value finds nothing and leaves the position unchanged.
    if (value.isNull() || !value.isValid())
        return false;

    int found = -1;
    // Without options, an integral value on an integer data field goes through the key index;
    // anything else reads every row and scans from the first visible row, stopping at the first
    // match.
    if (!options && field->m_fieldKind == TFieldKind::fkData && field->m_dataType == TFieldType::ftInteger
        && isIntegral(value)) {
        found = locateByKey(field, value.toLongLong());
    } else {
        fetchAll();
        const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString text = value.toString();
        const int count = RecordCount();
        for (int row = 0; row < count && found < 0; ++row) {
            const QVariant candidate = this->value(row, field);
            if (candidate.isNull())
                continue;
            bool matches;
            // loPartialKey wins: a prefix match, case-insensitive if asked; case-insensitive alone
            // compares whole strings; with neither option the QVariants themselves are compared.
            if (options & loPartialKey)
                matches = candidate.toString().startsWith(text, cs);
            else if (options & loCaseInsensitive)
                matches = candidate.toString().compare(text, cs) == 0;
            else
                matches = candidate == value;
            if (matches)
                found = row;
        }
    }
    if (found < 0)
        return false;
    m_bof = false;
    m_eof = false;
    moveTo(found);
    return true;
}

int TDataSet::locateByKey(const TField *field, qint64 key)
{
    // A field that holds the row id in every row gives the row's place without reading the table.
    if (m_seek.active()) {
        TZConnection::Work work(*m_connection, workName());
        completeSeek();
        if (m_seek.keyIsRowId(int(keyFields().indexOf(field))))
            return rowOfPosition(m_seek.positionOf(key));
    }
    // Without a row id key the whole table is read, so the index below covers every published
    // place.
    fetchAll();
    auto index = m_indexes.find(field);
    if (index == m_indexes.end()) {
        const auto keyOf = [this, field](int bookmark) -> std::optional<qint64> {
            const QVariant v = positionValue(bookmark, field);
            // Only LongLong values are indexed; nulls and other types are never found by key.
            return v.typeId() == QMetaType::LongLong ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        };
        // Built once per field and kept in m_indexes, which stopLoading clears when rows are
        // dropped.
        index = m_indexes.emplace(field, std::make_unique<IntegerIndex>(m_published, keyOf)).first;
    }
    // With a view, bookmark order is not row order, so every bookmark is checked for the lowest
    // visible row.
    int best = -1;
    for (const int bookmark : index->second->bookmarksOf(key)) {
        const int row = rowOfPosition(bookmark);
        if (row >= 0 && (best < 0 || row < best))
            best = row;
        if (!m_view.active() && best >= 0)
            break; // without a view the first bookmark is the first row
    }
    return best;
}

void TDataSet::setRowView(std::vector<int> bookmarks)
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    // Every row is read first, so the view is given the final m_published as the range of its
    // bookmarks.
    fetchAll();
    const int current = bookmark(m_recNo);
    emit aboutToReset();
    m_view.set(std::move(bookmarks), m_published);
    m_calcValuesRow = -1;
    const int row = m_view.rowOf(current);
    // The current row keeps its record if the view holds it; otherwise it goes to the view's first
    // row, or to -1 when the view is empty.
    m_recNo = row >= 0 ? row : (m_view.rowCount() == 0 ? -1 : 0);
    m_bof = m_recNo <= 0;
    m_eof = m_view.rowCount() == 0;
    emit resetDone();
    emit currentChanged(m_recNo);
}

void TDataSet::clearRowView()
{
    if (!m_view.active())
        return;
    const int current = bookmark(m_recNo);
    emit aboutToReset();
    m_view.clear();
    m_calcValuesRow = -1;
    // Without a view a bookmark is the row itself, so the current record stays current; if there
    // was no current row, the first row, or -1 for an empty table.
    m_recNo = current >= 0 ? current : (m_published > 0 ? 0 : -1);
    m_bof = m_recNo <= 0;
    m_eof = m_published == 0;
    emit resetDone();
    emit currentChanged(m_recNo);
}
