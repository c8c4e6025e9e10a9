#pragma once
#include "platform/messagebox.h"
#include "store/recordsource.h"

#include <QApplication>
#include <QDate>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QWidget;

class RecordView;

// A program directory of its own for one test: an empty diary, settings and
// the user's data folder in temporary folders, "today" fixed, and message boxes answered by the test.
class TestProgram
{
public:
    TestProgram();
    ~TestProgram();

    QString dir() const { return m_dir.path(); }
    QString diaryPath() const;
    QString executablePath() const { return dir() + QStringLiteral("/sonikki"); }

    // Message boxes shown so far; answers are taken from the queue (default Yes/OK).
    QList<MessageBox::Request> messages;
    QList<MessageBox::Answer> answers;
    QStringList messageTexts() const;

    struct Entry {
        QString date; // ISO, or empty for none
        QString title, key1, key2, text;
    };
    // Adds entries straight into the diary; returns their numbers.
    QList<qint64> addEntries(const QList<Entry> &entries, const QString &password = {});
    void setPassword(const QString &oldPassword, const QString &newPassword);

    // A record view on this diary, opened on the given source.
    std::unique_ptr<RecordView> view(const RecordSource &source, const QString &password = {},
                                     bool readOnly = false);

    static const QDate today; // 2026-12-13

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    QTemporaryDir m_userData; // stands in for ~/.local/share
};

// Another program holding the diary (the lockholder helper) until this ends:
// "shared" or "exclusive" under the open rule, or "writing", in the middle of
// a long write that lets nobody read.
class HeldDiary
{
public:
    HeldDiary(const QString &diaryPath, const QString &mode, const QString &password = {});
    ~HeldDiary();
    bool isHeld() const { return m_held; }

private:
    std::unique_ptr<QProcess> m_holder;
    bool m_held = false;
};

// What the user reads when another program holds the diary.
extern const QString kDiaryBusy;

// Types any text (Japanese included) into the focused control of a widget.
void typeText(QWidget *widget, const QString &text);

// The names of the controls Tab visits from the first one on (controls of a
// control, such as a calendar's parts, count as the control).
QStringList focusOrder(QWidget *first, int count);

// The shown top-level window of a class, or null.
template <typename Window>
Window *visibleWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Closes every top-level window and lets deferred deletions run.
void closeAllWindows();

// Leaves the diary as a crash in the middle of a save leaves it: some pages of
// the change written, the journal that undoes them beside it.
void leaveCrashJournal(const QString &diary);
