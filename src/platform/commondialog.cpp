#include "commondialog.h"

#include <QColorDialog>
#include <QFontDialog>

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
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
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
