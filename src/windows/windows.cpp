#include "windows.h"

#include "main/launchreport.h"

namespace Windows {
void openEntry() {}
void openBrowse() {}
void openPasswordSettings() {}

void launchReport(QWidget *parent)
{
    LaunchReport(parent);
}
} // namespace Windows
