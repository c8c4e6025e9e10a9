#pragma once
#include <QString>
#include <functional>

class QWidget;

// The program's open windows by name. Opening a window creates it once; an
// open window is only restored and raised.
namespace WindowRegistry {
QWidget *find(const QString &name);
QWidget *open(const QString &name, const std::function<QWidget *()> &create);
void close(const QString &name); // does nothing when the window is not open
} // namespace WindowRegistry
