#pragma once
#include <QString>

namespace Application {
// What both window programs set up first: their name and icon, the toolkit's
// own texts in Japanese, and fonts for the Japanese font names the diary uses.
void prepare(const QString &name);
} // namespace Application
