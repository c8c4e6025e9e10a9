/*
 * Finds top-level windows by object name and opens, raises or closes them. A window that exists
 * but is hidden is not found, so open() makes a new one through `create`.
 */
#include "windowregistry.h"

#include <QApplication>
#include <QWidget>

namespace WindowRegistry {

QWidget *find(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The Qt hidden-state attribute is tested, so a window that is hidden but not yet deleted
        // is skipped.
        if (window->objectName() == name && !window->testAttribute(Qt::WA_WState_Hidden))
            return window;
    }
    return nullptr;
}

QWidget *open(const QString &name, const std::function<QWidget *()> &create)
{
    QWidget *window = find(name);
    if (!window)
        window = create();
    // `create` may give null; then nothing is shown.
    if (!window)
        return nullptr;
    // showNormal() also brings back a minimized or maximized window at its normal size.
    window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

void close(const QString &name)
{
    if (QWidget *window = find(name))
        window->close();
}

} // namespace WindowRegistry
