/*
 * Holds the opening, closing and field-binding core of a dataset. Open() prepares the subclass's
 * statement, maps fields to result columns, clears the row state and reads the first rows inside a
 * unit of connection work. Close() and releaseStatements() undo this. A failed Open() clears state
 * and releases statements before it rethrows, so the dataset stays closed. Fields are either
 * declared before opening or built from the result's columns on each open and dropped on close.
 */
#include "db/tdataset.h"

#include "core/apperror.h"
#include "db/locateindex.h"
#include "db/memorybudget.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{
}

TDataSet::~TDataSet()
{
    releaseStatements(true);
}

TZConnection *TDataSet::connection() const
{
    return m_connection;
}

void TDataSet::setConnection(TZConnection *connection)
{
    // The same connection again is a no-op, so an open dataset is not closed.
    if (connection == m_connection)
        return;
    // Every statement, a kept one too, is finalized because it was prepared on the old
    // connection's handle.
    Close();
    releaseStatements(true);
    // The old connection's aboutToDisconnect no longer reaches this dataset.
    disconnect(m_disconnecting);
    m_connection = connection;
    if (connection)
        m_disconnecting = connect(connection, &TZConnection::aboutToDisconnect, this, &TDataSet::onDisconnecting);
}

void TDataSet::onDisconnecting()
{
    Close();
    // A kept statement belongs to the handle that is about to close.
    releaseStatements(true);
}

TField *TDataSet::addField(const QString &fieldName, TFieldType dataType, TFieldKind fieldKind, int size)
{
    // Refused while open, because the column mapping is set up at opening.
    if (m_active)
        throw EZDatabaseError(tr("Поле «%1» нельзя добавить к открытому набору данных.").arg(fieldName), QString());
    auto field = std::unique_ptr<TField>(new TField(this, fieldName, dataType, fieldKind, size));
    field->m_index = int(m_declaredFields.size());
    if (fieldKind == TFieldKind::fkCalculated) {
        // A calculated field's slot counts the calculated fields declared before it. Declaring
        // data, calc, data, calc gives the two calculated fields slots 0 and 1.
        field->m_calcSlot = int(std::count_if(m_declaredFields.begin(), m_declaredFields.end(), [](const auto &f) {
            return f->m_fieldKind == TFieldKind::fkCalculated;
        }));
    }
    m_declaredFields.push_back(std::move(field));
    m_fields.append(m_declaredFields.back().get());
    return m_fields.back();
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    for (TField *field : m_fields) {
        // When two fields share a name, the first one declared wins.
        if (field->m_fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    if (TField *field = FindField(fieldName))
        return field;
    throw EZDatabaseError(tr("Поле «%1» не найдено в наборе данных.").arg(fieldName), QString());
}

void TDataSet::bindParameters(sqlite3_stmt *) const
{
}

QString TDataSet::missingFieldMessage(const TField *field) const
{
    return tr("В результате нет поля «%1».").arg(field->fieldName());
}

TDataSet::SeekStatements TDataSet::seekStatements(const QList<const TField *> &) const
{
    return {};
}

void TDataSet::requireConnection() const
{
    if (!m_connection)
        throw EZDatabaseError(failureContext(), tr("Набор данных не связан с соединением."));
    if (!m_connection->Connected())
        throw EZDatabaseError(failureContext(), tr("Нет соединения с базой данных."));
}

void TDataSet::fail(const QString &engineMessage)
{
    // Read before anything is released, so a user's stop can be told apart from an engine error.
    const bool cancelled = m_connection && m_connection->workCancelled();
    // Stopped by the user, the reading pauses as between two slices and takes up again later;
    // only what cannot be taken up where it stopped ends short, and says so.
    if (cancelled && pauseAfterInterrupt())
        throw apperror::Cancelled();
    // Taken before stopLoading(), so the cancelled branch knows whether rows were still unread
    // when reading stopped.
    const bool unread = m_stepping;
    stopLoading();
    if (cancelled) {
        m_truncated = m_truncated || unread;
        throw apperror::Cancelled();
    }
    throw EZDatabaseError(failureContext(), engineMessage);
}

void TDataSet::releaseStatements(bool finalizeKept)
{
    // The timer is stopped first, so no background slice runs over statements that are being
    // finalized.
    if (m_backgroundFetch)
        m_backgroundFetch->stop();
    m_stepping = false;
    m_rowsPaused = false;
    m_rowIdsPaused = false;
    m_rowsResumed = false;
    m_rowIdsResumed = false;
    for (sqlite3_stmt **statement :
         { &m_rowIdStatement, &m_byRowIdStatement, &m_fromStartStatement, &m_fromEndStatement }) {
        // Finalizing a null statement does nothing in SQLite, so unused slots need no check.
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    // A kept statement is only reset and unbound, and its text stays, so a later Open() with the
    // same text finds it in place.
    if (m_statement && keepsStatement() && !finalizeKept) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    } else {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        m_statementText.clear();
    }
}

void TDataSet::bindFields()
{
    const int columns = sqlite3_column_count(m_statement);
    m_store.setColumnCount(columns);
    m_defaultFields.clear();
    // Without declared fields, each result column gets an ftUnknown data field whose index is its
    // column. These fields are rebuilt on each open.
    if (m_declaredFields.empty()) {
        m_fields.clear();
        for (int column = 0; column < columns; ++column) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_statement, column));
            auto field = std::unique_ptr<TField>(new TField(this, name, TFieldType::ftUnknown, TFieldKind::fkData, 0));
            field->m_index = column;
            field->m_column = column;
            m_defaultFields.push_back(std::move(field));
            m_fields.append(m_defaultFields.back().get());
        }
        return;
    }
    for (const auto &field : m_declaredFields) {
        // Calculated fields have no result column.
        if (field->m_fieldKind != TFieldKind::fkData)
            continue;
        field->m_column = -1;
        // Binds to the first column whose name matches regardless of case, so a field declared as
        // "id" binds to a column named "ID".
        for (int column = 0; column < columns; ++column) {
            if (field->m_fieldName.compare(QString::fromUtf8(sqlite3_column_name(m_statement, column)),
                                           Qt::CaseInsensitive)
                == 0) {
                field->m_column = column;
                break;
            }
        }
        if (field->m_column < 0) {
            const QString message = missingFieldMessage(field.get());
            // Releasing statements before throwing leaves a failed open with nothing prepared.
            releaseStatements();
            throw EZDatabaseError(failureContext(), message);
        }
    }
}

