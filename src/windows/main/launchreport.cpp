/*
 * Starts the report program found in the program directory and hands it the current password
 * through a pipe on its standard input. A missing program, or one that cannot be started, is
 * reported to the user. A replaceable starter lets tests skip the real process.
 */
#include "launchreport.h"

#include "platform/messagebox.h"
#include "core/sharedstate.h"

#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <unistd.h>

namespace {
ProcessStarter &starter()
{
    static ProcessStarter s;
    return s;
}

// Starts the program on its own, `input` waiting in a pipe on its standard input.
bool startDetached(const QString &program, const QByteArray &input)
{
    // An installed test starter takes over completely, and no pipe is created.
    if (starter())
        return starter()(program, input);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    // A password is far smaller than the pipe's buffer: the write never waits.
    const bool written = ::write(pipe[1], input.constData(), size_t(input.size())) == input.size();
    ::close(pipe[1]);
    QProcess process;
    process.setProgram(program);
    // The child's input is opened through the read end's path under /proc, so this relies on
    // procfs.
    process.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(pipe[0]));
    // A short write skips the start entirely.
    const bool started = written && process.startDetached();
    ::close(pipe[0]);
    return started;
}
} // namespace

QString reportProgramPath(const QString &programDir)
{
#ifdef Q_OS_WIN
    return programDir + QStringLiteral("/VUVOVODE.exe");
#else
    return programDir + QStringLiteral("/VUVOVODE");
#endif
}

void setProcessStarter(ProcessStarter s)
{
    starter() = std::move(s);
}

void LaunchReport(QWidget *parent)
{
    const SharedState &state = shared();
    const QString program = reportProgramPath(state.ProgramDir);
    const QFileInfo info(program);
    if (!info.isFile()) {
        MessageBox::inform(parent,
                           QStringLiteral("そらみデータベースレポートが\r\n『") + state.ProgramDir
                               + QStringLiteral("』\r\nディレクトリにインストールされていません。\r\n詳しくは、ヘルプを参照して下さい。"),
                           QStringLiteral("エラー"), MessageBox::Icon::Warning);
        return;
    }
    QByteArray password = state.CurrentPassword.utf8();
    const bool started = startDetached(program, password);
    // The password copy is overwritten whether or not the start succeeded.
    password.fill('\0');
    if (!started) {
        MessageBox::inform(parent,
                           QStringLiteral("そらみデータベースレポートを起動できませんでした。\r\n『") + program
                               + QStringLiteral("』\r\nを実行できるか確認して下さい。"),
                           QStringLiteral("エラー"), MessageBox::Icon::Warning);
    }
}
