/*
 * Gives each test its own program: a temporary folder with a new empty diary, settings and user
 * data redirected into temporary folders, a fixed today, a reset shared state, and hooks that
 * answer password confirmation and message boxes as the test asks. The destructor closes the
 * windows and removes every hook, so nothing carries over into the next test. The helpers write
 * entries and passwords straight through Connection, without any window. HeldDiary runs the
 * lockholder child and waits for its "ready" line. leaveCrashJournal builds a diary caught in the
 * middle of a save.
 */
#include "testsupport.h"

#include "core/clock.h"
#include "platform/commondialog.h"
#include "platform/formwindow.h"
#include "platform/twips.h"
#include "core/sharedstate.h"
#include "store/backup.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "store/schema.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QWidget>

const QDate TestProgram::today(2026, 12, 13);

TestProgram::TestProgram()
{
    // Everything below lives in this folder, so it is checked first.
    QVERIFY(m_dir.isValid());
    QString error;
    // A constructor cannot report failure to the test, so a diary that cannot be created stops the
    // run.
    if (!Schema::createDiary(diaryPath(), &error))
        qFatal("cannot create the test diary: %s", qPrintable(error));
    // Both the native and the INI user settings go to the temporary folder, so no test reads or
    // writes the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_userData.path()));
    Clock::setFixedToday(today);
    // Values left by an earlier test, such as RecordToEdit or CurrentPassword, are cleared before
    // the program directory is set.
    shared() = SharedState();
    shared().setProgramDir(dir());
    // Asked for a new password again, the user types what is in the box.
    CommonDialog::setPasswordAgainHandler([]() -> std::optional<QString> {
        // Only a visible top-level window with a child named MaskEdBox1(1) supplies the answer, so
        // the confirmation always equals the new password typed. With no such window the handler
        // returns nullopt, which the password change treats as a cancel.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = window->findChild<QLineEdit *>(QStringLiteral("MaskEdBox1(1)")); box && window->isVisible())
                return box->text();
        return std::nullopt;
    });
    // Every request is recorded, and queued answers are used in order. Once the queue is empty, a
    // Yes/No question is answered Yes and any other box OK, so an unqueued question such as
    // deleting an old diary is accepted.
    MessageBox::setHandler([this](const MessageBox::Request &request) {
        messages << request;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return request.buttons == MessageBox::Buttons::YesNo ? MessageBox::Answer::Yes : MessageBox::Answer::Ok;
    });
}

// Every hook a test may set is taken away here, when the test ends, a failed
// check included: none leaks into the next test.
TestProgram::~TestProgram()
{
    // Windows are closed while the message handler is still set, so a box shown during closing is
    // still answered and recorded.
    closeAllWindows();
    // This runs in the body, before the members and their temporary folders are destroyed.
    DiaryBackup::waitForInstall();
    // The handler captures this object, so it must be cleared before the object goes away.
    MessageBox::setHandler({});
    CommonDialog::setPasswordAgainHandler({});
    CommonDialog::setColorHandler({});
    CommonDialog::setFontHandler({});
    Twips::setDpiOverride(0);
    Clock::setFixedToday({});
    KeyCache::clear();
}

QString TestProgram::diaryPath() const
{
    // The backup copy in the backup folder has the same file name, SODATA.mdb.
    return dir() + QStringLiteral("/SODATA.mdb");
}

QStringList TestProgram::messageTexts() const
{
    QStringList texts;
    for (const auto &m : messages)
        texts << m.text;
    return texts;
}

// All inserts run in one transaction. Empty strings are stored as NULL, so an entry with an empty
// date has no date. The numbers come back in the order given, so tests can index them by their
// position in the fixture.
QList<qint64> TestProgram::addEntries(const QList<Entry> &entries, const QString &password)
{
    auto connection = Connection::open(diaryPath(), Password(password), {});
    QList<qint64> ids;
    connection->exec("BEGIN");
    for (const Entry &e : entries) {
        auto orNull = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
        Query(*connection, "INSERT INTO 日記帳 (日付, タイトル, 検索キー１, 検索キー２, 日記) VALUES (?, ?, ?, ?, ?)")
            .bind(1, orNull(e.date)).bind(2, orNull(e.title)).bind(3, orNull(e.key1))
            .bind(4, orNull(e.key2)).bind(5, orNull(e.text)).run();
        ids << connection->lastInsertId();
    }
    connection->exec("COMMIT");
    return ids;
}

