/*
 * Converts a stored cell into a QVariant of the type a field expects: each storage class is
 * matched against the field type, converting only when the value survives the conversion and
 * otherwise handing over the stored value; isIntegral() tells which variants hold integers of any
 * width.
 */
#include "db/fieldvalue.h"

#include <cmath>

namespace {

// Whether a real number is whole and within the range of a 64-bit integer, so that converting it
// keeps its value; converting any other would be undefined.
bool isWholeInteger(double real)
{
    // The bounds are -2^63 and 2^63, both exact doubles; the upper one is excluded because 2^63
    // itself does not fit. NaN fails every comparison and is rejected.
    return real >= -9223372036854775808.0 && real < 9223372036854775808.0 && real == std::trunc(real);
}

} // namespace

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

QVariant fieldValue(const RowStore::Cell &cell, TFieldType type)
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
            // A text such as "12abc" fails to parse and is returned as text, not as 0.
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