void TDataSet::resetState()
{
    m_store.clear();
    m_seek.clear();
    m_view.clear();
    m_indexes.clear();
    m_published = 0;
    m_truncated = false;
    m_sourceChanged = false;
    m_backgroundHeld = false;
    m_calcValuesRow = -1;
    m_calcValues.clear();
    m_recNo = -1;
    // Row -1 with both Bof and Eof set is the state of an empty dataset.
    m_bof = true;
    m_eof = true;
}

void TDataSet::Open()
{
    if (m_active)
        return;
    requireConnection();
    TZConnection::Work work(*m_connection, workName(), openCancellable());
    checkSource();
    const QByteArray text = selectStatement();
    // Only a statement prepared for other text is dropped here; one for the same text stays in the
    // slot passed to prepare().
    if (m_statement && text != m_statementText) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    prepare(text, m_statement);
    m_statementText = text;
    bindParameters(m_statement);
    bindFields();

    // Views are told before the rows go, and told again through resetDone on both the success and
    // the failure path.
    emit aboutToReset();
    resetState();
    // The explicit setting wins; 0 falls back to rowMemoryBudget().
    m_budget = m_budgetSetting > 0 ? m_budgetSetting : rowMemoryBudget();
    // The statement is taken to have rows until reading shows otherwise.
    m_stepping = true;
    try {
        readFirstRows();
    } catch (...) {
        // m_active is still false, so the dataset stays closed when the exception is rethrown.
        resetState();
        releaseStatements();
        emit resetDone();
        throw;
    }
    m_active = true;
    m_published = m_store.rowCount();
    // For example, no rows gives row -1 with Eof set, while 50 rows gives row 0.
    m_recNo = m_published > 0 ? 0 : -1;
    m_eof = m_published == 0;
    emit resetDone();
    emit activeChanged(true);
    emit currentChanged(m_recNo);

    // Background reading starts only for a dataset that still has rows to read, reads in the
    // background and is not held. Reading is paused first, so no statement stays open between
    // slices.
    if (loading()) {
        pauseReading();
        startBackground();
    }
}

void TDataSet::Close()
{
    if (!m_active) {
        // A closed dataset may still hold a kept statement; it is released without any signals.
        releaseStatements();
        return;
    }
    // Captured before teardown, because loading() depends on m_active and m_stepping, which the
    // next steps clear.
    const bool wasLoading = loading();
    emit aboutToReset();
    releaseStatements();
    resetState();
    // Only fields built from the result are dropped; declared fields outlive Close().
    if (!m_defaultFields.empty()) {
        m_fields.clear();
        m_defaultFields.clear();
    }
    m_active = false;
    emit resetDone();
    emit currentChanged(-1);
    if (wasLoading)
        emit loadingChanged(false);
    emit activeChanged(false);
}
