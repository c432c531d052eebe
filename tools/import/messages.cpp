/*
 * Formats the texts put into importer messages: wraps them in «» quotes, and shows paths with the
 * system's separators.
 */
#include "import/messages.h"

#include <QDir>

namespace csvimport {

QString quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

QString quoted(std::string_view utf8)
{
    return quoted(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString shownPath(const QString &path)
{
    return quoted(QDir::toNativeSeparators(path));
}

} // namespace csvimport
