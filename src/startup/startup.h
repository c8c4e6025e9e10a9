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

// The application-wide set-up a process of the program needs before any window.
void prepareApplication();
} // namespace Startup
