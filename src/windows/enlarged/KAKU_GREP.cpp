#include "KAKU_GREP.h"

#include "KAKUDAI_SET.h"
#include "displaysettings.h"
#include "core/dates.h"
#include "platform/windowregistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>

KAKU_GREP::KAKU_GREP(QWidget *parent) : FormWindow(WindowRegistry::nameOf<KAKU_GREP>(), 24, parent)
{
    setWindowTitle(QStringLiteral("拡大表示"));
    Label1 = new QLabel(canvas());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("日付"));
    Label1->setAutoFillBackground(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text1 = new QPlainTextEdit(canvas());
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("日記"));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    canvas()->installEventFilter(this);

    SET_DATA = menuBar()->addAction(QStringLiteral("設定（&C）"));
    SET_DATA->setObjectName(QStringLiteral("SET_DATA"));
    PREVIOUS_DATA = menuBar()->addAction(QStringLiteral("前（&P）"));
    PREVIOUS_DATA->setObjectName(QStringLiteral("PREVIOUS_DATA"));
    NEXT_DATA = menuBar()->addAction(QStringLiteral("次（&N）"));
    NEXT_DATA->setObjectName(QStringLiteral("NEXT_DATA"));
    // The entry window's keys for the entry before and after.
    PREVIOUS_DATA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    NEXT_DATA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    KAKU_GREP_END = menuBar()->addAction(QStringLiteral("終了(&X)"));
    KAKU_GREP_END->setObjectName(QStringLiteral("KAKU_GREP_END"));
    connect(SET_DATA, &QAction::triggered, this, [] { KAKUDAI_SET::open(); });
    connect(KAKU_GREP_END, &QAction::triggered, this, &QWidget::close);
    connect(PREVIOUS_DATA, &QAction::triggered, this, [this] { Q_EMIT stepWanted(-1); });
    connect(NEXT_DATA, &QAction::triggered, this, [this] { Q_EMIT stepWanted(1); });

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
    // The date reads in the text's own look; the text keeps a margin of half
    // a line from the window's edges, however large its font.
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, Text1->palette().color(QPalette::Base));
    palette.setColor(QPalette::WindowText, Text1->palette().color(QPalette::Text));
    Label1->setPalette(palette);
    Label1->setFont(Text1->font());
    const int margin = Text1->fontMetrics().height() / 2;
    Label1->setContentsMargins(margin, margin / 2, margin, 0);
    Text1->document()->setDocumentMargin(margin);
    fitToCanvas();
}

void KAKU_GREP::showEntry(const QDate &date, const QString &title, const QString &text)
{
    Label1->setText(Dates::longFormWithWeekday(date));
    Label1->setVisible(date.isValid());
    Text1->setPlainText(text);
    setWindowTitle(QStringLiteral("拡大表示 ： 【タイトル】") + title);
    fitToCanvas();
}

// The date above, the text filling the rest of the window.
void KAKU_GREP::fitToCanvas()
{
    const QRect area = canvas()->rect();
    const int dateHeight = Label1->isHidden() ? 0 : Label1->sizeHint().height();
    Label1->setGeometry(area.left(), area.top(), area.width(), dateHeight);
    Text1->setGeometry(area.adjusted(0, dateHeight, 0, 0));
}

void KAKU_GREP::onActivate()
{
    DATA_WRITE();
}

bool KAKU_GREP::eventFilter(QObject *watched, QEvent *event)
{
    // The text area fills the window through every resize, but not while minimized.
    if (watched == canvas() && event->type() == QEvent::Resize && !isMinimized())
        fitToCanvas();
    return FormWindow::eventFilter(watched, event);
}

void KAKU_GREP::closeEvent(QCloseEvent *event)
{
    WindowRegistry::close<KAKUDAI_SET>();
    event->accept();
}
