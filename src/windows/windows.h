#pragma once

class QWidget;

// Opening the program's windows from the launcher and from each other.
namespace Windows {
void openEntry();
void openBrowse();
void openPasswordSettings();
void launchReport(QWidget *parent);
} // namespace Windows
