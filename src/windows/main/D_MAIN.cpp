/*
 * Builds the launcher: five stacked buttons and three menu actions that open the diary's other
 * windows, the report program, help, the version window and restore. Closing the launcher first
 * closes help and the other windows. It stays open when an entry window is still there afterwards.
 */
#include "D_MAIN.h"

#include "SO_VER.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/password/DB_PASWARD_SET.h"
#include "help.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "windows/windows.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>

D_MAIN::D_MAIN(QWidget *parent) : FormWindow(WindowRegistry::nameOf<D_MAIN>(), 3, parent)
{
    setWindowTitle(MessageBox::applicationTitle());
    setButtons(Buttons::Minimize);
    setCanvasSize(2652, 1812);
    moveTo(1980, 3168);

    // All buttons share one left edge and size. Tops step by 360 twips, so each 252-twip button
    // leaves a 108-twip gap above the next.
    auto button = [this](const QString &name, const QString &caption, int top) {
        return addButton(name, caption, 360, top, 1932, 252);
    };
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("日記を付ける"), 0);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("日記表示／修正"), 360);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("印刷"), 720);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("セキュリティ"), 1080);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("終了"), 1440);
    setFocusOrder({Command1, Command2, Command4, Command5, Command3});

    HELP_PRN = menuBar()->addAction(QStringLiteral("ヘルプ（&H）"));
    DYA_VER = menuBar()->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    RESTORE_DATA = menuBar()->addAction(QStringLiteral("復元(&R)"));
    HELP_PRN->setObjectName(QStringLiteral("HELP_PRN"));
    DYA_VER->setObjectName(QStringLiteral("DYA_VER"));
    RESTORE_DATA->setObjectName(QStringLiteral("RESTORE_DATA"));
    fitMenuBar();

    connect(Command1, &QPushButton::clicked, this, Handlers::guarded(this, [] { Windows::openEntry(); }));
    connect(Command2, &QPushButton::clicked, this, Handlers::guarded(this, [] { Windows::openBrowse(); }));
    connect(Command4, &QPushButton::clicked, this, [this] { Windows::launchReport(this); });
    connect(Command5, &QPushButton::clicked, this, Handlers::guarded(this, [] { Windows::openPasswordSettings(); }));
    connect(Command3, &QPushButton::clicked, this, [this] {
        // The entry and browse windows are asked to close before the launcher. closeEvent below
        // asks again for them and also for the password and version windows.
        WindowRegistry::close<D_WRITE, D_PRN>();
        close();
    });
    connect(HELP_PRN, &QAction::triggered, this, [] { Help::openForActiveWindow(); });
    connect(DYA_VER, &QAction::triggered, this, [] { SO_VER::open(); });
    connect(RESTORE_DATA, &QAction::triggered, this, [this] { Windows::restoreFromBackup(this); });
    // Start with the first button focused, the first control in the focus order set above.
    Command1->setFocus();
}

D_MAIN *D_MAIN::open()
{
    return WindowRegistry::open<D_MAIN>();
}

void D_MAIN::closeEvent(QCloseEvent *event)
{
    Help::quit();
    // The other windows are closed first, and only then is the entry window looked up, so the
    // check sees whether it actually went away.
    WindowRegistry::close<DB_PASWARD_SET, D_WRITE, D_PRN, SO_VER>();
    // An entry window whose text could not be saved stays open: so does the
    // program, with its launcher.
    if (WindowRegistry::find<D_WRITE>()) {
        event->ignore();
        return;
    }
    event->accept();
}
