/*
 * Turns twips into pixels at the screen's logical dpi, or at a dpi that tests set, and uses them
 * to size and place widgets. Each value is converted and rounded on its own.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Twips {

namespace {
qreal &dpiOverride()
{
    // 0 means no override; any value that is not above 0 is ignored by dpi().
    static qreal value = 0;
    return value;
}
} // namespace

qreal dpi()
{
    if (dpiOverride() > 0)
        return dpiOverride();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dpi is used, so 15 twips are one pixel.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

void setDpiOverride(qreal value)
{
    dpiOverride() = value;
}

int toPixels(int twips)
{
    // Example: 1440 twips at 96 dpi give 96 pixels; 100 twips give 6.67, rounded to 7.
    return int(std::lround(twips * dpi() / 1440.0));
}

QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

void place(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(rect(left, top, width, height));
}

} // namespace Twips
