#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole of the file at `path`, or leaves it as it was: the bytes go into a
// new file beside it, which takes the name only once every byte is written and on disk. A file
// already there keeps its permissions; a link leads to the file it names, which is replaced.
// Returns 0, or the system's error number, after which nothing is left of the new file.
[[nodiscard]] int writeWholeFile(const QString &path, const QByteArray &bytes);
