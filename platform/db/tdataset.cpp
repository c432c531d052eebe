#include "db/tdataset.h"

#include "core/apperror.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Enough rows for the first screen of any window, so that opening shows them at once.
constexpr int FirstFetch = 200;
// When a move runs past the rows fetched so far.
constexpr int StepFetch = 256;
// How long one idle-time fetch may keep the event loop busy.
constexpr int BackgroundSliceMs = 8;
// The first idle-time fetch waits this long, so that the first screen is painted before it.
constexpr int BackgroundStartMs = 30;

bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Whether a real number is whole and within the range of a 64-bit integer, so that converting it
// keeps its value; converting any other would be undefined.
bool isWholeInteger(double real)
{
    return real >= -9223372036854775808.0 && real < 9223372036854775808.0 && real == std::trunc(real);
}

QVariant convert(const RowStore::Cell &cell, TFieldType type)
{
    switch (cell.type) {
    case RowStore::CellType::Null:
        return QVariant();
    case RowStore::CellType::Integer:
        if (type == TFieldType::ftString)
            return QString::number(cell.integer);
        if (type == TFieldType::ftFloat)
            return double(cell.integer);
        return qlonglong(cell.integer);
    case RowStore::CellType::Float:
        if (type == TFieldType::ftInteger && isWholeInteger(cell.real))
            return qlonglong(cell.real);
        if (type == TFieldType::ftString)
            return QString::number(cell.real, 'g', 17);
        return cell.real;
    case RowStore::CellType::Text: {
        const QString text = QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
        if (type == TFieldType::ftInteger) {
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            if (ok)
                return number;
        } else if (type == TFieldType::ftFloat) {
            bool ok = false;
            const double number = text.toDouble(&ok);
            if (ok)
                return number;
        }
        return text;
    }
    case RowStore::CellType::Blob:
        if (type == TFieldType::ftString)
            return QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
        return QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
    }
    return QVariant();
}

} // namespace

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, TFieldKind fieldKind, int size)
    : m_dataSet(dataSet)
    , m_fieldName(fieldName)
    , m_fieldKind(fieldKind)
    , m_dataType(dataType)
    , m_size(size)
{
}

QVariant TField::value() const
{
    return m_dataSet->currentValue(this);
}

void TField::setValue(const QVariant &value)
{
    m_dataSet->setCalculatedValue(this, value);
}

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{
}

TDataSet::~TDataSet()
{
    closeCursor();
    if (m_connection)
        m_connection->detach(this);
}

void TDataSet::setConnection(TZConnection *connection)
{
    if (connection == m_connection)
        return;
    Close();
    closeCursor();
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

TField *TDataSet::addField(const QString &fieldName, TFieldType dataType, TFieldKind fieldKind, int size)
{
    if (m_active)
        throw EZDatabaseError(tr("Поле «%1» нельзя добавить к открытому набору данных.").arg(fieldName), QString());
    auto field = std::unique_ptr<TField>(new TField(this, fieldName, dataType, fieldKind, size));
    field->m_index = int(m_declaredFields.size());
    if (fieldKind == TFieldKind::fkCalculated) {
        field->m_calcSlot = int(std::count_if(m_declaredFields.begin(), m_declaredFields.end(), [](const auto &f) {
            return f->m_fieldKind == TFieldKind::fkCalculated;
        }));
    }
    m_declaredFields.push_back(std::move(field));
    m_fields.append(m_declaredFields.back().get());
    return m_fields.back();
}

QList<TField *> TDataSet::fields() const
{
    return m_fields;
}

TField *TDataSet::FindField(const QString &fieldName) const
{
    for (TField *field : m_fields) {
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

QString TDataSet::engineMessage() const
{
    return m_connection ? m_connection->lastEngineMessage() : QString();
}

void TDataSet::fail(const QString &engineMessage)
{
    throw EZDatabaseError(failureContext(), engineMessage);
}

sqlite3_stmt *TDataSet::prepare()
{
    if (!m_connection)
        fail(tr("Набор данных не связан с соединением."));
    if (!m_connection->Connected())
        fail(tr("Нет соединения с базой данных."));
    sqlite3 *db = m_connection->handle();
    m_connection->checkFileUnchanged();
    const QByteArray text = selectStatement();
    if (m_statement && text != m_statementText) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    if (m_statement) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    } else {
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr);
        if (rc != SQLITE_OK || !m_statement) {
            const QString message = engineMessage();
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            fail(message);
        }
        m_statementText = text;
    }
    bindParameters(m_statement);
    return m_statement;
}

void TDataSet::releaseStatement()
{
    if (m_backgroundFetch)
        m_backgroundFetch->stop();
    m_stepping = false;
    if (!m_statement)
        return;
    if (keepsStatement()) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    } else {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        m_statementText.clear();
    }
}

