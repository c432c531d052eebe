#pragma once

#include "db/rowstore.h"

#include <QVariant>

enum class TFieldType { ftUnknown, ftInteger, ftFloat, ftString, ftBlob };

// A stored cell as a field of the given type reads it. A value that does not fit the type (text
// that is no number in a numeric field, a real number that is no whole 64-bit integer in an
// integer field) is handed over as it is stored.
[[nodiscard]] QVariant fieldValue(const RowStore::Cell &cell, TFieldType type);

// Whether a value holds an integer of some width, so that an integer field can be looked up by it.
[[nodiscard]] bool isIntegral(const QVariant &value);
