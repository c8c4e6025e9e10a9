#include "KAKU_GREP.h"

#include "KAKUDAI_SET.h"
#include "displaysettings.h"
#include "platform/windowregistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>

KAKU_GREP::KAKU_GREP(QWidget *parent) : FormWindow(WindowRegistry::nameOf<KAKU_GREP>(), 24, parent)
{
    setWindowTitle(QStringLiteral("拡大表示"));
    Text1 = new QPlainTextEdit(canvas());
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("日記"));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    canvas()->installEventFilter(this);

    SET_DATA = menuBar()->addAction(QStringLiteral("設定（&C）"));
    SET_DATA->setObjectName(QStringLiteral("SET_DATA"));
    KAKU_GREP_END = menuBar()->addAction(QStringLiteral("終了(&X)"));
    KAKU_GREP_END->setObjectName(QStringLiteral("KAKU_GREP_END"));
    connect(SET_DATA, &QAction::triggered, this, [] { KAKUDAI_SET::open(); });
    connect(KAKU_GREP_END, &QAction::triggered, this, &QWidget::close);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setOuterGeometry(placement(screen->geometry()));
}

KAKU_GREP *KAKU_GREP::open()
{
    return WindowRegistry::open<KAKU_GREP>();
}

// Three quarters of the screen each way, a tenth of its height from the top,
// the left edge at 7/32 of its width.
QRect KAKU_GREP::placement(const QRect &screen)
{
    const double width = 0.75 * screen.width();
    const double height = 0.75 * screen.height();
    double left = (screen.width() - width) / 2;
    const double top = screen.height() - 0.9 * screen.height();
    left += width / 8;
    return QRect(screen.left() + qRound(left), screen.top() + qRound(top), qRound(width), qRound(height));
}

void KAKU_GREP::DATA_WRITE()
{
    LoadDisplaySettings(Text1, true);
}

void KAKU_GREP::onActivate()
{
    DATA_WRITE();
}

bool KAKU_GREP::eventFilter(QObject *watched, QEvent *event)
{
    // The text area fills the window through every resize, but not while minimized.
    if (watched == canvas() && event->type() == QEvent::Resize && !isMinimized())
        Text1->setGeometry(canvas()->rect());
    return FormWindow::eventFilter(watched, event);
}

void KAKU_GREP::closeEvent(QCloseEvent *event)
{
    WindowRegistry::close<KAKUDAI_SET>();
    event->accept();
}
