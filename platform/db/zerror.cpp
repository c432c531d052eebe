#include "db/zerror.h"

namespace {

QString join(const QString &context, const QString &engineMessage)
{
    if (engineMessage.isEmpty())
        return context;
    if (context.isEmpty())
        return engineMessage;
    return context + QLatin1Char('\n') + engineMessage;
}

} // namespace

EZDatabaseError::EZDatabaseError(const QString &context, const QString &engineMessage)
    : std::runtime_error(join(context, engineMessage).toStdString())
    , m_context(context)
    , m_engineMessage(engineMessage)
{
}

QString EZDatabaseError::message() const
{
    return join(m_context, m_engineMessage);
}
