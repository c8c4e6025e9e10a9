#pragma once
#include <QFont>

// The program names the classic Japanese Windows fonts; here each maps to an
// installed Japanese font of the same role (明朝 -> serif, ゴシック -> sans).
namespace Fonts {
void installSubstitutes();
QFont named(const QString &family, qreal pointSize);
} // namespace Fonts
