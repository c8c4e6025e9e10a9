#pragma once

class QString;
class StoreError;
class QWidget;

// Opening the program's windows from the launcher and from each other.
namespace Windows {
void openEntry();
void openBrowse();
void openPasswordSettings();
void launchReport(QWidget *parent);
// Tells the user that a window cannot open the diary, and why.
void cannotOpenDiary(const StoreError &error);
} // namespace Windows
