#include "launchreport.h"

#include "platform/messagebox.h"
#include "startup/sharedstate.h"

#include <QFileInfo>
#include <QProcess>

namespace {
ProcessStarter &starter()
{
    static ProcessStarter s;
    return s;
}

bool startDetached(const QString &program, const QStringList &arguments)
{
    if (starter())
        return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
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
    // The password is one argument whatever it holds; it is never split at blanks.
    if (!startDetached(program, {state.CurrentPassword})) {
        MessageBox::inform(parent,
                           QStringLiteral("そらみデータベースレポートを起動できませんでした。\r\n『") + program
                               + QStringLiteral("』\r\nを実行できるか確認して下さい。"),
                           QStringLiteral("エラー"), MessageBox::Icon::Warning);
    }
}
