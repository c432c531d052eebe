#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// The one place where errors that escape an event handler end up. Qt must never see an
// exception unwind through its own frames, so every handler the program binds to a signal or
// an event is run through guarded(), which hands anything it throws to the installed handler
// and lets the event loop go on.
namespace apperror {

using Handler = std::function<void(std::exception_ptr)>;

// Thrown when the user stops a long operation: it ends the handler like any error, but there is
// nothing to tell the user.
class Cancelled : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "cancelled"; }
};

// Installs the application-wide handler and returns the previous one.
Handler setHandler(Handler handler);

// Passes the exception currently being handled (or the given one) to the installed handler.
void handle(std::exception_ptr error);

// The user-facing text of an exception: its message for the program's own errors, a sentence of
// its own for running out of memory, what() otherwise.
QString messageOf(std::exception_ptr error);

template<typename F, typename... Args>
void run(F &&f, Args &&...args) noexcept
{
    try {
        std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
    } catch (...) {
        handle(std::current_exception());
    }
}

// Wraps a callable so that whatever it throws goes to the application-wide handler.
template<typename F>
auto guarded(F f)
{
    // The trailing return type keeps the wrapper callable only with the arguments f accepts, so
    // Qt's connect() can drop signal arguments that the handler does not take.
    return [f = std::move(f)](auto &&...args) -> decltype(std::invoke(f, std::forward<decltype(args)>(args)...),
                                                          void()) { run(f, std::forward<decltype(args)>(args)...); };
}

// Same for a member function of an object.
template<typename Object, typename Method>
auto guarded(Object *object, Method method)
{
    return [object,
            method](auto &&...args) -> decltype(std::invoke(method, object, std::forward<decltype(args)>(args)...),
                                                void()) { run(method, object, std::forward<decltype(args)>(args)...); };
}

} // namespace apperror
