#pragma once
#include <QString>

#include "password.h"

// The values every window of the program shares, filled in at start-up.
struct SharedState {
    enum Outcome { NoOutcome = 0, Cancelled = 13, Accepted = 55, Damaged = 77 };

    QString ProgramDir;
    QString DiaryDir; // the diary, its backups and the display settings
    QString DatabasePath;
    QString BackupDir;
    QString SettingsFilePath;
    QString HelpFilePath;
    Password CurrentPassword;
    int PromptOutcome = NoOutcome;
    qint64 RecordToEdit = 0;

    // Points a record view at the diary, with the password in use whenever
    // it opens: this is the one place the password is kept.
    template <typename View>
    void configure(View *view) const
    {
        view->setPasswordSource([this] { return CurrentPassword; });
        view->setDatabasePath(DatabasePath);
    }
    // Clears the password from memory (the program ends).
    void forgetPassword() { CurrentPassword.clear(); }

    // Derives every file path from the program directory, which then also
    // holds the diary.
    void setProgramDir(const QString &dir) { setDirs(dir, dir); }
    // The help file lies beside the program; the diary, its backups and the
    // display settings in the diary's folder.
    void setDirs(const QString &programDir, const QString &diaryDir);
};

SharedState &shared();
