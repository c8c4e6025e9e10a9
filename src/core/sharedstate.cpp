/*
 * Derives each SharedState file path from the program and diary folders, and hands out the one
 * process-wide instance, built on first call.
 */
#include "sharedstate.h"

void SharedState::setDirs(const QString &programDir, const QString &diaryDir)
{
    ProgramDir = programDir;
    HelpFilePath = programDir + QStringLiteral("/SO_NI.HLP");
    DiaryDir = diaryDir;
    BackupDir = diaryDir + QStringLiteral("/Back Up");
    DatabasePath = diaryDir + QStringLiteral("/SODATA.mdb");
    SettingsFilePath = diaryDir + QStringLiteral("/KAKUDAI.DAT");
}

SharedState &shared()
{
    static SharedState state;
    return state;
}
