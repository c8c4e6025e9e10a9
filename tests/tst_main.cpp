/*
 * Checks the launcher window and what it reaches: its layout and tab order, the version window,
 * menu mnemonics, help topics, key handling, closing, starting the report program, and restoring
 * the diary from its backup. Each test builds a TestProgram, opens D_MAIN, and finds the windows
 * it opens by name through WindowRegistry, where null means closed. Message boxes are not shown:
 * the test program records them in program.messages and answers them from program.answers.
 * Starting the report program goes through a replaceable ProcessStarter that ScopedStarter
 * installs and removes, and the password it receives comes from shared().CurrentPassword.
 */
#include "testsupport.h"

#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/connection.h"
#include "store/storeerror.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/SO_VER.h"
#include "windows/main/help.h"
#include "windows/main/launchreport.h"
#include "windows/entry/D_WRITE.h"
#include "store/recordview.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <QTextBrowser>
#include <QtTest>
#include <csignal>

namespace {
// How the report program is started, for one test: taken away when the test
// ends, a failed check included.
struct ScopedStarter {
    explicit ScopedStarter(ProcessStarter starter) { setProcessStarter(std::move(starter)); }
    // QtTest leaves a test function by returning when a check fails, so this destructor still runs
    // and the next test never sees this test's starter.
    ~ScopedStarter() { setProcessStarter({}); }
    // Lets a test swap in a different starter partway through, as the pipe test does to make the
    // start fail.
    void operator=(ProcessStarter starter) { setProcessStarter(std::move(starter)); }
};

QWidget *openWindow(const QString &name)
{
    // Returns null when no window of that name is registered, which the tests use to see that a
    // window has closed.
    return WindowRegistry::find(name);
}

QString accessibleName(QObject *object)
{
    // Gives an empty string when the object has no accessibility interface, so the comparison
    // fails instead of crashing.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void installHelpFile(const TestProgram &program)
{
    // The help file is copied from the source tree into the program's directory, where the help
    // window expects to find it.
    QFile::copy(QStringLiteral(SONIKKI_SOURCE_DIR "/resources/SO_NI.HLP"), program.dir() + "/SO_NI.HLP");
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void launcherLayout();
    void versionWindowOpensOnceAboveLauncher();
    void menuMnemonics();
    void enterPressesEscCloses();
    void helpOpensTheActiveWindowsTopic();
    void helpFileHasEveryTopic();
    void closingLauncherClosesEverything();
    void reportProgramMissing();
    void reportProgramGetsThePasswordThroughAPipe();
    void reportProgramOpensWithThePasswordUnseen();
    void restoreFromTheBackup();
};

void MainWindowTest::launcherLayout()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    QCOMPARE(main->windowTitle(), QString("そ：日記帳"));
    // The position is given in twips, 1440 to the inch: at 96 dpi 1980 twips is 132 pixels and
    // 3168 twips is about 211.
    QCOMPARE(main->pos(), QPoint(Twips::toPixels(1980), Twips::toPixels(3168)));
    const QList<QPair<QPushButton *, QString>> buttons = {
        {main->Command1, "日記を付ける"}, {main->Command2, "日記表示／修正"}, {main->Command4, "印刷"},
        {main->Command5, "セキュリティ"}, {main->Command3, "終了"}};
    // One column, top to bottom in this order, apart, all inside the window,
    // each wide enough for its caption.
    const QRect inside = main->Command1->parentWidget()->rect();
    QPushButton *above = nullptr;
    for (const auto &[button, caption] : buttons) {
        QCOMPARE(button->text(), caption);
        QCOMPARE(accessibleName(button), caption);
        QVERIFY2(inside.contains(button->geometry()), qPrintable(caption));
        // Checks that each caption fits, then that every button after the first shares the left
        // edge and width of the one above and starts below its bottom edge.
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(caption));
        if (above) {
            QCOMPARE(button->x(), above->x());
            QCOMPARE(button->width(), above->width());
            QVERIFY2(button->y() > above->geometry().bottom(), qPrintable(caption));
        }
        above = button;
    }
    QCOMPARE(main->HELP_PRN->text(), QString("ヘルプ（&H）"));
    QCOMPARE(main->DYA_VER->text(), QString("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    // Both menu items show on the bar, none behind its "»".
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    for (QAction *item : {main->HELP_PRN, main->DYA_VER}) {
        const QRect shown = main->menuBar()->actionGeometry(item);
        QVERIFY2(!shown.isEmpty() && main->menuBar()->rect().contains(shown), qPrintable(item->text()));
    }
    // QMenuBar's own overflow button; it may be absent or present but hidden, and either way
    // passes.
    auto *more = main->menuBar()->findChild<QWidget *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(!more || !more->isVisible());
    QVERIFY(!(main->windowFlags() & Qt::WindowMaximizeButtonHint));

    // Tab goes through the buttons top to bottom, except 終了 comes last after セキュリティ.
    QWidget *w = main->Command1;
    QStringList order;
    // Follows the focus chain five steps from the first button; the cast assumes each step lands
    // on a push button.
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain())
        order << static_cast<QPushButton *>(w)->text();
    QCOMPARE(order, (QStringList{"日記を付ける", "日記表示／修正", "印刷", "セキュリティ", "終了"}));
}

void MainWindowTest::versionWindowOpensOnceAboveLauncher()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    main->move(300, 500);
    main->DYA_VER->trigger();
    auto *version = qobject_cast<SO_VER *>(openWindow("SO_VER"));
    QVERIFY(version);
    QCOMPARE(version->windowTitle(), QString("そ：日記帳のﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(version->Label1->text(), QString("そ：日記帳　Ｖｅｒｓｉｏｎ　２．０１"));
    QCOMPARE(version->frameGeometry().left(), main->frameGeometry().left());
    // QRect's bottom() is top + height - 1, so adding 1 gives the first row below the version
    // window, which must be the launcher's top edge.
    QCOMPARE(version->frameGeometry().bottom() + 1, main->frameGeometry().top());

    main->DYA_VER->trigger(); // only raised again: the same window
    QCOMPARE(openWindow("SO_VER"), version);
    version->Command1->click();
    QTRY_VERIFY(!openWindow("SO_VER"));

    main->move(40, 600); // opened again after closing, it follows the launcher
    main->DYA_VER->trigger();
    version = qobject_cast<SO_VER *>(openWindow("SO_VER"));
    QVERIFY(version);
    QCOMPARE(version->frameGeometry().bottom() + 1, main->frameGeometry().top());
}

void MainWindowTest::menuMnemonics()
{
    TestProgram program;
    installHelpFile(program);
    D_MAIN *main = D_MAIN::open();
    QApplication::setActiveWindow(main);
    QTest::keyClick(main, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(openWindow("SO_VER"));
    // Opening the version window made it active, so the launcher is made active again before
    // Alt+H.
    QApplication::setActiveWindow(main);
    QTest::keyClick(main, Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(Help::shownTopic(), 3);
}

void MainWindowTest::helpOpensTheActiveWindowsTopic()
{
    TestProgram program;
    installHelpFile(program);
    D_MAIN *main = D_MAIN::open();
    QApplication::setActiveWindow(main);
    // F1 shows the topic of the active window: 3 for the launcher, and 0, the contents, for the
    // version window.
    QTest::keyClick(main->Command2, Qt::Key_F1);
    QCOMPARE(Help::shownTopic(), 3);
    auto *browser = Help::window()->findChild<QTextBrowser *>();
    QVERIFY(browser->toPlainText().contains("メインウィンドウ"));

    main->DYA_VER->trigger();
    QWidget *version = openWindow("SO_VER");
    QApplication::setActiveWindow(version);
    QTest::keyClick(version, Qt::Key_F1);
    QCOMPARE(Help::shownTopic(), 0);
    QVERIFY(browser->toPlainText().contains("目次"));

    QApplication::setActiveWindow(main);
    main->HELP_PRN->trigger();
    QCOMPARE(Help::shownTopic(), 3);
}

// Real key presses: Enter on a focused launcher button presses it; Esc
// closes the version window, the help window and the password dialog.
void MainWindowTest::enterPressesEscCloses()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    QApplication::setActiveWindow(main);
    main->Command2->setFocus();
    QTest::keyClick(main->Command2, Qt::Key_Return);
    QTRY_VERIFY(openWindow("D_PRN"));
    openWindow("D_PRN")->close();

    main->DYA_VER->trigger();
    Help::open(0);
    main->Command5->click();
    for (const char *name : {"SO_VER", "HELP", "DB_PASWARD_SET"}) {
        QWidget *window = openWindow(name);
        QVERIFY2(window, name);
        QApplication::setActiveWindow(window);
        // The key goes to the focused control if there is one, as a real key press would, and
        // otherwise to the window.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
        QTRY_VERIFY2(!openWindow(name), name);
    }
}

void MainWindowTest::helpFileHasEveryTopic()
{
    const HelpFile help = HelpFile::load(QStringLiteral(SONIKKI_SOURCE_DIR "/resources/SO_NI.HLP"));
    // Each topic the windows can ask for must exist and hold more than 200 characters of HTML.
    for (int topic : {0, 3, 17, 19, 24}) {
        QVERIFY2(help.hasTopic(topic), qPrintable(QString::number(topic)));
        QVERIFY(help.html(topic).size() > 200);
    }
    // Topic 19 links to topic 24 through the topic: link form.
    QVERIFY(help.html(19).contains("href=\"topic:24\""));
}

void MainWindowTest::closingLauncherClosesEverything()
{
    TestProgram program;
    installHelpFile(program);
    D_MAIN *main = D_MAIN::open();
    main->DYA_VER->trigger();
    Help::open(3);
    QVERIFY(openWindow("SO_VER") && openWindow("HELP"));
    // 終了 closes the launcher, and with it the version and help windows it opened.
    main->Command3->click();
    QTRY_VERIFY(!openWindow("D_MAIN"));
    QVERIFY(!openWindow("SO_VER"));
    QVERIFY(!openWindow("HELP"));
}

void MainWindowTest::reportProgramMissing()
{
    TestProgram program;
    bool started = false;
    // The starter only records that it was called; with no report program in the directory it must
    // never be reached.
    ScopedStarter starter([&](const QString &, const QByteArray &) { return started = true; });
    D_MAIN::open()->Command4->click();
    QVERIFY(!started);
    QCOMPARE(program.messages.size(), 1);
    // The message names the program's directory and uses CR LF line breaks.
    QCOMPARE(program.messages[0].text,
             "そらみデータベースレポートが\r\n『" + program.dir()
                 + "』\r\nディレクトリにインストールされていません。\r\n詳しくは、ヘルプを参照して下さい。");
    QCOMPARE(program.messages[0].caption, QString("エラー"));
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::Warning);
}

void MainWindowTest::reportProgramGetsThePasswordThroughAPipe()
{
    TestProgram program;
    // An empty file at the report program's path is enough to get past the check that the program
    // is installed.
    QFile report(reportProgramPath(program.dir()));
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.close();
    // A password holding a space, a leading dash and quotes must reach the program byte for byte
    // on its input, and not be split or read as options.
    shared().CurrentPassword = Password("-a \"b\" c");
    QString started;
    QByteArray input;
    ScopedStarter starter([&](const QString &path, const QByteArray &given) {
        started = path;
        input = given;
        return true;
    });
    D_MAIN::open()->Command4->click();
    QCOMPARE(started, reportProgramPath(program.dir()));
    QCOMPARE(input, QByteArray("-a \"b\" c"));
    QVERIFY(program.messages.isEmpty());

    // A starter that reports failure must produce exactly one message, the one saying the report
    // program could not be started.
    starter = [](const QString &, const QByteArray &) { return false; };
    D_MAIN::open()->Command4->click();
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(program.messages[0].text.startsWith("そらみデータベースレポートを起動できませんでした。"));
}

// The real report program, started as the launcher starts it: it opens the
// diary with the password, which no other user can read on its command line.
void MainWindowTest::reportProgramOpensWithThePasswordUnseen()
{
    TestProgram program;
    program.setPassword("", "見せない合言葉");
    QVERIFY(QFile::copy(SONIKKI_REPORT_PROGRAM, reportProgramPath(program.dir())));
    shared().CurrentPassword = Password("見せない合言葉");
    qint64 pid = 0;
    D_MAIN::open()->Command4->click();
    QVERIFY(program.messages.isEmpty());
    // The report holds the diary open: an exclusive open fails while it runs.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            try {
                // Keeps trying for up to 20 seconds: the check succeeds only once the open throws
                // a Locked error, and any other error counts as not yet.
                Connection::open(program.diaryPath(), Password("見せない合言葉"), {true, false});
                return false;
            } catch (const StoreError &error) {
                return error.kind() == StoreError::Kind::Locked;
            }
        }(),
        20000);
    QProcess pgrep;
    // pgrep -f matches against the whole command line, so the program is found by its path; the
    // first PID listed is used.
    pgrep.start("pgrep", {"-f", reportProgramPath(program.dir())});
    QVERIFY(pgrep.waitForFinished());
    pid = pgrep.readAllStandardOutput().trimmed().split('\n').value(0).toLongLong();
    QVERIFY(pid > 0);
    QFile commandLine(QString("/proc/%1/cmdline").arg(pid));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    // /proc/<pid>/cmdline holds the process's arguments, readable by other users, so the
    // password's UTF-8 bytes must not appear there.
    QVERIFY(!commandLine.readAll().contains(QString("見せない合言葉").toUtf8()));
    ::kill(pid_t(pid), SIGTERM);
}

