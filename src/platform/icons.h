#pragma once
#include <QIcon>
#include <QString>

// The program's icons from its resources, each read once: reading an SVG
// costs more than a window's other controls.
namespace Icons {
QIcon named(const QString &name); // ":/icons/NAME.svg"
QIcon program();
} // namespace Icons