void TestProgram::setPassword(const QString &oldPassword, const QString &newPassword)
{
    // The first open option is the exclusive flag, the same one lockholder passes, so the change
    // runs on an exclusive connection.
    auto connection = Connection::open(diaryPath(), Password(oldPassword), {true, false});
    connection->changePassword(Password(oldPassword), Password(newPassword));
}

std::unique_ptr<RecordView> TestProgram::view(const RecordSource &source, const QString &password, bool readOnly)
{
    auto view = std::make_unique<RecordView>();
    view->setDatabasePath(diaryPath());
    view->setPassword(Password(password));
    view->setRecordSource(source);
    view->setReadOnly(readOnly);
    // Rows are loaded before the view is handed to the caller, who owns it.
    view->refresh();
    return view;
}

void closeAllWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
    // Windows are closed before they are discarded, and the deferred deletions are then run at
    // once rather than left to a later event loop.
    FormWindow::discardClosedWindows(); // each test starts with windows built anew
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent as the text of a Key_unknown press, so characters with no key code,
    // Japanese included, arrive as typed input.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList focusOrder(QWidget *first, int count)
{
    // Controls are the direct children of the first control's parent. Any widget deeper down, such
    // as a calendar's inner table, is counted as the control that contains it.
    QWidget *canvas = first->parentWidget();
    auto control = [canvas](QWidget *w) {
        while (w && w->parentWidget() != canvas)
            w = w->parentWidget();
        return w;
    };
    QStringList order;
    QWidget *w = first;
    // The focus chain is circular, so the 1000-step guard ends the walk when fewer than count
    // controls can take Tab focus. A control reached again through one of its parts is listed only
    // once.
    for (int guard = 0; order.size() < count && guard < 1000; ++guard, w = w->nextInFocusChain()) {
        QWidget *c = control(w);
        if (c && c->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !order.contains(c->objectName()))
            order << c->objectName();
    }
    return order;
}

// Tests compare this with the text the windows show, so the two must match exactly.
const QString kDiaryBusy = QStringLiteral("日記帳は他のプログラムが使用中です。\r\nしばらくしてから、もう一度お試し下さい。");

HeldDiary::HeldDiary(const QString &diaryPath, const QString &mode, const QString &password)
    : m_holder(std::make_unique<QProcess>())
{
    // The helper is expected next to the test executable. The mode and password are passed as its
    // arguments.
    m_holder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/lockholder"), {diaryPath, mode, password});
    // The diary counts as held only if the child's first line, within 10 seconds, is "ready". A
    // "failed N" line or silence leaves isHeld false.
    m_held = m_holder->waitForReadyRead(10000) && m_holder->readLine().trimmed() == "ready";
}

HeldDiary::~HeldDiary()
{
    // Closing the child's standard input ends its read loop, and the child then releases the
    // diary.
    m_holder->closeWriteChannel();
    m_holder->waitForFinished(10000);
}

void leaveCrashJournal(const QString &diary)
{
    const QString work = diary + ".work";
    QVERIFY(QFile::copy(diary, work));
    {
        auto connection = Connection::open(work, {}, {});
        // With a small page cache the update cannot stay in memory, so changed pages reach the
        // file while the transaction is still open.
        connection->exec("PRAGMA cache_size = 10"); // the change spills into the file before it commits
        connection->exec("BEGIN");
        connection->exec("UPDATE 日記帳 SET 日記 = 日記 || '書きかけ'");
        // The diary and its journal are copied while the work copy's transaction is still open, so
        // the copies hold half-written pages and the journal that undoes them.
        QFile::remove(diary);
        QVERIFY(QFile::copy(work, diary));
        QVERIFY(QFile::copy(work + "-journal", diary + "-journal"));
        // Rolling back only restores the work copy, which is then removed. The diary keeps the
        // crash state.
        connection->exec("ROLLBACK");
    }
    QFile::remove(work);
}
