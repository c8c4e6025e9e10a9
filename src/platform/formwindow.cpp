#include "formwindow.h"

#include "icons.h"
#include "twips.h"
#include "store/recordview.h"

#include <QApplication>
#include <QEvent>
#include <QCalendarWidget>
#include <QLabel>
#include <QHeaderView>
#include <QTableView>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<FormWindow> &lastActiveWindow()
{
    static QPointer<FormWindow> window;
    return window;
}
} // namespace

FormWindow::FormWindow(const QString &name, int helpTopic, QWidget *parent)
    : QMainWindow(parent), m_canvas(new QWidget(this)), m_helpTopic(helpTopic)
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Icons::program());
    setCentralWidget(m_canvas);
}

void FormWindow::keepWhenClosed()
{
    static const bool discardedAtQuit = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &FormWindow::discardClosedWindows);
        return true;
    }();
    Q_UNUSED(discardedAtQuit);
    m_kept = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
}

FormWindow *FormWindow::findClosed(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<FormWindow *>(widget);
        if (window && window->m_kept && window->isHidden() && window->objectName() == name)
            return window;
    }
    return nullptr;
}

void FormWindow::discardClosedWindows()
{
    // Collected first: deleting a window deletes its pop-ups, which are top-level widgets too.
    QList<FormWindow *> closed;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<FormWindow *>(widget);
        if (window && window->m_kept && window->isHidden())
            closed << window;
    }
    qDeleteAll(closed);
}

void FormWindow::setButtons(Buttons buttons)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons != Buttons::None)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (buttons == Buttons::Minimize)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
}

void FormWindow::setCanvasSize(int widthTwips, int heightTwips)
{
    m_canvas->setFixedSize(Twips::toPixels(widthTwips), Twips::toPixels(heightTwips));
}

void FormWindow::moveTo(int leftTwips, int topTwips)
{
    move(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
}

void FormWindow::placeAbove(const QWidget *other)
{
    if (other) {
        const QRect frame = other->frameGeometry();
        move(frame.left(), frame.top() - frameGeometry().height());
    }
}

void FormWindow::setOuterGeometry(const QRect &frame)
{
    m_outerGeometry = frame;
    move(frame.topLeft());
    resize(frame.size());
}

void FormWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_outerGeometry.isValid()) {
        const QSize border = frameGeometry().size() - size();
        resize(m_outerGeometry.size() - border);
        move(m_outerGeometry.topLeft());
    }
}

bool FormWindow::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::Close && event->isAccepted()) {
        // A closed window lets go of the diary at once, not when it is deleted.
        for (RecordView *view : findChildren<RecordView *>())
            view->close();
        // Opened again, it reacts to its activation as a new window does.
        if (lastActiveWindow() == this)
            lastActiveWindow() = nullptr;
    }
    if (event->type() == QEvent::WindowActivate && lastActiveWindow() != this) {
        lastActiveWindow() = this;
        onActivate();
    }
    return result;
}

QPushButton *FormWindow::addButton(const QString &name, const QString &caption, int left, int top, int width,
                                   int height)
{
    auto *button = new QPushButton(caption, m_canvas);
    button->setObjectName(name);
    Twips::place(button, left, top, width, height);
    return button;
}

void FormWindow::setFocusOrder(const QList<QWidget *> &controls)
{
    for (int i = 1; i < controls.size(); ++i)
        setTabOrder(controls[i - 1], controls[i]);
}

void FormWindow::makeCompact(QCalendarWidget *calendar)
{
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setAccessibleName(QStringLiteral("カレンダー"));
    QFont font = calendar->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    calendar->setFont(font);
    if (auto *table = calendar->findChild<QTableView *>()) {
        for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
            header->setMinimumSectionSize(0);
            header->setSectionResizeMode(QHeaderView::Stretch);
        }
    }
}

void FormWindow::nameControl(QLabel *label, QWidget *control)
{
    label->setBuddy(control);
    control->setAccessibleName(label->text());
}
