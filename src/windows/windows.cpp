#include "windows.h"

#include "browse/D_PRN.h"
#include "entry/D_WRITE.h"
#include "main/launchreport.h"

namespace Windows {
void openEntry()
{
    D_WRITE::open();
}

void openBrowse()
{
    D_PRN::open();
}

void openPasswordSettings() {}

void launchReport(QWidget *parent)
{
    LaunchReport(parent);
}
void openEnlarged(const QString &, const QString &) {}
} // namespace Windows
