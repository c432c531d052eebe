/*
 * Builds one text from the three parts for the exception's what() and for message(), while keeping
 * each part apart for callers that want only one of them.
 */
#include "db/zerror.h"

#include <QStringList>

namespace {

// Empty parts are dropped, so no blank line appears: ("A", "", "C") gives "A\nC".
QString join(const QString &context, const QString &engineMessage, const QString &advice)
{
    QStringList parts;
    for (const QString &part : { context, engineMessage, advice }) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

EZDatabaseError::EZDatabaseError(const QString &context, const QString &engineMessage, const QString &advice)
    : std::runtime_error(join(context, engineMessage, advice).toStdString())
    , m_context(context)
    , m_engineMessage(engineMessage)
    , m_advice(advice)
{
}

QString EZDatabaseError::message() const
{
    return join(m_context, m_engineMessage, m_advice);
}
