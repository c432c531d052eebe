#pragma once

#include "core/systemerror.h"

#include <QString>

#include <string_view>

// Pieces of the importer's messages that the reading and the writing side share.
namespace csvimport {

// «text»
[[nodiscard]] QString quoted(const QString &text);
[[nodiscard]] QString quoted(std::string_view utf8);

// A path as the user gave it, in quotes and with the system's separators.
[[nodiscard]] QString shownPath(const QString &path);

} // namespace csvimport
