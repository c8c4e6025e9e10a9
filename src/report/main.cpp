// The report program: opens the diary (beside itself, or in the user's folder) with the password given as
// its only argument and shows the diary as a printable report.
#include "reportwindow.h"

#include "platform/fonts.h"
#include "platform/icons.h"
#include "platform/messagebox.h"
#include "store/connection.h"
#include "store/diaryfolder.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    QApplication app(argc, argv);
    QApplication::setApplicationName(Report::title());
    QApplication::setWindowIcon(Icons::program());
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    Fonts::installSubstitutes();

    // The one argument is the password, whatever it looks like.
    const QString password = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString problem;
    std::unique_ptr<Connection> connection = ReportWindow::openDiary(DiaryFolder::locate(DiaryFolder::programFolder()), password, &problem);
    if (!connection) {
        MessageBox::inform(nullptr, problem, Report::title(), MessageBox::Icon::Warning);
        return 1;
    }
    auto *window = new ReportWindow(std::move(connection));
    window->show();
    return QApplication::exec();
}
