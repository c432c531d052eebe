#pragma once

#include "db/fieldvalue.h"
#include "db/rowseek.h"
#include "db/rowstore.h"
#include "db/rowview.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class IntegerIndex;
class QTimer;
class TDataSet;
class TZConnection;
struct sqlite3;
struct sqlite3_stmt;

enum class TFieldKind { fkData, fkCalculated };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// One column of a dataset as the program sees it: a column of the result, or a value the
// dataset's calculated-field handler works out for each row.
class TField
{
public:
    [[nodiscard]] TDataSet *dataSet() const { return m_dataSet; }
    [[nodiscard]] QString fieldName() const { return m_fieldName; }
    [[nodiscard]] TFieldKind fieldKind() const { return m_fieldKind; }
    [[nodiscard]] TFieldType dataType() const { return m_dataType; }
    [[nodiscard]] int size() const { return m_size; }
    [[nodiscard]] int index() const { return m_index; }
    // One of the field's published settings; the grid's columns carry widths of their own, and
    // nothing on this platform reads it.
    [[nodiscard]] int displayWidth() const { return m_displayWidth; }
    void setDisplayWidth(int width) { m_displayWidth = width; }

    // The value in the dataset's current row (null when there is none).
    [[nodiscard]] QVariant value() const;
    [[nodiscard]] QString asString() const { return value().toString(); }
    [[nodiscard]] bool isNull() const { return value().isNull(); }
    // Only a calculated field, and only from inside the calculated-field handler.
    void setValue(const QVariant &value);

private:
    friend class TDataSet;
    TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, TFieldKind fieldKind, int size);

    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldKind m_fieldKind;
    TFieldType m_dataType;
    int m_size;
    int m_index = 0;
    int m_displayWidth = 0;
    int m_column = -1;   // result column of a data field while the dataset is open
    int m_calcSlot = -1; // place of a calculated field's value
};

// A read-only result set over an SQLite statement, with a current row, the moves a record
// navigator needs, and lookup by field value. A query reads its whole result when it opens and
// releases the engine at once. A table shows its first screen at once and reads on while the
// program is idle: first every row's row id, which tells its size and lets any row be read out
// of order, then the rows themselves in order. A row view can narrow and reorder what the dataset
// shows without touching the rows themselves.
class TDataSet : public QObject
{
    Q_OBJECT

public:
    using CalcFieldsHandler = std::function<void(TDataSet *dataSet)>;

    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    [[nodiscard]] TZConnection *connection() const;
    void setConnection(TZConnection *connection);

    // Declares a field. A dataset with declared fields shows exactly those; one without shows
    // every column of its result.
    TField *addField(const QString &fieldName, TFieldType dataType, TFieldKind fieldKind = TFieldKind::fkData,
                     int size = 0);
    [[nodiscard]] QList<TField *> fields() const { return m_fields; }
    // Field names are matched without regard to letter case.
    [[nodiscard]] TField *FindField(const QString &fieldName) const;
    // As FindField(), but a missing field is an error.
    [[nodiscard]] TField *FieldByName(const QString &fieldName) const;

    void setOnCalcFields(CalcFieldsHandler handler) { m_onCalcFields = std::move(handler); }

    void Open();
    void Close();
    [[nodiscard]] bool Active() const { return m_active; }

    void First();
    void Prior();
    void Next();
    void Last();
    [[nodiscard]] bool Bof() const { return m_bof; }
    [[nodiscard]] bool Eof() const { return m_eof; }

    // The current row, counted from 0 in what the dataset shows; -1 when it shows no rows.
    [[nodiscard]] int RecNo() const { return m_recNo; }
    void setRecNo(int row);
    // Rows the dataset shows now. While a table is read this grows, until it is the table's size.
    [[nodiscard]] int RecordCount() const;
    // Whether RecordCount() is the size of the whole result.
    [[nodiscard]] bool recordCountKnown() const;
    // Whether every row is in memory.
    [[nodiscard]] bool fetchedAll() const { return !m_stepping; }
    // Whether rows are still read while the program is idle, and how many have come in order.
    [[nodiscard]] bool loading() const { return m_active && m_stepping && fetchesInBackground() && !m_backgroundHeld; }
    [[nodiscard]] int fetchedCount() const { return m_store.rowCount(); }
    // Whether reading stopped before the end: the rows would not fit in memory, or the user
    // stopped a reading that cannot be taken up where it stopped.
    [[nodiscard]] bool truncated() const { return m_truncated; }
    // Whether the file changed under the reading: rows not read by then show empty until the
    // table is read again, since they would be of another state of the file.
    [[nodiscard]] bool changedUnderReading() const { return m_sourceChanged; }
    void fetchAll();
    // Makes RecordCount() the size of the whole result, reading as little as that takes: a
    // table's row ids, where it has them, or else every row.
    void fetchRecordCount();
    // Makes sure row `row` can be read if the result has it; returns whether it exists.
    bool ensureRow(int row);

