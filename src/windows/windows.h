#pragma once

#include <QStringList>

class StoreError;
class QWidget;

// Opening the program's windows from the launcher and from each other.
namespace Windows {
void openEntry();
void openBrowse();
void openPasswordSettings();
void launchReport(QWidget *parent);
// The program's windows that hold the diary open, by their captions in 「」.
QStringList holdingDiary();
// Puts the backup in place of the diary, with the user's leave; the diary as
// it was stays beside it.
void restoreFromBackup(QWidget *parent);
// Tells the user that a window cannot open the diary, and why.
void cannotOpenDiary(const StoreError &error);
} // namespace Windows
