#include "startup.h"

#include "store/diaryfolder.h"

#include <QApplication>
#include <sys/prctl.h>
#include <sys/resource.h>

// The diary's password lives in this process's memory: never let it reach a core dump.
static void forbidCoreDumps()
{
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

int main(int argc, char *argv[])
{
    forbidCoreDumps();
    QApplication app(argc, argv);
    Startup::prepareApplication();
    Startup::saveWorkWhenEnding();
    const QString executable = DiaryFolder::programFolder() + QStringLiteral("/sonikki");
    const bool shown = Startup::run(executable) == Startup::Result::LauncherShown;
    const int code = shown ? QApplication::exec() : 0;
    Startup::finish();
    return code;
}