void TDataSet::closeCursor()
{
    if (m_backgroundFetch)
        m_backgroundFetch->stop();
    m_stepping = false;
    if (m_statement) {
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
        if (field->m_fieldKind != TFieldKind::fkData)
            continue;
        field->m_column = -1;
        for (int column = 0; column < columns; ++column) {
            if (field->m_fieldName.compare(QString::fromUtf8(sqlite3_column_name(m_statement, column)),
                                           Qt::CaseInsensitive) == 0) {
                field->m_column = column;
                break;
            }
        }
        if (field->m_column < 0) {
            const QString message = missingFieldMessage(field.get());
            releaseStatement();
            fail(message);
        }
    }
}

void TDataSet::Open()
{
    if (m_active)
        return;
    prepare();
    bindFields();

    emit aboutToReset();
    m_store.clear();
    m_published = 0;
    m_integerIndexes.clear();
    m_calcValuesRow = -1;
    m_hasView = false;
    m_view.clear();
    m_viewOfBookmark.clear();
    m_stepping = true;
    m_active = true;
    try {
        fetch(FirstFetch);
    } catch (...) {
        m_active = false;
        m_store.clear();
        emit resetDone();
        throw;
    }
    m_published = m_store.rowCount();
    m_recNo = m_published > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_published == 0;
    emit resetDone();
    emit activeChanged(true);
    emit currentChanged(m_recNo);

    if (m_stepping && fetchesInBackground()) {
        if (!m_backgroundFetch) {
            m_backgroundFetch = new QTimer(this);
            m_backgroundFetch->setSingleShot(true);
            connect(m_backgroundFetch, &QTimer::timeout, this, apperror::guarded([this] { fetchInBackground(); }));
        }
        m_backgroundFetch->start(BackgroundStartMs);
    }
}

void TDataSet::Close()
{
    if (!m_active) {
        releaseStatement();
        return;
    }
    emit aboutToReset();
    releaseStatement();
    m_store.clear();
    m_published = 0;
    m_integerIndexes.clear();
    m_calcValuesRow = -1;
    m_calcValues.clear();
    m_hasView = false;
    m_view.clear();
    m_view.shrink_to_fit();
    m_viewOfBookmark.clear();
    m_viewOfBookmark.shrink_to_fit();
    if (!m_defaultFields.empty()) {
        m_fields.clear();
        m_defaultFields.clear();
    }
    m_active = false;
    m_recNo = -1;
    m_bof = true;
    m_eof = true;
    emit resetDone();
    emit currentChanged(-1);
    emit activeChanged(false);
}

int TDataSet::fetch(int maximum)
{
    int fetched = 0;
    while (fetched < maximum && m_stepping) {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            m_store.appendRow(m_statement);
            ++fetched;
        } else if (rc == SQLITE_DONE) {
            releaseStatement();
        } else {
            const QString message = engineMessage();
            releaseStatement();
            fail(message);
        }
    }
    return fetched;
}

