// The windows on a desktop with a window manager (openbox on Xvfb, started by
// with-openbox.sh): frames and title bars on the screen, places as given.
#include "testsupport.h"

#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "startup/startup.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"
#include "windows/main/SO_VER.h"
#include "windows/password/DB_PASWARD.h"
#include "windows/password/DB_PASWARD_SET.h"
#include "report/reportwindow.h"
#include "store/connection.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QtTest>

namespace {
// A busy machine (a build beside the test) slows the window manager down.
constexpr int kWait = 15000;

// Waits until the window manager has framed the window.
bool framed(QWidget *window)
{
    if (!window || !QTest::qWaitForWindowExposed(window))
        return false;
    const bool known = QTest::qWaitFor([&] { return !window->windowHandle()->frameMargins().isNull(); }, 15000);
    QTest::qWait(100); // the place is taken again once framed
    return known;
}

QPoint twips(int left, int top)
{
    return QPoint(Twips::toPixels(left), Twips::toPixels(top));
}

QString property(QWidget *window, const QString &name)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), name});
    xprop.waitForFinished(5000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// The actions the window manager offers for a window.
QString allowedActions(QWidget *window)
{
    return property(window, "_NET_WM_ALLOWED_ACTIONS");
}

// What the window asks of the window manager: flags, functions, decorations, ...
QStringList motifHints(QWidget *window)
{
    const QString text = property(window, "_MOTIF_WM_HINTS");
    return text.mid(text.indexOf('=') + 1).simplified().split(", ");
}
} // namespace

class DesktopTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void framesOnTheScreenAtTheirPlaces();
    void placesHoldOnABusyMachine();
    void fixedSizesAsGiven();
    void reportFitsTheScreen();
    void noMaximizeForEntryAndBrowse();
};

void DesktopTest::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs a desktop with a window manager: run through with-openbox.sh");
    Startup::prepareApplication();
}

void DesktopTest::framesOnTheScreenAtTheirPlaces()
{
    TestProgram program;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    D_MAIN *main = D_MAIN::open();
    QVERIFY(framed(main));
    QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().topLeft(), twips(1980, 3168), kWait);

    main->Command1->click();
    main->Command2->click();
    for (const char *name : {"D_WRITE", "D_PRN"}) {
        QWidget *window = WindowRegistry::find(name);
        QVERIFY(framed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().topLeft(), twips(100, 100), kWait);
        QVERIFY2(screen.contains(window->frameGeometry()), name);
    }
    WindowRegistry::close<D_WRITE>();
    WindowRegistry::close<D_PRN>();

    // Directly above the launcher: its title bar stays uncovered.
    main->DYA_VER->trigger();
    QWidget *version = WindowRegistry::find<SO_VER>();
    QVERIFY(framed(version));
    QTRY_COMPARE_WITH_TIMEOUT(version->frameGeometry().bottom() + 1, main->frameGeometry().top(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(version->frameGeometry().left(), main->frameGeometry().left(), kWait);
    version->close();
    main->Command5->click();
    QWidget *password = WindowRegistry::find<DB_PASWARD_SET>();
    QVERIFY(framed(password));
    QTRY_COMPARE_WITH_TIMEOUT(password->frameGeometry().bottom() + 1, main->frameGeometry().top(), kWait);

    // A launcher moved to the top of the screen: the dialog above it stays on the screen.
    password->close();
    main->move(screen.topLeft() + QPoint(40, 0));
    QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().top(), screen.top(), kWait);
    main->DYA_VER->trigger();
    version = WindowRegistry::find<SO_VER>();
    QVERIFY(framed(version));
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(version->frameGeometry()), kWait);
}

// With every processor busy, the window manager slow to follow: each opening
// of the entry, browse and enlarged windows ends with the frame on the
// screen, and stays so.
void DesktopTest::placesHoldOnABusyMachine()
{
    TestProgram program;
    program.addEntries({{"2026-12-13", "題", "", "", "本文"}});
    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
        load.push_back(std::make_unique<QProcess>());
        load.back()->start("sh", {"-c", "while :; do :; done"});
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    D_MAIN *main = D_MAIN::open();
    QVERIFY(framed(main));
    QStringList offScreen;
    for (int i = 0; i < 10; ++i) {
        main->Command1->click();
        main->Command2->click();
        WindowRegistry::find<D_PRN>()->Command9->click();
        for (const char *name : {"D_WRITE", "D_PRN", "KAKU_GREP"}) {
            QWidget *window = WindowRegistry::find(name);
            QVERIFY2(framed(window), name);
            QTest::qWait(300); // a late move of the window manager's lands
            if (!screen.contains(window->frameGeometry()))
                offScreen << QString("%1 %2,%3 %4×%5").arg(name).arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                 .arg(window->frameGeometry().width()).arg(window->frameGeometry().height());
        }
        for (const char *name : {"KAKU_GREP", "D_PRN", "D_WRITE"})
            WindowRegistry::close(name);
    }
    for (auto &process : load)
        process->kill();
    QVERIFY2(offScreen.isEmpty(), qPrintable(offScreen.join("; ")));
}

// The report window fits the screen, frame and all, whatever the screen's
// size or scale: its preview scrolls.
void DesktopTest::reportFitsTheScreen()
{
    TestProgram program;
    program.addEntries({{"2026-12-13", "題", "", "", "本文"}});
    ReportWindow report(Connection::open(program.diaryPath(), {}, {false, true}));
    report.show();
    QVERIFY(framed(&report));
    const QRect screen = report.screen()->availableGeometry();
    QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(report.frameGeometry()),
                              qPrintable(QString("%1,%2 %3×%4").arg(report.frameGeometry().x()).arg(report.frameGeometry().y())
                                             .arg(report.frameGeometry().width()).arg(report.frameGeometry().height())),
                              kWait);
}

// Windows of a fixed size are exactly as large as given, not as Qt's smallest
// window; the password prompt is wider, so that its title shows whole.
void DesktopTest::fixedSizesAsGiven()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    main->DYA_VER->trigger();
    QWidget *version = WindowRegistry::find<SO_VER>();
    QVERIFY(framed(version));
    QCOMPARE(version->geometry().height(), Twips::toPixels(912));

    auto *prompt = new DB_PASWARD;
    prompt->show();
    QVERIFY(framed(prompt));
    QCOMPARE(prompt->geometry().height(), Twips::toPixels(1092));
    QVERIFY(prompt->geometry().width() > Twips::toPixels(2532));
    const QPoint offCentre = prompt->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the prompt sits in the middle of the screen");
    prompt->Command2->click();
    prompt->close();
}

void DesktopTest::noMaximizeForEntryAndBrowse()
{
    TestProgram program;
    D_MAIN *main = D_MAIN::open();
    main->Command1->click();
    main->Command2->click();
    for (const char *name : {"D_WRITE", "D_PRN"}) {
        QWidget *window = WindowRegistry::find(name);
        QVERIFY(framed(window));
        QVERIFY2(allowedActions(window).contains("_NET_WM_ACTION_RESIZE"), name);
        // No maximize box or function, and a request to maximize (openbox
        // offers one all the same) is refused.
        const QStringList hints = motifHints(window);
        QCOMPARE(hints.size(), 5);
        QCOMPARE(hints[1].toInt(nullptr, 16) & 0x10, 0); // functions
        QCOMPARE(hints[2].toInt(nullptr, 16) & 0x40, 0); // decorations
        const QSize size = window->size();
        window->showMaximized();
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, kWait);
    }
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
