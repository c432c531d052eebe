/*
 * Filters, sorts and searches the rows of a TDataSet. bookmarkText gives a field's shown text for
 * any row and is shared by filtering, sorting and finding. Filter tests compare case-folded text
 * through holdsFolded. computeRowView keeps the bookmarks that pass the quick filter and the
 * dialog's conditions, then orders them by collator sort keys. findRow walks row positions round
 * the end of the table, and the describe functions turn the same condition types into the
 * sentences the user reads.
 */
#include "grid/gridfilter.h"

#include "db/tdataset.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <optional>

namespace {

QString folded(const QString &text)
{
    // Case folding rather than lower-casing, so both sides of a comparison fold the same way; the
    // cell and the value are folded before holdsFolded sees them.
    return text.toCaseFolded();
}

bool holdsFolded(TFilterOperator op, const QString &foldedCell, const QString &foldedValue)
{
    switch (op) {
    case TFilterOperator::Contains:
        return foldedCell.contains(foldedValue);
    case TFilterOperator::StartsWith:
        return foldedCell.startsWith(foldedValue);
    case TFilterOperator::Equals:
        return foldedCell == foldedValue;
    case TFilterOperator::NotEquals:
        return foldedCell != foldedValue;
    case TFilterOperator::IsEmpty:
        return foldedCell.isEmpty();
    case TFilterOperator::IsNotEmpty:
        return !foldedCell.isEmpty();
    }
    return false;
}

} // namespace

QString bookmarkText(const TDataSet &dataSet, int bookmark, const TField *field)
{
    if (!field)
        return QString();
    const RowStore::Cell cell = dataSet.bookmarkCell(bookmark, field);
    // Text cells of non-numeric fields are decoded from their UTF-8 bytes directly; numeric fields
    // and other cell types go through bookmarkValue and show their value's text.
    if (cell.type == RowStore::CellType::Text && field->dataType() != TFieldType::ftInteger
        && field->dataType() != TFieldType::ftFloat)
        return QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
    return dataSet.bookmarkValue(bookmark, field).toString();
}

QString operatorText(TFilterOperator op)
{
    switch (op) {
    case TFilterOperator::Contains:
        return QStringLiteral("содержит");
    case TFilterOperator::StartsWith:
        return QStringLiteral("начинается с");
    case TFilterOperator::Equals:
        return QStringLiteral("равно");
    case TFilterOperator::NotEquals:
        return QStringLiteral("не равно");
    case TFilterOperator::IsEmpty:
        return QStringLiteral("пусто");
    case TFilterOperator::IsNotEmpty:
        return QStringLiteral("не пусто");
    }
    return QString();
}

bool operatorNeedsValue(TFilterOperator op)
{
    return op != TFilterOperator::IsEmpty && op != TFilterOperator::IsNotEmpty;
}

namespace {

QString describeCondition(const TFilterCondition &condition, const QStringList &titles)
{
    // A column beyond the titles is named "?"; the value is quoted in «» only for comparisons that
    // take one, giving "Код пусто" but "Код равно «02»".
    QString text = titles.value(condition.column, QStringLiteral("?")) + QLatin1Char(' ') + operatorText(condition.op);
    if (operatorNeedsValue(condition.op))
        text += QStringLiteral(" «%1»").arg(condition.value);
    return text;
}

} // namespace

QString describeFilter(const TGridFilter &filter, const QStringList &titles)
{
    QStringList conditions;
    for (const TFilterCondition &condition : filter.conditions)
        conditions << describeCondition(condition, titles);
    // No conditions give an empty string.
    return conditions.join(filter.matchAll ? QStringLiteral(" И ") : QStringLiteral(" ИЛИ "));
}

QString describeQuickFilter(const QStringList &texts, const QStringList &titles)
{
    TGridFilter filter;
    for (int column = 0; column < texts.size(); ++column) {
        // A text's position is its column, so ["", "лес"] becomes the single condition "column 1
        // contains «лес»".
        if (!texts.at(column).isEmpty())
            filter.conditions.append({ column, TFilterOperator::Contains, texts.at(column) });
    }
    return describeFilter(filter, titles);
}

bool conditionHolds(TFilterOperator op, const QString &cell, const QString &value)
{
    // Folds both sides on every call; computeRowView folds each condition's value once instead.
    return holdsFolded(op, folded(cell), folded(value));
}

