#pragma once
#include "windowregistry.h"
#include <QHash>
#include <QMainWindow>
#include <functional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// A top-level window of the program. It knows its name and help topic, keeps
// its controls at fixed places on a canvas, and tells apart activation that
// comes from another of the program's windows (which the windows react to) from
// the focus returning after a message box or another program.
class FormWindow : public QMainWindow
{
    Q_OBJECT
public:
    FormWindow(const QString &name, int helpTopic, QWidget *parent = nullptr);

    int helpTopic() const { return m_helpTopic; }

    // The title bar's buttons: none (no control box), close only, or close and minimize.
    enum class Buttons { None, Close, Minimize };
    void setButtons(Buttons buttons);

    // Inner size (below the menu bar) of the window, in twips; the window
    // keeps exactly this size.
    void setCanvasSize(int widthTwips, int heightTwips);
    // Widens the window, when its menu bar is wider, so that every item of
    // the bar shows (none behind the bar's "»").
    void fitMenuBar();
    // The width a window's title bar needs to show its title whole: the
    // title in a desktop's bold title font, the window's icon and its buttons.
    int titleBarWidth() const;
    // Lets the user make the window larger than its canvas size (never
    // smaller). The growing controls take the added width, and each its share
    // of the added height (controls below one move down with it); every other
    // control keeps its place relative to the nearest edge.
    struct Growing {
        QWidget *control;
        double heightShare;
    };
    void letControlsGrow(const QList<Growing> &growing);

    // Where the window's frame (title bar included) goes, always on the
    // screen. The place is taken when the window shows and again once the
    // desktop has put its frame around it, whose size is known only then.
    void setPlacement(std::function<QPoint()> frameTopLeft);
    void moveTo(int leftTwips, int topTwips); // in twips
    // Sits directly above the window of that name, left edges aligned.
    void placeAbove(const QString &otherName);
    template <typename Other>
    void placeAbove() { placeAbove(WindowRegistry::nameOf<Other>()); }
    // Outer (frame) geometry in pixels.
    void setOuterGeometry(const QRect &frame);

    // The window of this name closed and kept for its next opening, else a new one.
    template <typename Window>
    static Window *closedOrNew()
    {
        if (auto *window = qobject_cast<Window *>(findClosed(QString::fromLatin1(Window::staticMetaObject.className()))))
            return window;
        return new Window;
    }
    static void discardClosedWindows();

private:
    bool refusesMaximizing() const;

protected:
    QWidget *canvas() const { return m_canvas; }
    // Closing hides the window instead of deleting it, so that it opens again
    // without being built anew; its record views let go of the diary and the
    // controls bound to them show nothing until it loads again.
    void keepWhenClosed();
    virtual void onActivate() {}
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // A button on the canvas, at its place in twips.
    QPushButton *addButton(const QString &name, const QString &caption, int left, int top, int width, int height);
    // Esc closes the window.
    void closeOnEscape();
    // Tab visits the controls in this order.
    void setFocusOrder(const QList<QWidget *> &controls);

    // A month calendar on the canvas, small enough for the place the windows
    // give it (at left and top, in twips).
    QCalendarWidget *addCalendar(const QString &name, int left, int top);
    static void showYearFirst(QCalendarWidget *calendar);

    // Ties a label to the control it names, so that a screen reader speaks it.
    static void nameControl(QLabel *label, QWidget *control);

private:
    static FormWindow *findClosed(const QString &name);
    static void makeCompact(QCalendarWidget *calendar);
    QRect placedFrame() const; // where the placement puts the frame, on the screen
    void place();
    void placeOnceFramed();
    void growControls();
    void fitTitle();
    void widenCanvas(int width);

    QWidget *m_canvas;
    bool m_kept = false;
    int m_helpTopic;
    std::function<QPoint()> m_placement;
    QSize m_outerSize;
    QSize m_baseSize;
    QList<Growing> m_growing;
    QHash<QWidget *, QRect> m_baseGeometry;
};
