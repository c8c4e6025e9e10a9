#include "windows.h"

#include "entry/D_WRITE.h"
#include "main/launchreport.h"

namespace Windows {
void openEntry()
{
    D_WRITE::open();
}

void openBrowse() {}
void openPasswordSettings() {}

void launchReport(QWidget *parent)
{
    LaunchReport(parent);
}
} // namespace Windows
