#pragma once
#include <QString>

// The start-up sequence: locate the files, back up the diary, find out whether
// it needs a password, wait for it, show the launcher.
namespace Startup {
enum class Result { LauncherShown, Cancelled, Failed };
Result run(const QString &executablePath);
// Waits until the start-up's backup copy is on the disk and in place (it is
// flushed while the user works) and says so if it could not be.
void finish();

// When the desktop session ends, the entry being written is saved as on
// closing; when the program is told to stop (SIGTERM, SIGHUP), its windows
// close as the user closes them, saving, and it ends.
void saveWorkWhenEnding();
// Saves the entry being written, as on closing; with programEnds, the entry
// window asks nothing from then on.
void saveUnsavedWork(bool programEnds = false);

// The application-wide set-up a process of the program needs before any window.
void prepareApplication();
} // namespace Startup