    // Every row id of a table, read from one state of its file: another dataset of the same table
    // on the same connection takes them over rather than read them again.
    struct RowIds
    {
        RowSeek seek;
        QByteArray statement;
        const sqlite3 *handle = nullptr; // the engine's count of outside commits is per handle
        qint64 dataVersion = -1;
    };
    // Reads every row id now. In parts, each its own short read of the file, another program's
    // commit waits for one part at most, and a commit between two parts stops the reading (see
    // sourceChanged()); the result is then false. In one go nothing stops it.
    bool readRowIds(bool inParts);
    // The row ids, once every one is read (none otherwise); the dataset is closed.
    [[nodiscard]] RowIds takeRowIds();
    // Takes over row ids read by the same statement from the state of the file this dataset read
    // its first rows from; any others are left alone.
    void adoptRowIds(RowIds rowIds);

    // Moves to the first row whose field equals the value and reports whether there is one; the
    // current row stays where it was otherwise. A null value is never found.
    bool Locate(const QString &fieldName, const QVariant &value, TLocateOptions options = {});

    // Values of any row, by its place in what the dataset shows.
    [[nodiscard]] QVariant value(int row, const TField *field) const;

    // A bookmark names a row for good, whatever view is applied; it is its place in the result.
    [[nodiscard]] int bookmark(int row) const;
    [[nodiscard]] int rowOfBookmark(int bookmark) const;
    [[nodiscard]] int bookmarkCount() const { return m_published; }
    [[nodiscard]] QVariant bookmarkValue(int bookmark, const TField *field) const;
    // The raw cell behind a data field, for fast scans after fetchAll(); a null cell for
    // calculated fields. Valid until the next call into the dataset.
    [[nodiscard]] RowStore::Cell bookmarkCell(int bookmark, const TField *field) const;

    // Shows only the given result rows, in the given order (bookmarks). All rows are fetched
    // first. The current row stays on the same entry when the view still holds it.
    void setRowView(std::vector<int> bookmarks);
    void clearRowView();
    [[nodiscard]] bool hasRowView() const { return m_view.active(); }

    // How many bytes the rows may take; past it, a table stops reading with an error that says
    // how many rows are shown, and a query is closed with an error. 0, the default: half of what the process can have (rowMemoryBudget()).
    void setMemoryBudget(std::size_t bytes) { m_budgetSetting = bytes; }

    // Bytes held for the fetched rows.
    [[nodiscard]] std::size_t storeBytes() const { return m_store.allocatedBytes() + m_seek.bytes(); }

signals:
    void activeChanged(bool active);
    void currentChanged(int row);
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void aboutToReset();
    void resetDone();
    void loadingChanged(bool loading);
    // More rows have come in order, while loading.
    void fetchedChanged(int fetched);
    // Another program changed the file between two slices of reading: reading stopped with the
    // rows of the state it began in (those known only by their row id show empty), and the
    // source is to be read again.
    void sourceChanged();
    // Rows asked for while the engine was busy with other work have been read: they show now.
    void windowRead();

protected:
    [[nodiscard]] virtual QByteArray selectStatement() const = 0;
    virtual void bindParameters(sqlite3_stmt *statement) const;
    // What the program was doing when the engine failed, in a sentence for the user.
    [[nodiscard]] virtual QString failureContext() const = 0;
    // What a long piece of work on the dataset is, as the user is told while it runs.
    [[nodiscard]] virtual QString workName() const = 0;
    // The message for a declared field that the result does not have.
    [[nodiscard]] virtual QString missingFieldMessage(const TField *field) const;
    // Refuses, by throwing, a source the dataset cannot read; called before every opening.
    virtual void checkSource() {}
    // Whether rows beyond the first screen are read while the program is idle (a table), or the
    // whole result at once (a query).
    [[nodiscard]] virtual bool fetchesInBackground() const { return false; }
    // Whether the user may stop the opening, which then throws apperror::Cancelled.
    [[nodiscard]] virtual bool openCancellable() const { return false; }
    // Whether the prepared statement is kept for the next Open() of the same statement text.
    [[nodiscard]] virtual bool keepsStatement() const { return false; }
    // Reading out of order, each statement giving whole rows in the order of selectStatement()
    // unless it says otherwise. Empty when the result has no row ids.
    struct SeekStatements
    {
        QByteArray rowIds;    // every row's row id, each followed by the key fields' values
        QByteArray count;     // the number of rows
        QByteArray byRowId;   // the rows whose row ids lie between ?1 and ?2
        QByteArray fromStart; // ?2 rows after the first ?1
        QByteArray fromEnd;   // ?2 rows from the one that has ?1 rows after it
        // Reading taken up again after a pause: the row ids, and the rows, after row id ?1.
        QByteArray rowIdsAfter;
        QByteArray rowsAfter;
    };
    [[nodiscard]] virtual SeekStatements seekStatements(const QList<const TField *> &keyFields) const;

private:
    friend class TField;

