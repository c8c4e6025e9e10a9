// The report program: opens the diary beside itself with the password given as
// its only argument and shows the diary as a printable report.
#include "reportwindow.h"

#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "store/connection.h"
#include "store/storeerror.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {
QString reasonFor(const StoreError &error, const QString &path)
{
    switch (error.kind()) {
    case StoreError::Kind::Missing: return QStringLiteral("日記帳『%1』が見つかりません。").arg(path);
    case StoreError::Kind::WrongPassword: return QStringLiteral("パスワードが違います。");
    case StoreError::Kind::Locked:
        return QStringLiteral("日記帳は「パスワード設定」で使用中です。\r\n閉じてから、もう一度印刷して下さい。");
    case StoreError::Kind::Damaged: return QStringLiteral("日記帳『%1』が壊れているため開けません。").arg(path);
    default: return QStringLiteral("日記帳『%1』を開けません。\r\n%2").arg(path, error.message());
    }
}
} // namespace

int main(int argc, char *argv[])
{
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    QApplication app(argc, argv);
    QApplication::setApplicationName(Report::title());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sonikki.svg")));
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    Fonts::installSubstitutes();

    // The one argument is the password, whatever it looks like.
    const QString password = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/SODATA.mdb");
    std::unique_ptr<Connection> connection;
    try {
        // Read-write, though nothing is written: it lets the engine roll back
        // what a crash of the diary left half done before reading.
        connection = Connection::open(path, QStringLiteral(";pwd=") + password, {false, false});
    } catch (const StoreError &error) {
        MessageBox::inform(nullptr, reasonFor(error, path), Report::title(), MessageBox::Icon::Warning);
        return 1;
    }
    auto *window = new ReportWindow(std::move(connection));
    window->show();
    return QApplication::exec();
}
