/*
 * Routes exceptions that escape guarded handlers: handle() drops user cancellations silently and
 * gives the rest to the handler stored by setHandler(), falling back to a warning built by
 * messageOf() when none is installed or the handler itself throws.
 */
#include "core/apperror.h"

#include <QDebug>

#include <new>

namespace apperror {
namespace {

Handler &installed()
{
    static Handler handler;
    return handler;
}

} // namespace

Handler setHandler(Handler handler)
{
    // std::exchange stores the new handler and returns the old one, so a caller can put it back
    // later.
    return std::exchange(installed(), std::move(handler));
}

void handle(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        // Rethrowing is the only way to learn the type held by an exception_ptr.
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        return;
    } catch (...) {
    }
    if (const Handler &handler = installed()) {
        try {
            handler(error);
            return;
        } catch (...) {
            // A failing handler must not take the event loop down with it.
        }
    }
    qWarning().noquote() << messageOf(error);
}

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Не хватает памяти для этой операции. Закройте другие программы и повторите её.");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace apperror