    void onDisconnecting();
    void requireConnection() const;
    [[noreturn]] void fail(const QString &engineMessage);
    [[noreturn]] void failAtBudget();
    sqlite3_stmt *prepare(const QByteArray &text, sqlite3_stmt *&slot) const;
    void bindFields();
    void resetState();
    void releaseStatements(bool finalizeKept = false);
    void finishMain();
    void stopLoading();
    void readFirstRows();
    void startBackground();
    int fetch(int maximum);
    void appendRow();
    void beginSeek();
    bool stepRowIds(int maximum);
    void completeSeek();
    void countRows();
    void fetchInBackground();
    // Between slices of background reading no statement stays open, so that no read
    // transaction keeps a writer waiting; reading takes up after the last row id read. A table
    // without row ids keeps its statement open instead: it has nothing to take up after.
    void pauseReading();
    // After an interrupt in the background reading: its statements are left where they can be
    // taken up again, and the reading goes on later. False when it cannot be taken up.
    [[nodiscard]] bool pauseAfterInterrupt();
    void stopReadingChangedSource();
    // Reads no more rows while the program is idle, until the dataset is opened again: the file
    // has changed since its private copy was made, and the rows still to come would only be read
    // again from its new state. Rows of the copy not read yet are still read when asked for.
    void holdBackgroundReading();
    void resumeRowIds();
    void resumeRows();
    [[nodiscard]] bool sameState();
    [[nodiscard]] bool rowIdsPending() const { return m_rowIdStatement || m_rowIdsPaused; }
    void publish();
    void moveTo(int row);

    [[nodiscard]] int storagePosition(int row) const;
    [[nodiscard]] int rowOfPosition(int position) const;
    [[nodiscard]] RowStore::Cell cellAt(int position, int column) const;
    [[nodiscard]] const RowStore *windowFor(int position) const;
    // Reads the window of rows from `first` when it is not read yet; `announce` tells the views
    // (windowRead()) that rows they showed empty are there now.
    void readWindowAt(int first, bool announce);
    // Whether the rows read belong to the state of the file the table shows.
    [[nodiscard]] bool readWindow(RowStore &window, int first, int last) const;
    [[nodiscard]] QVariant positionValue(int position, const TField *field) const;
    [[nodiscard]] QVariant calculatedValue(int position, const TField *field) const;
    [[nodiscard]] QVariant currentValue(const TField *field) const;
    void setCalculatedValue(const TField *field, const QVariant &value);
    [[nodiscard]] QList<const TField *> keyFields() const;
    [[nodiscard]] int locateByKey(const TField *field, qint64 key);

    QPointer<TZConnection> m_connection;
    QMetaObject::Connection m_disconnecting;
    std::vector<std::unique_ptr<TField>> m_declaredFields;
    std::vector<std::unique_ptr<TField>> m_defaultFields;
    QList<TField *> m_fields;
    CalcFieldsHandler m_onCalcFields;

    mutable sqlite3_stmt *m_statement = nullptr;
    mutable QByteArray m_statementText;
    SeekStatements m_seekText;
    sqlite3_stmt *m_rowIdStatement = nullptr;
    mutable sqlite3_stmt *m_byRowIdStatement = nullptr;
    mutable sqlite3_stmt *m_fromStartStatement = nullptr;
    mutable sqlite3_stmt *m_fromEndStatement = nullptr;
    bool m_stepping = false;     // the statement has rows still to give
    bool m_rowsPaused = false;   // the main statement was let go of between slices
    bool m_rowIdsPaused = false; // so was the row-id statement
    // A statement taken up again is checked against the file's state once its first step has
    // begun the read, so that a commit just before it cannot slip in unseen.
    bool m_rowsResumed = false;
    bool m_rowIdsResumed = false;
    qint64 m_dataVersion = -1; // the file's state when reading began
    bool m_active = false;
    bool m_truncated = false;
    bool m_backgroundHeld = false; // see holdBackgroundReading()
    // The file changed while rows were read; nothing more is read. Found while a window of rows
    // is read for the screen too.
    mutable bool m_sourceChanged = false;
    std::size_t m_budgetSetting = 0;
    std::size_t m_budget = 0;
    RowStore m_store;
    mutable RowSeek m_seek;
    int m_published = 0;
    QTimer *m_backgroundFetch = nullptr;

    int m_recNo = -1;
    bool m_bof = true;
    bool m_eof = true;

    RowView m_view;
    std::map<const TField *, std::unique_ptr<IntegerIndex>> m_indexes;

    // The row the calculated-field handler is working on, and the values it gave for it.
    mutable int m_calcRow = -1;
    mutable bool m_inCalc = false;
    mutable std::vector<QVariant> m_calcValues;
    mutable int m_calcValuesRow = -1;
};
