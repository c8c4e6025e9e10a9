/*
 * Starts the program: core dumps are forbidden first, then start-up runs; the event loop runs only
 * once the launcher shows.
 */
#include "startup.h"

#include "core/process.h"
#include "store/diaryfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Process::forbidCoreDumps();
    QApplication app(argc, argv);
    Startup::prepareApplication();
    Startup::saveWorkWhenEnding();
    const QString executable = DiaryFolder::programFolder() + QStringLiteral("/sonikki");
    const bool shown = Startup::run(executable) == Startup::Result::LauncherShown;
    // Cancelled and failed start-ups alike end with code 0.
    const int code = shown ? QApplication::exec() : 0;
    Startup::finish();
    return code;
}