std::vector<int> computeRowView(TDataSet &dataSet, const QList<const TField *> &fields, const TGridFilter &filter,
                                const QStringList &quickFilter, const QList<TSortKey> &sortKeys)
{
    dataSet.fetchAll();
    const int rows = dataSet.bookmarkCount();

    struct Test
    {
        const TField *field;
        TFilterOperator op;
        QString value;
    };
    QList<Test> conditions;
    for (const TFilterCondition &condition : filter.conditions) {
        // A condition whose column has no field is left out rather than counted as failing.
        if (condition.column >= 0 && condition.column < fields.size())
            conditions.append({ fields.at(condition.column), condition.op, folded(condition.value) });
    }
    QList<Test> quick;
    for (int column = 0; column < quickFilter.size() && column < fields.size(); ++column) {
        if (!quickFilter.at(column).isEmpty())
            quick.append({ fields.at(column), TFilterOperator::Contains, folded(quickFilter.at(column)) });
    }

    // Each field's folded text is worked out once per row, however many tests look at it.
    QList<const TField *> used;
    for (const Test &test : std::as_const(conditions) + quick) {
        if (!used.contains(test.field))
            used.append(test.field);
    }
    std::vector<std::optional<QString>> texts(std::size_t(used.size()));
    auto text = [&](int bookmark, const TField *field) -> const QString & {
        // indexOf always finds the field, because used was built from these same tests.
        auto &slot = texts[std::size_t(used.indexOf(field))];
        if (!slot)
            slot = folded(bookmarkText(dataSet, bookmark, field));
        return *slot;
    };

    std::vector<int> view;
    view.reserve(std::size_t(rows));
    for (int bookmark = 0; bookmark < rows; ++bookmark) {
        // Cached texts belong to the previous row, so every slot is emptied before this row's
        // tests run.
        std::fill(texts.begin(), texts.end(), std::nullopt);
        bool passes = true;
        // Quick-filter texts must all hold, and the loop stops at the first miss; only a row that
        // passes them reaches the dialog's conditions.
        for (const Test &test : std::as_const(quick)) {
            if (!holdsFolded(test.op, text(bookmark, test.field), test.value)) {
                passes = false;
                break;
            }
        }
        if (passes && !conditions.isEmpty()) {
            bool any = false;
            bool all = true;
            // Every condition is evaluated: with A holding and B failing, matchAll gives false and
            // OR gives true. Without conditions, the quick filter alone decides.
            for (const Test &test : std::as_const(conditions)) {
                const bool holds = holdsFolded(test.op, text(bookmark, test.field), test.value);
                any = any || holds;
                all = all && holds;
            }
            passes = filter.matchAll ? all : any;
        }
        if (passes)
            view.push_back(bookmark);
    }

    if (sortKeys.isEmpty())
        return view;

    // Sort keys of the locale's collation, numbers compared as numbers, so "01.2" comes before
    // "01.10" and Russian names in dictionary order; empty values first.
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    // Numeric mode compares runs of digits as numbers, so in "01.2" against "01.10" the 2 is less
    // than the 10.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct KeyColumn
    {
        std::vector<QCollatorSortKey> keys;
        std::vector<bool> empty;
        bool descending;
    };
    std::vector<KeyColumn> keyColumns;
    for (const TSortKey &sortKey : sortKeys) {
        // A key whose column has no field is skipped; if all are, the comparator finds every pair
        // equal and the order stays as it was.
        if (sortKey.column < 0 || sortKey.column >= fields.size())
            continue;
        KeyColumn column { {}, {}, sortKey.descending };
        column.keys.reserve(view.size());
        column.empty.reserve(view.size());
        // Keys are built once per row and stored by position in view, so the sort compares stored
        // keys instead of collating strings at each comparison.
        for (const int bookmark : view) {
            const QString value = bookmarkText(dataSet, bookmark, fields.at(sortKey.column));
            column.keys.push_back(collator.sortKey(value));
            column.empty.push_back(value.isEmpty());
        }
        keyColumns.push_back(std::move(column));
    }
    std::vector<int> order(view.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Positions are sorted rather than bookmarks, so they can index the key vectors; stable_sort
    // keeps bookmark order among rows that every key finds equal.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const KeyColumn &column : keyColumns) {
            int result;
            // Emptiness is decided before collation. Ascending, an empty value comes first;
            // descending inverts the result, so empty values come last.
            if (column.empty[std::size_t(a)] != column.empty[std::size_t(b)])
                result = column.empty[std::size_t(a)] ? -1 : 1;
            else
                result = column.keys[std::size_t(a)].compare(column.keys[std::size_t(b)]);
            if (result != 0)
                return column.descending ? result > 0 : result < 0;
        }
        return false;
    });
    std::vector<int> sorted;
    sorted.reserve(view.size());
    for (const int index : order)
        sorted.push_back(view[std::size_t(index)]);
    return sorted;
}

int findRow(TDataSet &dataSet, const QList<const TField *> &fields, const TFindRequest &request, int fromRow,
            bool forward)
{
    // An empty search matches nothing and returns before anything is fetched.
    if (request.text.isEmpty())
        return -1;
    dataSet.fetchAll();
    const int rows = dataSet.RecordCount();
    if (rows == 0)
        return -1;
    const Qt::CaseSensitivity cs = request.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // An out-of-range column, -1 included, searches every field.
    QList<const TField *> searched;
    if (request.column >= 0 && request.column < fields.size())
        searched.append(fields.at(request.column));
    else
        searched = fields;

    auto matches = [&](int row) {
        // row is a position, turned into a bookmark only to read the values; the function returns
        // the position.
        const int bookmark = dataSet.bookmark(row);
        for (const TField *field : std::as_const(searched)) {
            const QString value = bookmarkText(dataSet, bookmark, field);
            bool hit = false;
            switch (request.where) {
            case TFindWhere::Anywhere:
                hit = value.contains(request.text, cs);
                break;
            case TFindWhere::WholeValue:
                hit = value.compare(request.text, cs) == 0;
                break;
            case TFindWhere::AtStart:
                hit = value.startsWith(request.text, cs);
                break;
            }
            if (hit)
                return true;
        }
        return false;
    };

    // With no start row, the walk begins just before the first row going forward or just after the
    // last going backward; a start past the end counts as the last row.
    const int start = fromRow < 0 ? (forward ? -1 : rows) : std::min(fromRow, rows - 1);
    for (int step = 1; step <= rows; ++step) {
        // The double modulo keeps the index non-negative going backward: with 5 rows, start 0 and
        // step 1 it gives ((−1 % 5) + 5) % 5 = 4. Going forward from 3 it visits 4, 0, 1, 2, then
        // 3 last.
        const int row = ((forward ? start + step : start - step) % rows + rows) % rows;
        if (matches(row))
            return row;
    }
    return -1;
}
