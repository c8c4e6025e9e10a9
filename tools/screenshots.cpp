// Opens every window of the program on a small sample diary and saves a
// picture of each: screenshots OUTPUT_FOLDER
#include "core/clock.h"
#include "platform/formwindow.h"
#include "platform/messagebox.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "platform/windowregistry.h"
#include "store/connection.h"
#include "store/schema.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/SO_VER.h"
#include "windows/main/help.h"
#include "windows/password/DB_PASWARD.h"
#include "windows/password/DB_PASWARD_SET.h"
#include "windows/browse/D_PRN.h"
#include "windows/enlarged/KAKU_GREP.h"
#include "windows/enlarged/KAKUDAI_SET.h"
#include "windows/windows.h"
#include "report/reportwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QPushButton>
#include <cstdio>

namespace {
// Inserts three fixed rows into 日記帳. The five placeholders are bound in column order: date, title,
// first key, second key, text.
void addSampleEntries(const QString &path)
{
    auto connection = Connection::open(path, {}, {});
    const QStringList rows[] = {
        {"2026-12-11", "冬の始まり", "天気", "散歩", "朝から冷たい雨。\n駅前の銀杏がすっかり散っていた。"},
        {"2026-12-12", "読書", "本", "休日", "図書館で借りた本を一気に読んだ。\n夜は鍋にした。"},
        {"2026-12-13", "日記を始める", "記念", "家族", "今日から日記を付けることにした。\n続けられるといいな。"},
    };
    for (const QStringList &row : rows) {
        Query(*connection, "INSERT INTO 日記帳 (日付, タイトル, 検索キー１, 検索キー２, 日記) VALUES (?, ?, ?, ?, ?)")
            .bind(1, row[0]).bind(2, row[1]).bind(3, row[2]).bind(4, row[3]).bind(5, row[4]).run();
    }
}

// The window is shown and pending events are processed so that its layout and painting are done
// before grab(). A failed save is only reported, so the remaining pictures are still taken.
void save(QWidget *window, const QString &folder, const QString &name)
{
    window->show();
    QCoreApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // mkpath's result is ignored. A folder that cannot be made shows up later as failed saves.
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(output);
    // Both temporary folders and everything written into them are removed when main returns.
    QTemporaryDir program;
    QTemporaryDir settings;
    // File-based user settings are pointed at an empty temporary folder, so the user's own
    // settings are neither read nor changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Fixing today to the last sample date keeps every date shown the same on each run.
    Clock::setFixedToday(QDate(2026, 12, 13));
    // Every message box is answered Ok without being shown, so the run needs no one at the
    // keyboard.
    MessageBox::setHandler([](const MessageBox::Request &) { return MessageBox::Answer::Ok; });
    // The schema must exist before the sample rows are inserted into the same file.
    Schema::createDiary(program.path() + QStringLiteral("/SODATA.mdb"));
    addSampleEntries(program.path() + QStringLiteral("/SODATA.mdb"));
    QFile::copy(QStringLiteral(SONIKKI_SOURCE_DIR "/resources/SO_NI.HLP"), program.path() + QStringLiteral("/SO_NI.HLP"));

    // A look of the user's own for the enlarged view: paper and ink, Mincho 16 pt.
    QFile look(program.path() + QStringLiteral("/KAKUDAI.DAT"));
    if (look.open(QIODevice::WriteOnly))
        look.write(" 14545663 \r\n 3355443 \r\n\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9\r\n 16 \r\nFalse\r\nFalse\r\n");
    look.close();
    Startup::prepareApplication();
    // Any result other than LauncherShown ends the run with exit code 1.
    if (Startup::run(program.path() + QStringLiteral("/sonikki")) != Startup::Result::LauncherShown)
        return 1;
    save(D_MAIN::open(), output, QStringLiteral("D_MAIN"));
    save(SO_VER::open(), output, QStringLiteral("SO_VER"));
    auto *prompt = new DB_PASWARD;
    save(prompt, output, QStringLiteral("DB_PASWARD"));
    prompt->close();
    D_WRITE *entry = D_WRITE::open();
    // The button is clicked before the picture, so the window is captured in the state that click
    // leaves it in.
    entry->Command6->click();
    save(entry, output, QStringLiteral("D_WRITE"));
    entry->close();
    D_PRN *browse = D_PRN::open();
    save(browse, output, QStringLiteral("D_PRN"));
    browse->Command9->click();
    // The enlarged view is looked up by name after the click. If it is not registered, its picture
    // is skipped. It is given a fixed size and made active before capture.
    if (QWidget *view = WindowRegistry::find(QStringLiteral("KAKU_GREP"))) {
        view->resize(640, 360);
        QApplication::setActiveWindow(view);
        save(view, output, QStringLiteral("KAKU_GREP"));
    }
    save(KAKUDAI_SET::open(), output, QStringLiteral("KAKUDAI_SET"));
    browse->close();
    save(DB_PASWARD_SET::open(), output, QStringLiteral("DB_PASWARD_SET"));
    // The window is closed by its registry name because the pointer from open() is not kept.
    WindowRegistry::close(QStringLiteral("DB_PASWARD_SET"));
    // The report gets its own connection built from the path and password that startup left in
    // shared state.
    auto *report = new ReportWindow(Connection::open(shared().DatabasePath, shared().CurrentPassword, {false, true}));
    save(report, output, QStringLiteral("VUVOVODE"));
    Help::open(19);
    save(Help::window(), output, QStringLiteral("HELP"));

    // The entry window on a dark desktop theme.
    Help::quit();
    // This constructor derives the other roles from the button and window colours. The loop then
    // sets ten roles explicitly.
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53)); // buttons and windows, with their shades
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)}, {QPalette::WindowText, QColor(Qt::white)},
                                {QPalette::Base, QColor(35, 35, 35)}, {QPalette::Text, QColor(Qt::white)},
                                {QPalette::AlternateBase, QColor(66, 66, 66)}, {QPalette::PlaceholderText, QColor(150, 150, 150)},
                                {QPalette::Button, QColor(53, 53, 53)}, {QPalette::ButtonText, QColor(Qt::white)},
                                {QPalette::Highlight, QColor(42, 130, 218)}, {QPalette::HighlightedText, QColor(Qt::white)}})
        dark.setColor(role, colour);
    QApplication::setPalette(dark);
    // Closed windows are discarded before the entry window is opened again under the dark palette.
    FormWindow::discardClosedWindows();
    entry = D_WRITE::open();
    entry->Command6->click();
    save(entry, output, QStringLiteral("D_WRITE-dark"));
    // main returns without entering the event loop. Windows only ever ran through processEvents
    // inside save.
    return 0;
}
