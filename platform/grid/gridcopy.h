#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the grid puts on the clipboard: rows of values as tab-separated lines.
namespace gridcopy {

// One value as it goes into the copied text: on one line, without tabs.
[[nodiscard]] QString cellText(const QString &value);

// Rows of values as lines of tab-separated cell texts.
[[nodiscard]] QString rowsText(const QList<QStringList> &rows);

} // namespace gridcopy
