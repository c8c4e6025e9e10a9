// The report program: opens the diary (beside itself, or in the user's folder) with the password given as
// its only argument, or by the launcher on its standard input, and shows the diary as a printable report.
#include "reportwindow.h"

#include "core/process.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "store/connection.h"
#include "store/diaryfolder.h"

#include <QApplication>
#include <QFile>
#include <cstring>
#include <unistd.h>

namespace {
// The one argument, when there is one, is the password, whatever it looks like;
// it is wiped from the command line, which other users can read, at once.
// Without one, the launcher's password waits on the standard input.
Password takePassword(int argc, char *argv[])
{
    if (argc > 1) {
        Password password = Password::taking(QString::fromLocal8Bit(argv[1]));
        std::memset(argv[1], 0, std::strlen(argv[1]));
        return password;
    }
    if (::isatty(STDIN_FILENO))
        return {};
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray bytes = input.readAll();
    Password password = Password::taking(QString::fromUtf8(bytes));
    bytes.fill('\0');
    return password;
}
} // namespace

int main(int argc, char *argv[])
{
    Process::forbidCoreDumps();

    Password password = takePassword(argc, argv);
    int qtArgc = 1; // the password is no option of the toolkit's
    QApplication app(qtArgc, argv);
    Application::prepare(Report::title());

    QString problem, detail;
    std::unique_ptr<Connection> connection
        = ReportWindow::openDiary(DiaryFolder::locate(DiaryFolder::programFolder()), password, &problem, &detail);
    password.clear();
    if (!connection) {
        MessageBox::inform(nullptr, problem, Report::title(), MessageBox::Icon::Warning, detail);
        return 1;
    }
    auto *window = new ReportWindow(std::move(connection));
    window->show();
    const int code = QApplication::exec();
    // The closed window lets go of the diary, and with it the key.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KeyCache::clear();
    return code;
}
