#pragma once
#include <QIcon>
#include <QString>

// The program's icons from its resources, each read once: reading an SVG
// costs more than a window's other controls.
namespace Icons {
// ":/icons/NAME.svg"; on a dark desktop ":/icons/dark/NAME.svg" where there is one.
QIcon named(const QString &name);
QIcon program();
// Whether the desktop's windows are dark (a dark theme): colours fixed for
// light windows then need a ground of their own.
bool darkDesktop();
} // namespace Icons
