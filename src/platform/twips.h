#pragma once
#include <QRect>

class QWidget;

// Sizes and places of windows and controls are given in twips (1/1440 inch):
// 15 twips are one pixel at 96 dpi, scaled with the screen's logical dpi.
namespace Twips {
int toPixels(int twips);
// The screen's logical dpi, or the one tests set (0 returns to the screen's).
qreal dpi();
void setDpiOverride(qreal dpi);
QRect rect(int left, int top, int width, int height);
void place(QWidget *control, int left, int top, int width, int height);
} // namespace Twips
