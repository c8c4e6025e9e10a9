#pragma once
#include <QString>
#include <functional>

class QWidget;
class StoreError;

// Every handler of a window runs through here: a failure of the store never
// leaves a handler. The user is told what happened, and the window stays as
// it was and usable.
namespace Handlers {
// Runs the handler; false when the store failed (the user has been told).
bool run(QWidget *window, const std::function<void()> &handler);
// What the user reads for a failure, in the program's words; the engine's
// own (error.message()) go to the message's details.
QString failureText(const StoreError &error);
// A failure a window may pass over quietly: nothing to move to, a value that
// does not convert. A busy, damaged or unwritable diary is never one.
bool isQuiet(const StoreError &error);

// A slot for connect(): the window's member function, run through run().
template <typename Window, typename... Args>
auto guarded(Window *window, void (Window::*handler)(Args...))
{
    return [window, handler](Args... args) { run(window, [&] { (window->*handler)(args...); }); };
}

// A slot for connect(): a function of no arguments, run through run().
template <typename Function>
auto guarded(QWidget *window, Function function)
{
    return [window, function] { run(window, function); };
}
} // namespace Handlers
