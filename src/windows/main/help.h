#pragma once
#include <QMap>
#include <QString>

class QWidget;

// The help file: a title line, then topics, each opened by a line
// "== N title" (N = 0 is the contents page). Paragraphs are separated by a
// blank line; a line starting with "・" is a list item; [[N]] links to topic N.
class HelpFile
{
public:
    static HelpFile load(const QString &path);
    bool isEmpty() const { return m_topics.isEmpty(); }
    bool hasTopic(int topic) const { return m_topics.contains(topic); }
    QString title() const { return m_title; }
    QString topicTitle(int topic) const { return m_topics.value(topic).first; }
    QString html(int topic) const; // the contents page when the topic is unknown

private:
    QString m_title;
    QMap<int, QPair<QString, QStringList>> m_topics; // number -> title, body lines
};

// The program's help window.
namespace Help {
void install();             // F1 anywhere opens the active window's topic
void openForActiveWindow(); // what every Help command does
void open(int topic);       // 0 opens the contents
void quit();                // closes the help window, if open
QWidget *window();          // the open help window, or null
int shownTopic();
} // namespace Help
