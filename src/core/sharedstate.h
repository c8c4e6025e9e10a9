#pragma once
#include <QString>

// The values every window of the program shares, filled in at start-up.
struct SharedState {
    enum Outcome { NoOutcome = 0, Cancelled = 13, Accepted = 55, Damaged = 77 };

    QString ProgramDir;
    QString DiaryDir; // the diary, its backups and the display settings
    QString DatabasePath;
    QString BackupDir;
    QString SettingsFilePath;
    QString HelpFilePath;
    QString CurrentPassword;
    int PromptOutcome = NoOutcome;
    qint64 RecordToEdit = 0;

    // A connect text that carries the password, wiped when it goes (at the
    // end of the statement that asked for it).
    struct ConnectText {
        QString text;
        ~ConnectText() { text.fill(QChar(0)); }
        operator const QString &() const { return text; }
    };
    ConnectText directConnect() const { return {QStringLiteral(";pwd=") + CurrentPassword}; }
    ConnectText viewConnect() const { return {QStringLiteral(";PWD=") + CurrentPassword}; }

    // Points a record view at the diary, with the password in use whenever
    // it opens: this is the one place the password is kept.
    template <typename View>
    void configure(View *view) const
    {
        view->setConnectSource([this] { return QString(viewConnect().text); });
        view->setDatabasePath(DatabasePath);
    }
    // Clears the password from memory (the program ends).
    void forgetPassword() { CurrentPassword.fill(QChar(0)); CurrentPassword.clear(); }

    // Derives every file path from the program directory, which then also
    // holds the diary.
    void setProgramDir(const QString &dir) { setDirs(dir, dir); }
    // The help file lies beside the program; the diary, its backups and the
    // display settings in the diary's folder.
    void setDirs(const QString &programDir, const QString &diaryDir);
};

SharedState &shared();
