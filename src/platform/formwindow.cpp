#include "formwindow.h"

#include <QMenuBar>

#include "icons.h"
#include "twips.h"
#include "windowregistry.h"
#include "store/recordview.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QEvent>
#include <QShowEvent>
#include <QCalendarWidget>
#include <QLabel>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>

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
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool FormWindow::refusesMaximizing() const
{
    const Qt::WindowFlags flags = windowFlags();
    return (flags & Qt::CustomizeWindowHint) && !(flags & Qt::WindowMaximizeButtonHint);
}

void FormWindow::fitMenuBar()
{
    widenCanvas(menuBar()->sizeHint().width());
}

// A fixed canvas made wider keeps its controls in the middle.
void FormWindow::widenCanvas(int width)
{
    const int extra = width - m_canvas->width();
    if (extra <= 0)
        return;
    for (QWidget *control : m_canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        control->move(control->x() + extra / 2, control->y());
    m_canvas->setFixedWidth(width);
}

int FormWindow::titleBarWidth() const
{
    // Desktops draw titles in a bold font; beside the title, some (openbox)
    // show the icon and all three buttons whatever the window asks for: with
    // their spacing, about six and a half lines' height of the window's font.
    QFont font = QGuiApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(windowTitle()) + metrics.height() * 13 / 2;
}

// A window of fixed size too narrow for its title widens, its controls
// keeping to the middle, rather than showing the title cut short.
void FormWindow::fitTitle()
{
    if (!m_growing.isEmpty() || m_canvas->minimumWidth() != m_canvas->maximumWidth())
        return;
    widenCanvas(titleBarWidth());
    layout()->activate();
}

void FormWindow::letControlsGrow(const QList<Growing> &growing)
{
    m_growing = growing;
    m_baseSize = m_canvas->size();
    for (QWidget *control : m_canvas->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_baseGeometry.insert(control, control->geometry());
    m_canvas->setMinimumSize(m_baseSize);
    m_canvas->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    m_canvas->installEventFilter(this);
}

void FormWindow::growControls()
{
    const int addedWidth = qMax(0, m_canvas->width() - m_baseSize.width());
    const int addedHeight = qMax(0, m_canvas->height() - m_baseSize.height());
    // How far down the controls below a growing one move.
    auto shiftBelow = [&](int top) {
        double shift = 0;
        for (const Growing &g : m_growing)
            if (m_baseGeometry.value(g.control).bottom() < top)
                shift += g.heightShare * addedHeight;
        return qRound(shift);
    };
    for (auto it = m_baseGeometry.cbegin(); it != m_baseGeometry.cend(); ++it) {
        QRect place = it.value();
        const auto growing = std::find_if(m_growing.cbegin(), m_growing.cend(),
                                          [&](const Growing &g) { return g.control == it.key(); });
        place.translate(0, shiftBelow(place.top()));
        if (growing != m_growing.cend())
            place.adjust(0, 0, addedWidth, qRound(growing->heightShare * addedHeight));
        else if (place.center().x() > m_baseSize.width() / 2) // nearer the right edge
            place.translate(addedWidth, 0);
        it.key()->setGeometry(place);
    }
}

bool FormWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_canvas && event->type() == QEvent::Resize && !m_growing.isEmpty())
        growControls();
    return QMainWindow::eventFilter(watched, event);
}

void FormWindow::setPlacement(std::function<QPoint()> frameTopLeft)
{
    m_placement = std::move(frameTopLeft);
    if (isVisible())
        place();
}

void FormWindow::moveTo(int leftTwips, int topTwips)
{
    const QPoint topLeft(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
    setPlacement([topLeft] { return topLeft; });
}

void FormWindow::placeAbove(const QString &otherName)
{
    setPlacement([this, otherName] {
        const QWidget *other = WindowRegistry::find(otherName);
        if (!other)
            return frameGeometry().topLeft();
        const QRect frame = other->frameGeometry();
        return QPoint(frame.left(), frame.top() - frameGeometry().height());
    });
}

void FormWindow::setOuterGeometry(const QRect &frame)
{
    m_outerSize = frame.size();
    const QPoint topLeft = frame.topLeft();
    setPlacement([topLeft] { return topLeft; });
}

QRect FormWindow::placedFrame() const
{
    QRect frame(m_placement ? m_placement() : frameGeometry().topLeft(), frameGeometry().size());
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveRight(qMin(frame.right(), available.right()));
        frame.moveBottom(qMin(frame.bottom(), available.bottom()));
        frame.moveLeft(qMax(frame.left(), available.left()));
        frame.moveTop(qMax(frame.top(), available.top()));
    }
    return frame;
}

void FormWindow::place()
{
    if (m_outerSize.isValid())
        resize(m_outerSize - (frameGeometry().size() - size()));
    if (m_placement)
        move(placedFrame().topLeft());
}

