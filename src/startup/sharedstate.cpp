/*
 * Holds one process-wide SharedState, made on the first call to shared(); setProgramDir derives
 * each file path from one folder.
 */
#include "sharedstate.h"

void SharedState::setProgramDir(const QString &dir)
{
    ProgramDir = dir;
    BackupDir = dir + QStringLiteral("/Back Up");
    HelpFilePath = dir + QStringLiteral("/SO_NI.HLP");
    DatabasePath = dir + QStringLiteral("/SODATA.mdb");
    SettingsFilePath = dir + QStringLiteral("/KAKUDAI.DAT");
}

SharedState &shared()
{
    static SharedState state;
    return state;
}
