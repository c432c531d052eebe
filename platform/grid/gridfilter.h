#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TDataSet;
class TField;

// What the grid's tools ask of the rows: conditions of the filter dialog, texts of the quick
// filter, sort keys, and the find dialog's search. Plain functions over a dataset, so that a
// test reaches them without a window. Text is compared without regard to case for every letter,
// Russian ones and ё/Ё included, unless a search asks for case.

enum class TFilterOperator { Contains, StartsWith, Equals, NotEquals, IsEmpty, IsNotEmpty };

struct TFilterCondition
{
    int column = 0; // index into the field list the filter is applied with
    TFilterOperator op = TFilterOperator::Contains;
    QString value;

    friend bool operator==(const TFilterCondition &a, const TFilterCondition &b)
    {
        return a.column == b.column && a.op == b.op && a.value == b.value;
    }
};

struct TGridFilter
{
    QList<TFilterCondition> conditions;
    bool matchAll = true; // AND when true, OR otherwise

    [[nodiscard]] bool isEmpty() const { return conditions.isEmpty(); }
    friend bool operator==(const TGridFilter &a, const TGridFilter &b)
    {
        return a.conditions == b.conditions && (a.conditions.isEmpty() || a.matchAll == b.matchAll);
    }
};

struct TSortKey
{
    int column = 0;
    bool descending = false;

    friend bool operator==(const TSortKey &a, const TSortKey &b)
    {
        return a.column == b.column && a.descending == b.descending;
    }
};

enum class TFindWhere { Anywhere, WholeValue, AtStart };

struct TFindRequest
{
    QString text;
    int column = -1; // -1: any of the fields
    TFindWhere where = TFindWhere::Anywhere;
    bool caseSensitive = false;
};

// Every comparison, in the order the filter dialog offers them.
inline constexpr TFilterOperator AllFilterOperators[] = { TFilterOperator::Contains, TFilterOperator::StartsWith,
                                                          TFilterOperator::Equals,   TFilterOperator::NotEquals,
                                                          TFilterOperator::IsEmpty,  TFilterOperator::IsNotEmpty };
// A comparison in the words the user reads: "содержит", "начинается с", …
[[nodiscard]] QString operatorText(TFilterOperator op);
// Whether a comparison needs a value (emptiness needs none).
[[nodiscard]] bool operatorNeedsValue(TFilterOperator op);
// A filter as one sentence, each condition naming its column by title:
// "Наименование содержит «лес» И Код начинается с «02»".
[[nodiscard]] QString describeFilter(const TGridFilter &filter, const QStringList &titles);
// The non-empty texts of the quick filter in the same words, joined by И.
[[nodiscard]] QString describeQuickFilter(const QStringList &texts, const QStringList &titles);

// Whether a value (as the grid shows it) satisfies one filter condition.
[[nodiscard]] bool conditionHolds(TFilterOperator op, const QString &cell, const QString &value);

// The rows (bookmarks) that pass the filter and every non-empty quick-filter text (a text
// filters the field of the same index, by "contains"), in the order of the sort keys; the
// table's own order where no key decides. Fetches every row of the dataset first.
[[nodiscard]] std::vector<int> computeRowView(TDataSet &dataSet, const QList<const TField *> &fields,
                                              const TGridFilter &filter, const QStringList &quickFilter,
                                              const QList<TSortKey> &sortKeys);

// The next row (forward) or previous row from `fromRow`, going round the end, whose field
// matches the request; `fromRow` itself is looked at last. -1 when no row matches.
[[nodiscard]] int findRow(TDataSet &dataSet, const QList<const TField *> &fields, const TFindRequest &request,
                          int fromRow, bool forward);

// A field's value as the grid shows it, for any row of the result.
[[nodiscard]] QString bookmarkText(const TDataSet &dataSet, int bookmark, const TField *field);
