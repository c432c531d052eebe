#include "data/codepicker.h"

#include "data/spelling.h"

#include "db/engineactivity.h"
#include "db/fieldvalue.h"
#include "db/tdataset.h"
#include "db/zconnection.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// A slice stays well inside one frame, so that typing and painting go on while rows come in.
constexpr qint64 SliceMs = 8;

} // namespace

CodePicker::CodePicker(TDataSet *table, const TField *code, const TField *name, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_code(code)
    , m_name(name)
    , m_slice(new QTimer(this))
{
    m_index.setDictionary(everyday::builtIn());
    m_index.setSpeller(&Speller::system());
    m_slice->setSingleShot(true);
    // The index is built from the table's rows while no engine work lets events through: the rows
    // may be read again meanwhile.
    connect(m_slice, &QTimer::timeout, this,
            [this] { EngineActivity::instance().whenIdle(this, "index slice", [this] { indexSlice(); }); });
    connect(m_table, &TDataSet::activeChanged, this, &CodePicker::restart);
    connect(m_table, &TDataSet::fetchedChanged, this, &CodePicker::scheduleSlice);
    connect(m_table, &TDataSet::loadingChanged, this, [this] {
        scheduleSlice();
        emit indexChanged();
    });
    restart();
}

bool CodePicker::complete() const
{
    return m_table->Active() && !m_table->loading() && m_index.rowCount() >= availableRows();
}

int CodePicker::availableRows() const
{
    if (!m_table->Active())
        return 0;
    return std::min(m_table->fetchedCount(), m_table->bookmarkCount());
}

QString CodePicker::name(int row) const
{
    return m_table->bookmarkValue(row, m_name).toString();
}

QVariant CodePicker::id(int row, const TField *idField) const
{
    return m_table->bookmarkValue(row, idField);
}

void CodePicker::appendRow(int row)
{
    const RowStore::Cell code = m_table->bookmarkCell(row, m_code);
    const RowStore::Cell name = m_table->bookmarkCell(row, m_name);
    // Text as it is stored; a number or an empty cell as the grid shows it.
    const auto isText = [](const RowStore::Cell &cell) { return cell.type == RowStore::CellType::Text; };
    if (isText(code) && isText(name)) {
        m_index.appendUtf8(code.bytes, name.bytes);
        return;
    }
    // As the grid shows the cell.
    m_index.append(fieldValue(code, m_code->dataType()).toString(), fieldValue(name, m_name->dataType()).toString());
}

void CodePicker::restart()
{
    m_slice->stop();
    m_index.clear();
    scheduleSlice();
    emit restarted();
    emit indexChanged();
}

void CodePicker::scheduleSlice()
{
    if (!m_slice->isActive() && (m_index.rowCount() < availableRows() || complete()))
        m_slice->start(0);
}

void CodePicker::indexSlice()
{
    QElapsedTimer timer;
    timer.start();
    const int available = availableRows();
    const int first = m_index.rowCount();
    if (first < available)
        m_index.reserve(m_table->bookmarkCount());
    int row = first;
    while (row < available) {
        appendRow(row);
        ++row;
        if ((row & 63) == 0 && timer.elapsed() >= SliceMs)
            break;
    }
    if (row < available) {
        scheduleSlice();
    } else if (complete() && m_index.squeezeStep()) {
        // Every row is in: the room reserved and not used is given back a slice at a time.
        m_slice->start(0);
    }
    if (row > first)
        emit indexChanged();
}

void CodePicker::indexAvailableRows()
{
    const int available = availableRows();
    for (int row = m_index.rowCount(); row < available; ++row) {
        if (row % 1024 == 0)
            m_index.reserve(m_table->bookmarkCount());
        appendRow(row);
    }
    if (complete())
        m_index.squeeze();
    emit indexChanged();
}