void TDataSet::publishFetched()
{
    const int available = m_store.rowCount();
    if (m_hasView || available <= m_published)
        return;
    const int first = m_published;
    emit rowsAboutToBeAppended(first, available - 1);
    m_published = available;
    emit rowsAppended(first, available - 1);
}

void TDataSet::fetchInBackground()
{
    if (!m_active || !m_stepping)
        return;
    QElapsedTimer slice;
    slice.start();
    try {
        while (m_stepping && slice.elapsed() < BackgroundSliceMs)
            fetch(1024);
    } catch (...) {
        publishFetched();
        throw;
    }
    publishFetched();
    if (m_stepping)
        m_backgroundFetch->start(0);
}

bool TDataSet::ensureRow(int row)
{
    if (row < 0 || !m_active)
        return false;
    if (m_hasView)
        return row < int(m_view.size());
    if (row >= m_store.rowCount() && m_stepping) {
        try {
            while (row >= m_store.rowCount() && m_stepping)
                fetch(std::max(StepFetch, row + 1 - m_store.rowCount()));
        } catch (...) {
            publishFetched();
            throw;
        }
    }
    publishFetched();
    return row < m_published;
}

void TDataSet::fetchAll()
{
    if (!m_active)
        return;
    try {
        while (m_stepping)
            fetch(INT_MAX);
    } catch (...) {
        publishFetched();
        throw;
    }
    publishFetched();
}

int TDataSet::RecordCount() const
{
    return m_hasView ? int(m_view.size()) : m_published;
}

void TDataSet::moveTo(int row)
{
    if (row == m_recNo)
        return;
    m_recNo = row;
    emit currentChanged(row);
}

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
    fetchAll();
    const int count = RecordCount();
    m_eof = true;
    m_bof = count == 0;
    moveTo(count - 1);
}

void TDataSet::setRecNo(int row)
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    if (!ensureRow(row))
        return;
    m_bof = false;
    m_eof = false;
    moveTo(row);
}

int TDataSet::storageRow(int row) const
{
    if (row < 0 || row >= RecordCount())
        return -1;
    return m_hasView ? m_view[std::size_t(row)] : row;
}

int TDataSet::bookmark(int row) const
{
    return storageRow(row);
}

int TDataSet::rowOfBookmark(int bookmark) const
{
    if (bookmark < 0 || bookmark >= m_store.rowCount())
        return -1;
    if (m_hasView)
        return m_viewOfBookmark[std::size_t(bookmark)];
    return bookmark < m_published ? bookmark : -1;
}

QVariant TDataSet::value(int row, const TField *field) const
{
    const int stored = storageRow(row);
    return stored < 0 ? QVariant() : fieldValue(stored, field);
}

QVariant TDataSet::bookmarkValue(int bookmark, const TField *field) const
{
    if (bookmark < 0 || bookmark >= m_store.rowCount())
        return QVariant();
    return fieldValue(bookmark, field);
}

RowStore::Cell TDataSet::bookmarkCell(int bookmark, const TField *field) const
{
    if (!field || field->m_fieldKind != TFieldKind::fkData || field->m_column < 0)
        return {};
    return m_store.cell(bookmark, field->m_column);
}

QVariant TDataSet::fieldValue(int storageRow, const TField *field) const
{
    if (field->m_dataSet != this)
        return QVariant();
    if (field->m_fieldKind == TFieldKind::fkCalculated)
        return calculatedValue(storageRow, field);
    if (!m_active || field->m_column < 0)
        return QVariant();
    return convert(m_store.cell(storageRow, field->m_column), field->m_dataType);
}

