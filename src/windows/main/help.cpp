/*
 * Reads a plain-text help file into numbered topics, renders one topic at a time as simple HTML,
 * and shows it in one help window shared by the whole program. The window, its browser, the parsed
 * file and the shown topic live in one static state. open() builds the window and loads the file
 * only when no window exists. The window deletes itself on close, so the next open reads the file
 * again.
 */
#include "help.h"

#include "platform/formwindow.h"
#include "platform/icons.h"
#include "core/sharedstate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpFile HelpFile::load(const QString &path)
{
    HelpFile help;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return help;
    // Lines are trimmed, so indentation is lost and a line of spaces counts as blank.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Example: "== 2 Saving" starts topic 2 titled "Saving". A repeated number renames that topic
    // and appends to its body.
    static const QRegularExpression heading(QStringLiteral("^==\\s*(\\d+)\\s+(.*)$"));
    int topic = -1;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const QRegularExpressionMatch match = heading.match(line);
        if (match.hasMatch()) {
            topic = match.captured(1).toInt();
            help.m_topics[topic].first = match.captured(2);
        } else if (topic >= 0) {
            help.m_topics[topic].second << line;
        } else if (help.m_title.isEmpty() && !line.isEmpty()) {
            help.m_title = line;
        }
    }
    return help;
}

QString HelpFile::html(int topic) const
{
    // An unknown topic falls back to the contents page. With no topic 0 either, the heading and
    // text are empty and only the list of other topics follows.
    if (!m_topics.contains(topic))
        topic = 0;
    static const QRegularExpression link(QStringLiteral("\\[\\[(\\d+)\\]\\]"));
    QString body;
    bool inList = false;
    QString paragraph;
    auto flush = [&] {
        if (!paragraph.isEmpty())
            body += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>");
        paragraph.clear();
    };
    for (const QString &line : m_topics.value(topic).second) {
        const bool item = line.startsWith(QStringLiteral("・"));
        // Consecutive plain lines join into one paragraph with no separator between them; a blank
        // line or a list item ends it.
        if (item || line.isEmpty())
            flush();
        // The list opens and closes with the item state, so a blank line between items splits
        // them: "・a", "", "・b" gives two separate one-item lists.
        if (item != inList) {
            body += item ? QStringLiteral("<ul>") : QStringLiteral("</ul>");
            inList = item;
        }
        // Escaping comes before links are inserted, so the file's text shows literally while the
        // inserted anchors stay markup. For example, [[3]] becomes a link labelled with topic 3's
        // title.
        QString escaped = line.toHtmlEscaped();
        QRegularExpressionMatchIterator it = link.globalMatch(escaped);
        QString linked;
        int from = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int target = m.captured(1).toInt();
            linked += escaped.mid(from, m.capturedStart() - from)
                      + QStringLiteral("<a href=\"topic:%1\">%2</a>").arg(target).arg(topicTitle(target).toHtmlEscaped());
            from = m.capturedEnd();
        }
        escaped = linked + escaped.mid(from);
        // mid(1) drops the leading bullet, which is still the first character after linking.
        if (item)
            body += QStringLiteral("<li>") + escaped.mid(1) + QStringLiteral("</li>");
        else if (!line.isEmpty())
            paragraph += escaped;
    }
    flush();
    if (inList)
        body += QStringLiteral("</ul>");
    if (topic == 0) {
        body += QStringLiteral("<ul>");
        for (auto it = m_topics.cbegin(); it != m_topics.cend(); ++it) {
            if (it.key() != 0)
                body += QStringLiteral("<li><a href=\"topic:%1\">%2</a></li>").arg(it.key()).arg(it.value().first.toHtmlEscaped());
        }
        body += QStringLiteral("</ul>");
    } else {
        body += QStringLiteral("<p><a href=\"topic:0\">%1</a></p>").arg(topicTitle(0).toHtmlEscaped());
    }
    return QStringLiteral("<h2>%1</h2>").arg(topicTitle(topic).toHtmlEscaped()) + body;
}

namespace Help {
namespace {
struct HelpState {
    QPointer<QWidget> window;
    QPointer<QTextBrowser> browser;
    HelpFile file;
    int topic = -1;
};

HelpState &state()
{
    static HelpState s;
    return s;
}

void show(int topic)
{
    HelpState &s = state();
    s.topic = topic;
    QString html = s.file.isEmpty()
        ? QStringLiteral("<p>ヘルプファイル「%1」が読めません。</p>").arg(shared().HelpFilePath.toHtmlEscaped())
        : s.file.html(topic);
    // The diary's location is added on the contents page and whenever the requested topic is
    // missing, including when the file could not be read.
    if (topic == 0 || !s.file.hasTopic(topic))
        html += QStringLiteral("<p>この日記帳の保存場所：%1</p>").arg(QDir::toNativeSeparators(shared().DiaryDir).toHtmlEscaped());
    s.browser->setHtml(html);
}

class F1Filter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses delivered to widgets open help. The press is consumed, so the focused
        // control never sees F1.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
            && watched->isWidgetType()) {
            openForActiveWindow();
            return true;
        }
        return false;
    }
};
} // namespace

void install()
{
    qApp->installEventFilter(new F1Filter);
}

void openForActiveWindow()
{
    const auto *form = qobject_cast<const FormWindow *>(QApplication::activeWindow());
    // A window that is not a FormWindow, the help window included, gets the contents page.
    open(form ? form->helpTopic() : 0);
}

void open(int topic)
{
    HelpState &s = state();
    if (!s.window) {
        s.file = HelpFile::load(shared().HelpFilePath);
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("HELP"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(s.file.title().isEmpty() ? QStringLiteral("そ：日記帳 ヘルプ") : s.file.title());
        window->setWindowIcon(Icons::program());
        auto *browser = new QTextBrowser(window);
        browser->setAccessibleName(QStringLiteral("ヘルプ"));
        // Links are handled here instead of being followed: topic: URLs render the page again, and
        // other schemes do nothing.
        browser->setOpenLinks(false);
        browser->document()->setDocumentMargin(12);
        QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [](const QUrl &url) {
            if (url.scheme() == QLatin1String("topic"))
                show(url.path().toInt());
        });
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window->resize(560, 480);
        new QShortcut(QKeySequence(Qt::Key_Escape), window, window, &QWidget::close);
        s.window = window;
        s.browser = browser;
    }
    show(topic);
    s.window->showNormal();
    s.window->raise();
    s.window->activateWindow();
}

void quit()
{
    if (state().window)
        state().window->close();
}

QWidget *window()
{
    return state().window;
}

int shownTopic()
{
    // -1 means no help window is open, even if a topic was shown before.
    return state().window ? state().topic : -1;
}
} // namespace Help