// Until the desktop has framed the window its frame is its inside: the place
// is taken again once the frame is known, and again until the window manager,
// busy mapping the window, has followed it. A busy window manager may still
// move the window once after it seemed in place: the place must hold for a
// while before it is left to the user.
void FormWindow::placeOnceFramed()
{
    auto *timer = new QTimer(this);
    timer->setInterval(20);
    auto tries = std::make_shared<int>(250); // a window manager just started may take seconds
    auto heldFor = std::make_shared<int>(0);
    constexpr int kHeld = 10; // ticks in place before the place counts as taken
    connect(timer, &QTimer::timeout, this, [this, timer, tries, heldFor] {
        const QWindow *window = windowHandle();
        const bool framed = window && !window->frameMargins().isNull();
        const bool sized = !m_outerSize.isValid() || frameGeometry().size() == m_outerSize;
        const bool inPlace = framed && sized && (!m_placement || frameGeometry().topLeft() == placedFrame().topLeft());
        *heldFor = inPlace ? *heldFor + 1 : 0;
        if (framed && !inPlace)
            place();
        if (*heldFor >= kHeld || --*tries == 0 || !isVisible())
            timer->deleteLater();
    });
    timer->start();
}

void FormWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return; // shown again after being minimized: it stays where the user left it
    fitTitle();
    place();
    const QWindow *window = windowHandle();
    if (!window || window->frameMargins().isNull())
        placeOnceFramed();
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
    // A window whose buttons were chosen without a maximize box refuses a
    // window manager that offers maximizing anyway (openbox does, from the
    // title bar); the enlarged view keeps the usual buttons, and maximizes.
    // (Only for that event: after some, such as a deferred delete, the window
    // is gone.)
    if (event->type() == QEvent::WindowStateChange && isMaximized() && refusesMaximizing())
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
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
    button->setAutoDefault(true); // Enter presses the focused button, as Space does
    Twips::place(button, left, top, width, height);
    return button;
}

void FormWindow::closeOnEscape()
{
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
}

void FormWindow::setFocusOrder(const QList<QWidget *> &controls)
{
    for (int i = 1; i < controls.size(); ++i)
        setTabOrder(controls[i - 1], controls[i]);
}

QCalendarWidget *FormWindow::addCalendar(const QString &name, int left, int top)
{
    auto *calendar = new QCalendarWidget(m_canvas);
    calendar->setObjectName(name);
    makeCompact(calendar);
    Twips::place(calendar, left, top, 2172, 1932);
    return calendar;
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
    showYearFirst(calendar);
}

// The header reads as a Japanese desktop writes a month, "2026年12月": the
// year first, with its 年, and no menu arrow drawn over the month's 月.
void FormWindow::showYearFirst(QCalendarWidget *calendar)
{
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    auto *year = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    auto *yearEdit = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_yearedit"));
    auto *bar = month ? qobject_cast<QBoxLayout *>(month->parentWidget()->layout()) : nullptr;
    if (!year || !yearEdit || !bar)
        return;
    bar->removeWidget(year);
    bar->removeWidget(yearEdit);
    const int monthAt = bar->indexOf(month);
    bar->insertWidget(monthAt, yearEdit);
    bar->insertWidget(monthAt, year);
    month->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto showYear = [calendar, year] { year->setText(QStringLiteral("%1年").arg(calendar->yearShown())); };
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, year, showYear);
    showYear();
}

namespace {
// Qt names an editable combo box by its text on this platform, so a picker
// would be spoken as whatever was typed into it. A picker is named by its
// label instead; its value stays its text.
class PickerAccessible : public QAccessibleWidget
{
public:
    explicit PickerAccessible(QComboBox *picker) : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return picker()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return picker()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        QWidget *children[] = {picker()->view(), picker()->lineEdit()};
        return index >= 0 && index < childCount() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == picker()->view())
            return 0;
        return child && child->object() == picker()->lineEdit() ? 1 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction())
            picker()->showPopup();
    }

private:
    QComboBox *picker() const { return static_cast<QComboBox *>(widget()); }
};

const char kNamedByLabel[] = "sonikkiNamedByLabel";

QAccessibleInterface *pickerAccessible(const QString &className, QObject *object)
{
    auto *picker = qobject_cast<QComboBox *>(object);
    if (className == QLatin1String("QComboBox") && picker && picker->property(kNamedByLabel).toBool())
        return new PickerAccessible(picker);
    return nullptr;
}
} // namespace

void FormWindow::nameControl(QLabel *label, QWidget *control)
{
    label->setBuddy(control);
    control->setAccessibleName(label->text());
    if (auto *picker = qobject_cast<QComboBox *>(control)) {
        static const bool installed = [] {
            QAccessible::installFactory(pickerAccessible);
            return true;
        }();
        Q_UNUSED(installed);
        picker->setProperty(kNamedByLabel, true);
        // Built while a screen reader listens, the picker may have been given
        // Qt's own interface already: let it go, so that the next one is ours.
        if (QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(picker))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
        if (picker->lineEdit())
            picker->lineEdit()->setAccessibleName(label->text());
    }
}
