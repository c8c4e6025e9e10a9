/*
 * Maps the classic Japanese Windows font names to installed families tried in order, and builds a
 * font from a family and a fractional point size.
 */
#include "fonts.h"

#include <QStringList>

namespace Fonts {

void installSubstitutes()
{
    const QStringList serif = {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho"), QStringLiteral("serif")};
    const QStringList sans = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"), QStringLiteral("sans-serif")};
    const QStringList mono = {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"), QStringLiteral("monospace")};
    // Both 明朝 names, proportional and fixed-width, map to the serif list; only the fixed-width
    // ゴシック goes to the monospace one.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"), serif);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"), serif);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), sans);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), mono);
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), sans);
}

QFont named(const QString &family, qreal pointSize)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace Fonts
