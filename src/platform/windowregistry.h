#pragma once
#include <QString>
#include <QWidget>
#include <functional>

// The program's open windows by name. Opening a window creates it once; an
// open window is only restored and raised.
namespace WindowRegistry {
QWidget *find(const QString &name);
QWidget *open(const QString &name, const std::function<QWidget *()> &create);
void close(const QString &name); // does nothing when the window is not open

// A window's name is its class's.
template <typename Window>
QString nameOf()
{
    return QString::fromLatin1(Window::staticMetaObject.className());
}

// open() for a window class: `create` makes it when it is not open (null when
// it cannot be), by default a new one.
template <typename Window>
Window *open(const std::function<Window *()> &create = [] { return new Window; })
{
    return static_cast<Window *>(open(nameOf<Window>(), [&]() -> QWidget * { return create(); }));
}

// The open window of a class, or null.
template <typename Window>
Window *find()
{
    return qobject_cast<Window *>(find(nameOf<Window>()));
}

// Closes the open windows of these classes.
template <typename... Windows>
void close()
{
    (close(nameOf<Windows>()), ...);
}
} // namespace WindowRegistry