QVariant TDataSet::calculatedValue(int storageRow, const TField *field) const
{
    if (m_inCalc && m_calcRow == storageRow)
        return m_calcValues[std::size_t(field->m_calcSlot)];
    if (m_calcValuesRow != storageRow) {
        const auto calcCount = std::size_t(std::count_if(m_declaredFields.begin(), m_declaredFields.end(), [](const auto &f) {
            return f->m_fieldKind == TFieldKind::fkCalculated;
        }));
        m_calcValues.assign(calcCount, QVariant());
        m_calcValuesRow = storageRow;
        if (m_onCalcFields) {
            const int savedRow = m_calcRow;
            const bool savedInCalc = m_inCalc;
            m_calcRow = storageRow;
            m_inCalc = true;
            auto restore = [&] {
                m_calcRow = savedRow;
                m_inCalc = savedInCalc;
            };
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
    if (m_inCalc)
        return fieldValue(m_calcRow, field);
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
    if (value.isNull() || !value.isValid())
        return false;
    fetchAll();

    int found = -1;
    if (!options && field->m_fieldKind == TFieldKind::fkData && field->m_dataType == TFieldType::ftInteger
        && isIntegral(value)) {
        found = locateByIndex(field, value.toLongLong());
    } else {
        const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString text = value.toString();
        const int count = RecordCount();
        for (int row = 0; row < count && found < 0; ++row) {
            const QVariant candidate = this->value(row, field);
            if (candidate.isNull())
                continue;
            bool matches;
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

int TDataSet::locateByIndex(const TField *field, qint64 key)
{
    auto entry = m_integerIndexes.find(field);
    if (entry == m_integerIndexes.end()) {
        std::vector<std::pair<qint64, int>> index;
        const int rows = m_store.rowCount();
        index.reserve(std::size_t(rows));
        for (int row = 0; row < rows; ++row) {
            const QVariant v = fieldValue(row, field);
            if (v.typeId() == QMetaType::LongLong)
                index.emplace_back(v.toLongLong(), row);
        }
        if (!std::is_sorted(index.begin(), index.end()))
            std::sort(index.begin(), index.end());
        entry = m_integerIndexes.emplace(field, std::move(index)).first;
    }
    const auto &index = entry->second;
    int best = -1;
    for (auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(key, INT_MIN));
         it != index.end() && it->first == key; ++it) {
        const int row = rowOfBookmark(it->second);
        if (row >= 0 && (best < 0 || row < best))
            best = row;
        if (!m_hasView && best >= 0)
            break; // without a view the first bookmark is the first row
    }
    return best;
}

void TDataSet::setRowView(std::vector<int> bookmarks)
{
    if (!m_active)
        fail(tr("Набор данных закрыт."));
    fetchAll();
    const int current = bookmark(m_recNo);
    emit aboutToReset();
    m_view = std::move(bookmarks);
    m_hasView = true;
    rebuildViewIndex();
    const int row = rowOfBookmark(current);
    m_recNo = row >= 0 ? row : (m_view.empty() ? -1 : 0);
    m_bof = m_recNo <= 0;
    m_eof = m_view.empty();
    emit resetDone();
    emit currentChanged(m_recNo);
}

void TDataSet::clearRowView()
{
    if (!m_hasView)
        return;
    const int current = bookmark(m_recNo);
    emit aboutToReset();
    m_hasView = false;
    m_view.clear();
    m_view.shrink_to_fit();
    m_viewOfBookmark.clear();
    m_viewOfBookmark.shrink_to_fit();
    m_calcValuesRow = -1;
    m_recNo = current >= 0 ? current : (m_published > 0 ? 0 : -1);
    m_bof = m_recNo <= 0;
    m_eof = m_published == 0;
    emit resetDone();
    emit currentChanged(m_recNo);
}

void TDataSet::rebuildViewIndex()
{
    // Every row of the view must be a real row, and a row appears in it once.
    m_calcValuesRow = -1;
    m_viewOfBookmark.assign(std::size_t(m_store.rowCount()), -1);
    std::vector<int> rows;
    rows.reserve(m_view.size());
    for (const int stored : m_view) {
        if (stored < 0 || stored >= m_store.rowCount() || m_viewOfBookmark[std::size_t(stored)] >= 0)
            continue;
        m_viewOfBookmark[std::size_t(stored)] = int(rows.size());
        rows.push_back(stored);
    }
    m_view.swap(rows);
}