QTEST_MAIN(MainWindowTest)
// 復元 in the launcher's menu puts the backup in place of the diary once the
// windows holding the diary are closed and the user agrees; the diary as it
// was stays beside it. A backup that does not open whole changes nothing.
void MainWindowTest::restoreFromTheBackup()
{
    TestProgram program;
    program.addEntries({{"2026-12-01", "前からの日記", "", "", "本文"}});
    program.setPassword("", "合言葉");
    // Queued to run once the event loop turns inside Startup::run: it finds the visible password
    // prompt, types the password and presses its OK button.
    QTimer::singleShot(0, [] { // the password prompt
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *edit = w->findChild<QLineEdit *>("Text1"); edit && w->isVisible() && w->objectName() == "DB_PASWARD") {
                edit->setText("合言葉");
                w->findChild<QPushButton *>("Command1")->click();
            }
    });
    // Startup gets past the password prompt and shows the launcher.
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    Startup::finish();
    shared().CurrentPassword = Password("合言葉");
    // The backup holds only the earlier entry, so a restore is seen as the diary going from 2
    // entries to 1.
    program.addEntries({{"2026-12-13", "後で書いた日記", "", "", "本文"}}, "合言葉");
    // Counts the rows of 日記帳 in a diary file, or returns -1 when the count query yields no row.
    const auto entries = [&](const QString &path) {
        auto connection = Connection::open(path, Password("合言葉"), {false, true});
        Query count(*connection, "SELECT count(*) FROM 日記帳");
        return count.next() ? int(count.integer(0)) : -1;
    };
    D_MAIN *main = D_MAIN::open();
    main->Command1->click(); // the entry window holds the diary
    program.messages.clear();
    main->RESTORE_DATA->trigger();
    // While the entry window is open, the restore stops at a single message and the diary keeps
    // both entries.
    QCOMPARE(program.messageTexts(), QStringList{"「日記を付ける」を閉じてから、もう一度復元して下さい。"});
    QCOMPARE(entries(program.diaryPath()), 2);

    WindowRegistry::close<D_WRITE>();
    program.messages.clear();
    // Yes agrees to the restore, and Ok closes the message saying it is done.
    program.answers = {MessageBox::Answer::Yes, MessageBox::Answer::Ok};
    main->RESTORE_DATA->trigger();
    QCOMPARE(program.messages.size(), 2);
    QVERIFY(program.messages[0].text.startsWith("日記帳を、バックアップ（"));
    QCOMPARE(program.messages[0].buttons, MessageBox::Buttons::YesNo);
    QVERIFY(program.messages[1].text.startsWith("日記帳をバックアップから復元しました。"));
    QCOMPARE(entries(program.diaryPath()), 1);
    const QStringList kept = QDir(program.dir()).entryList({"SODATA-復元前-*.mdb"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(entries(program.dir() + "/" + kept[0]), 2);
    // In Qt's permission flags, 0x7077 keeps the owner, group and other bits, so this checks that
    // only the owner may read and write the kept copy.
    QCOMPARE(QFileInfo(program.dir() + "/" + kept[0]).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // A backup that does not open whole with the password is not restored.
    QFile backup(program.dir() + "/Back Up/SODATA.mdb");
    QVERIFY(backup.open(QIODevice::ReadWrite));
    // Overwriting 4096 bytes at offset 5000 damages the backup so that it no longer opens whole.
    backup.seek(5000);
    backup.write(QByteArray(4096, 'x'));
    backup.close();
    program.messages.clear();
    program.answers = {MessageBox::Answer::Yes, MessageBox::Answer::Ok};
    main->RESTORE_DATA->trigger();
    QCOMPARE(program.messages.size(), 2);
    // The diary still holds one entry, only the one kept copy from before exists, and no
    // .restoring file is left behind.
    QCOMPARE(program.messages[1].text, QString("バックアップが壊れているか、今のパスワードでは開けません。\r\n日記帳は変わっていません。"));
    QCOMPARE(entries(program.diaryPath()), 1);
    QCOMPARE(QDir(program.dir()).entryList({"SODATA-復元前-*.mdb"}).size(), 1);
    QVERIFY(!QFile::exists(program.diaryPath() + ".restoring"));
}

#include "tst_main.moc"
