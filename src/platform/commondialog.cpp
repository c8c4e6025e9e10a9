#include "commondialog.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

namespace CommonDialog {
namespace {
std::function<std::optional<QColor>(const QColor &)> &colorHandler()
{
    static std::function<std::optional<QColor>(const QColor &)> handler;
    return handler;
}

std::function<std::optional<QFont>(const QFont &)> &fontHandler()
{
    static std::function<std::optional<QFont>(const QFont &)> handler;
    return handler;
}
// The machine's font that shows for the given one, in the nearest style the
// family has (a family without italics keeps at least the weight). The font
// dialog offers whole points only: a half point shows as the nearest whole.
QFont shownInPlaceOf(const QFont &font)
{
    QFont shown = font;
    shown.setFamilies({});
    shown.setFamily(QFontInfo(font).family());
    const QString family = shown.family();
    const QStringList styles = QFontDatabase::styles(family);
    for (bool matchItalic : {true, false}) {
        for (const QString &style : styles) {
            if (QFontDatabase::bold(family, style) == font.bold()
                && (!matchItalic || QFontDatabase::italic(family, style) == font.italic())) {
                shown.setStyleName(style);
                return shown;
            }
        }
    }
    return shown;
}
} // namespace

std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial)
{
    if (colorHandler())
        return colorHandler()(initial);
    const QColor chosen = QColorDialog::getColor(initial, parent);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial)
{
    if (fontHandler())
        return fontHandler()(initial);
    // The dialog lists the fonts the machine has: it starts on the one that
    // shows in place of the initial font, in its size and style.
    QFontDialog dialog(shownInPlaceOf(initial), parent);
    const QFont startedOn = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    return chosen == startedOn ? initial : chosen;
}

void setColorHandler(std::function<std::optional<QColor>(const QColor &)> handler)
{
    colorHandler() = std::move(handler);
}

void setFontHandler(std::function<std::optional<QFont>(const QFont &)> handler)
{
    fontHandler() = std::move(handler);
}
} // namespace CommonDialog
