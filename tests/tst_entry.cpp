#include "testsupport.h"

#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "store/connection.h"
#include "store/recordview.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QToolButton>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QTableView>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {
// What a screen reader speaks for a control: the label tied to it, else its name.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        return {};
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? iface->text(QAccessible::Name) : labels.first().first->text(QAccessible::Name);
}

// The entry window as the user opens it: from the launcher, and active.
D_WRITE *openEntry()
{
    D_MAIN *main = D_MAIN::open();
    QApplication::setActiveWindow(main);
    QCoreApplication::processEvents();
    main->Command1->click();
    QCoreApplication::processEvents();
    D_WRITE *window = visibleWindow<D_WRITE>();
    if (window)
        QApplication::setActiveWindow(window);
    return window;
}

// Returns to the window from another of the program's windows.
void reactivate(D_WRITE *window)
{
    QApplication::setActiveWindow(D_MAIN::open());
    QApplication::setActiveWindow(window);
}

void focusInto(QWidget *control)
{
    control->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}

void replaceText(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
    }
    typeText(control, text);
}

// Clicks a day of the month a calendar shows, as the mouse does.
void clickDay(QCalendarWidget *calendar, int day)
{
    auto *days = calendar->findChild<QTableView *>();
    QAbstractItemModel *model = days->model();
    for (int row = 1; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const bool thisMonth = (row > 1 || index.data().toInt() < 8) && (row < 5 || index.data().toInt() > 20);
            if (index.data().toInt() == day && thisMonth) {
                QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(index).center());
                return;
            }
        }
    }
    QFAIL("no such day shown");
}

TestProgram::Entry stored(TestProgram &program, qint64 id)
{
    auto view = program.view(RecordSource::oneEntry(id));
    return {view->value(Field::Date).toDate().toString(Qt::ISODate), view->text(Field::Title),
            view->text(Field::Key1), view->text(Field::Key2), view->text(Field::Text)};
}
} // namespace

class EntryWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Startup::prepareApplication(); }
    void layoutAndNames();
    void emptyDiaryAppendsTodaysEntry();
    void deletingTheOnlyEntry();
    void steppingStopsAtTheEnds();
    void typedDateIsStoredOnEnter();
    void dateThatDoesNotConvert();
    void pastedCharactersStoredExactly();
    void keysForTheButtons();
    void calendarLeadsToTheDay();
    void emptyAddedEntriesAreRemoved();
    void sameDayInEarlierYears();
    void lineBreaksKeptAsStored_data();
    void lineBreaksKeptAsStored();
    void typedDateForms_data();
    void typedDateForms();
    void newTitleJoinsTheList();
    void undoRestoresStoredText();
    void closingSaves();
    void opensTheEntryAskedFor();
    void reopeningRestoresTheSameWindow();
    void closedAndOpenedAgainStartsAfresh();
    void entrySurvivesRestart();
    void largeAndUnusualTextsShownExactly();
    void busyDiaryIsSaid();
    void typedTextIsKeptForRecovery();
    void draftsBelongToTheirCopy();
    void stopSignalSavesTheEntry();
    void stopSignalDuringTheQuestionKeepsTheText();
    void sessionEndThatGoesOnStillAsks();
    void saveElsewhereIsNeverOverwrittenUnseen_data();
    void saveElsewhereIsNeverOverwrittenUnseen();
};

void EntryWindowTest::layoutAndNames()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "t", "", "", "x"}});
    D_WRITE *w = openEntry();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("日記を付ける"));
    QCOMPARE(w->pos(), QPoint(Twips::toPixels(100), Twips::toPixels(100)));
    QCOMPARE(accessibleName(w->Text2), QString("日記"));
    QCOMPARE(accessibleName(w->Text3), QString("日付"));
    QCOMPARE(accessibleName(w->DBCombo1), QString("タイトル"));
    QCOMPARE(accessibleName(w->DBCombo4), QString("検索キー１"));
    QCOMPARE(accessibleName(w->Command5), QString("次"));
    // A picker keeps its label's name once a value is typed, and so does the
    // text box inside it, which holds the focus.
    typeText(w->DBCombo1->lineEdit(), "旅の記録");
    for (QObject *picker : {static_cast<QObject *>(w->DBCombo1), static_cast<QObject *>(w->DBCombo1->lineEdit())})
        QCOMPARE(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name), QString("タイトル"));
    QVERIFY(!w->Command3->icon().isNull());
    QVERIFY(!w->Text1->isVisible());

    const QStringList order = focusOrder(w->Text3, 18);
    QCOMPARE(order, (QStringList{"Text3", "Command12", "DBCombo1", "DBCombo4", "DBCombo2", "Text2", "Calendar1", "Command1",
                                 "Command3", "Command4", "Command5", "Command6", "Command7", "Command8",
                                 "Command9", "Command10", "Command2", "Command11"}));
}

void EntryWindowTest::emptyDiaryAppendsTodaysEntry()
{
    TestProgram program;
    D_WRITE *w = openEntry();
    QVERIFY(!w->Label1->text().isEmpty());
    const qint64 id = w->Label1->text().toLongLong();
    QVERIFY(id > 0);
    QCOMPARE(w->Text3->text(), QString("2026年12月13日（日）"));
    QCOMPARE(QApplication::focusWidget(), w->Text2);
    QCOMPARE(stored(program, id).date, QString("2026-12-13"));
    QVERIFY(program.messages.isEmpty());
}

void EntryWindowTest::deletingTheOnlyEntry()
{
    TestProgram program;
    D_WRITE *w = openEntry();
    const qint64 first = w->Label1->text().toLongLong();
    program.answers << MessageBox::Answer::No;
    w->Command10->click();
    QCOMPARE(w->Label1->text().toLongLong(), first);
    QCOMPARE(program.messages.size(), 1);
    QCOMPARE(program.messages[0].text, QString("データを削除しますか？"));
    QCOMPARE(program.messages[0].caption, QString("選択表示"));
    QCOMPARE(program.messages[0].buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(program.messages[0].icon, MessageBox::Icon::Question);

    w->Command10->click(); // yes
    QCOMPARE(w->Label1->text(), QString());
    QCOMPARE(program.view(RecordSource::allEntries())->rowCount(), 0);
    reactivate(w);
    QVERIFY(w->Label1->text().toLongLong() > first);
    QCOMPARE(w->Text3->text(), QString("2026年12月13日（日）"));
    QCOMPARE(program.view(RecordSource::allEntries())->rowCount(), 1);
}

void EntryWindowTest::steppingStopsAtTheEnds()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}, {"2026-01-02", "二", "", "", "b"}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->Label1->text().toLongLong(), ids[0]);
    w->Command4->click(); // 前 on the first
    QCOMPARE(w->Label1->text().toLongLong(), ids[0]);
    w->Command5->click();
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
    QCOMPARE(w->DBCombo1->currentText(), QString("二"));
    QCOMPARE(w->Text3->text(), QString("2026年1月2日（金）"));
    w->Command5->click(); // 次 on the last
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
    w->Command3->click();
    QCOMPARE(w->Label1->text().toLongLong(), ids[0]);
    w->Command6->click();
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
    QVERIFY(program.messages.isEmpty());
}

void EntryWindowTest::typedDateIsStoredOnEnter()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}, {"2026-01-02", "二", "", "", "b"}});
    D_WRITE *w = openEntry();

    // Without Enter nothing is stored, and moving away shows the other row's date.
    replaceText(w->Text3, "2020/02/02");
    w->Command5->click();
    QCOMPARE(w->Text3->text(), QString("2026年1月2日（金）"));
    QCOMPARE(stored(program, ids[0]).date, QString("2026-01-01"));

    replaceText(w->Text3, "2025/7/8");
    QTest::keyClick(w->Text3, Qt::Key_Return);
    QVERIFY(w->DBCombo1->hasFocus());
    QCOMPARE(w->Text3->text(), QString("2025年7月8日（火）"));
    w->Command7->click();
    QCOMPARE(stored(program, ids[1]).date, QString("2025-07-08"));
    QVERIFY(program.messages.isEmpty());
}

void EntryWindowTest::dateThatDoesNotConvert()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}});
    D_WRITE *w = openEntry();
    replaceText(w->Text3, "あした");
    QTest::keyClick(w->Text3, Qt::Key_Return);
    focusInto(w->Text2);
    QCOMPARE(program.messages.size(), 1); // the commit on entering the text fails already
    QVERIFY(program.messages[0].text.endsWith("何かデータを入力するか取消すか一度終了して下さい。"));
    replaceText(w->Text2, "大事な本文");
    w->Command7->click();
    QCOMPARE(program.messages.size(), 2);
    QCOMPARE(program.messages[1].text,
             QString("前の「▼」入力が正常に出来なかったので\r\nもう一度やり直して下さい。\r\n何かデータを入力するか取消すか一度終了して下さい。"));
    QCOMPARE(program.messages[1].icon, MessageBox::Icon::Warning);
    QCOMPARE(stored(program, ids[0]).date, QString("2026-01-01"));
    QCOMPARE(w->Text2->toPlainText(), QString("大事な本文"));

    // Closing keeps the text and the last good date.
    w->close();
    QCOMPARE(stored(program, ids[0]).text, QString("大事な本文"));
    QCOMPARE(stored(program, ids[0]).date, QString("2026-01-01"));
}

void EntryWindowTest::newTitleJoinsTheList()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "旅行", "", "", "a"}, {"2026-01-02", "", "", "", "b"}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->DBCombo1->count(), 1);
    w->Command5->click();
    typeText(w->DBCombo1->lineEdit(), "読書");
    w->Command7->click();
    QStringList items;
    for (int i = 0; i < w->DBCombo1->count(); ++i)
        items << w->DBCombo1->itemText(i);
    QCOMPARE(items, (QStringList{"旅行", "読書"}));
    QCOMPARE(w->DBCombo1->currentText(), QString("読書"));
}

void EntryWindowTest::undoRestoresStoredText()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "一", "", "", "元の本文"}});
    D_WRITE *w = openEntry();
    replaceText(w->Text2, "書きかけ");
    w->Command8->click();
    QCOMPARE(w->Text2->toPlainText(), QString("元の本文"));
}

void EntryWindowTest::closingSaves()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}});
    D_WRITE *w = openEntry();
    replaceText(w->Text2, "閉じる前の本文");
    D_MAIN::open()->close(); // closing the launcher closes and saves the entry window
    QVERIFY(!w->isVisible());
    QCOMPARE(stored(program, ids[0]).text, QString("閉じる前の本文"));
}

void EntryWindowTest::opensTheEntryAskedFor()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}, {"2026-01-02", "二", "", "", "b"}});
    shared().RecordToEdit = ids[1];
    D_WRITE *w = openEntry();
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
    w->Command4->click(); // only that one entry is in the window
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
}

void EntryWindowTest::reopeningRestoresTheSameWindow()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}, {"2026-01-02", "二", "", "", "b"}});
    D_WRITE *w = openEntry();
    w->Command5->click();
    w->showMinimized();
    shared().RecordToEdit = ids[0]; // asked for once it is open: not taken up
    D_MAIN::open()->Command1->click();
    QCOMPARE(WindowRegistry::find<D_WRITE>(), w);
    QVERIFY(!w->isMinimized());
    QCOMPARE(w->Label1->text().toLongLong(), ids[1]);
}

void EntryWindowTest::closedAndOpenedAgainStartsAfresh()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}, {"2026-01-02", "二", "", "", "b"}});
    D_WRITE *w = openEntry();
    w->Text2->moveCursor(QTextCursor::End);
    w->Command5->click();
    replaceText(w->Text2, "二日目の本文");
    w->Command11->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(stored(program, ids[1]).text, QString("二日目の本文"));

    // Opened again it shows the first entry, as a new window does, with
    // nothing to undo from before; the diary was let go meanwhile.
    Connection::open(program.diaryPath(), {}, {true, false});
    D_WRITE *again = openEntry();
    QCOMPARE(again, w); // the same window, not built anew
    QCOMPARE(again->Label1->text().toLongLong(), ids[0]);
    QCOMPARE(again->Text2->toPlainText(), QString("a"));
    QCOMPARE(again->Text2->textCursor().position(), 0);
    QVERIFY(!again->Text2->document()->isUndoAvailable());
    QCOMPARE(QApplication::focusWidget(), again->Text2);

    // With the diary emptied meanwhile, it appends today's entry as a new window does.
    again->Command11->click();
    {
        auto connection = Connection::open(program.diaryPath(), {}, {});
        connection->exec("DELETE FROM 日記帳");
    }
    D_WRITE *third = openEntry();
    QCOMPARE(third, w);
    QVERIFY(third->Label1->text().toLongLong() > ids[1]);
    QCOMPARE(third->Text3->text(), QString("2026年12月13日（日）"));
    QCOMPARE(third->Text2->toPlainText(), QString());
}

void EntryWindowTest::entrySurvivesRestart()
{
    TestProgram program;
    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    D_WRITE *w = openEntry();
    const qint64 id = w->Label1->text().toLongLong();
    const QString text = QString::fromUtf8("一行目 😀\n\t二行目 𠮷\n");
    replaceText(w->Text3, "2026/12/24");
    QTest::keyClick(w->Text3, Qt::Key_Return);
    typeText(w->DBCombo1->lineEdit(), "聖夜");
    typeText(w->DBCombo4->lineEdit(), "冬");
    typeText(w->DBCombo2->lineEdit(), "家族");
    focusInto(w->Text2);
    w->Text2->setPlainText(text); // pasted
    w->Command11->click();
    closeAllWindows();

    QCOMPARE(Startup::run(program.executablePath()), Startup::Result::LauncherShown);
    w = openEntry();
    QCOMPARE(w->Label1->text().toLongLong(), id);
    QCOMPARE(w->Text3->text(), QString("2026年12月24日（木）"));
    QCOMPARE(w->DBCombo1->currentText(), QString("聖夜"));
    QCOMPARE(w->DBCombo4->currentText(), QString("冬"));
    QCOMPARE(w->DBCombo2->currentText(), QString("家族"));
    QCOMPARE(w->Text2->toPlainText(), text);
}

void EntryWindowTest::largeAndUnusualTextsShownExactly()
{
    TestProgram program;
    const QString unusual = QString::fromUtf8("\t😀 𠮷 \U0001D11E \U000E0001 \U0010FFFD\n\n空行のあと\r\nCRLF");
    const QString large = QString("一行の日記。\n").repeated(150000) + unusual; // about a megabyte
    const auto ids = program.addEntries({{"2026-01-01", unusual, "", "", large}, {"2026-01-02", "", "", "", ""}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->DBCombo1->currentText(), unusual);
    QCOMPARE(w->Text2->toPlainText(), QString(large).replace("\r\n", "\n"));
    QTextCursor cursor = w->Text2->textCursor();
    cursor.setPosition(12);
    w->Text2->setTextCursor(cursor);
    focusInto(w->Text3);
    focusInto(w->Text2); // the row is committed and shown again...
    QCOMPARE(w->Text2->textCursor().position(), 12); // ...with the cursor where it was
    w->Command5->click();
    QCOMPARE(w->Text2->toPlainText(), QString());
    QCOMPARE(w->Text3->text(), QString("2026年1月2日（金）"));
    w->Command4->click();
    w->close();
    QCOMPARE(stored(program, ids[0]).text, large); // looking never rewrites an entry
    QCOMPARE(stored(program, ids[0]).title, unusual);
}

// A no-break space and a line separator reach the diary as they are, and
// come back so.
// A day with entries, clicked or chosen with the keys and Enter, shows its
// first entry by number, the next of the day one 次 away; a day without one
// offers to add it. The calendar follows the entry shown.
void EntryWindowTest::calendarLeadsToTheDay()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-12-01", "一日", "", "", "a"}, {"2026-12-05", "五日", "", "", "b"},
                                         {"2026-12-05", "五日その二", "", "", "c"}, {"2026-12-24", "聖夜", "", "", "d"}});
    D_WRITE *w = openEntry();
    w->show();
    QApplication::setActiveWindow(w);
    QCOMPARE(w->Calendar1->selectedDate(), QDate(2026, 12, 1));

    focusInto(w->Calendar1);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w->Calendar1->findChild<QTableView *>(), Qt::Key_Right);
    QCOMPARE(w->Data1->currentId(), ids[0]); // moving through the days alone leads nowhere
    QTest::keyClick(w->Calendar1->findChild<QTableView *>(), Qt::Key_Return);
    QCOMPARE(w->Data1->currentId(), ids[1]);
    w->Command5->click(); // 次
    QCOMPARE(w->Data1->currentId(), ids[2]);

    clickDay(w->Calendar1, 24);
    QCOMPARE(w->Data1->currentId(), ids[3]);
    QCOMPARE(w->Calendar1->selectedDate(), QDate(2026, 12, 24));
    QVERIFY(program.messages.isEmpty());

    program.answers << MessageBox::Answer::No;
    clickDay(w->Calendar1, 20);
    QCOMPARE(program.messageTexts(), QStringList{"2026年12月20日（日）の日記はありません。\r\nこの日の日記を追加しますか？"});
    QCOMPARE(w->Data1->currentId(), ids[3]);
    QCOMPARE(program.view(RecordSource::allEntries())->rowCount(), 4);
    clickDay(w->Calendar1, 20); // yes
    QVERIFY(w->Data1->currentId() > ids[3]);
    QCOMPARE(w->Text3->text(), QString("2026年12月20日（日）"));
    QCOMPARE(QApplication::focusWidget(), w->Text2);
    typeText(w->Text2, "冬至の前");
    w->Command7->click();
    QCOMPARE(stored(program, w->Data1->currentId()).date, QString("2026-12-20"));
    w->close();

    // Opened on one entry from the browse window, it then steps through all.
    shared().RecordToEdit = ids[3];
    w = openEntry();
    QCOMPARE(w->Data1->currentId(), ids[3]);
    clickDay(w->Calendar1, 5);
    QCOMPARE(w->Data1->currentId(), ids[1]);
    w->Command5->click();
    QCOMPARE(w->Data1->currentId(), ids[2]);
}

// An entry added here and left without a title, keys or text goes when the
// window moves away from it or closes; one with anything in it stays, and so
// does an empty entry the window did not add.
void EntryWindowTest::emptyAddedEntriesAreRemoved()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-12-01", "一日", "", "", "a"}, {"2026-12-02", "", "", "", ""}});
    const auto entries = [&] { return program.view(RecordSource::allEntries())->rowCount(); };
    const auto press = [](QWidget *where, Qt::Key key) { QTest::keyClick(where, key, Qt::ControlModifier); };
    D_WRITE *w = openEntry();
    w->show();
    QApplication::setActiveWindow(w);
    focusInto(w->Text2);
    press(w->Text2, Qt::Key_PageDown); // the empty entry made elsewhere
    press(w->Text2, Qt::Key_PageUp);
    QCOMPARE(entries(), 2);

    press(w->Text2, Qt::Key_N); // 追加
    const qint64 added = w->Data1->currentId();
    QCOMPARE(entries(), 3);
    press(w->Text2, Qt::Key_PageUp); // 前
    QCOMPARE(w->Data1->currentId(), ids[1]);
    QCOMPARE(entries(), 2);
    QCOMPARE(w->Data1->rowOf(added), -1);

    press(w->Text2, Qt::Key_N);
    press(w->Text2, Qt::Key_N); // the first of the two goes
    QCOMPARE(entries(), 3);
    typeText(w->DBCombo4->lineEdit(), "鍵"); // a key alone keeps it
    QTest::mouseClick(w->Command3, Qt::LeftButton); // 先頭
    QCOMPARE(entries(), 3);

    QTest::mouseClick(w->Command9, Qt::LeftButton); // 追加
    typeText(w->Text2, "  ");
    QTest::mouseClick(w->Command11, Qt::LeftButton); // 終了: blanks alone are nothing
    QVERIFY(!w->isVisible());
    QCOMPARE(entries(), 3);
    QVERIFY(program.messages.isEmpty());
}

// The entries of the shown entry's month and day, in every year, newest
// first in the browse window; a second click on the date heading turns them.
void EntryWindowTest::sameDayInEarlierYears()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2024-12-13", "三年前", "", "", ""}, {"2026-12-13", "今年", "", "", ""},
                                         {"2025-12-14", "翌日", "", "", ""}, {"2025-12-13", "去年", "", "", ""},
                                         {"2020-02-29", "閏日", "", "", ""}, {"2024-02-29", "閏日", "", "", ""},
                                         {"2023-03-01", "三月一日", "", "", ""}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->Data1->currentId(), ids[0]);
    QTest::mouseClick(w->Command12, Qt::LeftButton); // 過去のこの日
    auto *browse = WindowRegistry::find<D_PRN>();
    QVERIFY(browse && browse->isVisible());
    const auto listed = [browse] {
        QList<qint64> shown;
        for (int row = 0; row < browse->DBGrid1->model()->rowCount(); ++row)
            shown << browse->DBGrid1->model()->index(row, 0).data().toLongLong();
        return shown;
    };
    QCOMPARE(listed(), (QList<qint64>{ids[1], ids[3], ids[0]}));
    QCOMPARE(browse->DBGrid1->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(browse->DBGrid1->horizontalHeader()->sortIndicatorSection(), 1);
    QHeaderView *header = browse->DBGrid1->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(listed(), (QList<qint64>{ids[0], ids[3], ids[1]}));

    QApplication::setActiveWindow(w);
    QTest::mouseClick(w->Command6, Qt::LeftButton); // 最後, then back to a leap day
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QTest::mouseClick(w->Command12, Qt::LeftButton);
    QCOMPARE(listed(), (QList<qint64>{ids[5], ids[4]}));
    QVERIFY(program.messages.isEmpty());
}

// Keys move through the diary, save, add and search, from any field; in the
// text box, Ctrl+Home and Ctrl+End stay the box's own. The tooltips say them.
void EntryWindowTest::keysForTheButtons()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "一日目"}, {"2026-01-02", "二", "", "", "二日目"},
                                         {"2026-01-03", "三", "", "", "三日目"}});
    D_WRITE *w = openEntry();
    w->show();
    QApplication::setActiveWindow(w);
    QCOMPARE(w->Data1->currentId(), ids[0]);
    const auto press = [](QWidget *where, Qt::Key key) { QTest::keyClick(where, key, Qt::ControlModifier); };
    focusInto(w->DBCombo1->lineEdit());
    press(w->DBCombo1->lineEdit(), Qt::Key_PageDown);
    QCOMPARE(w->Data1->currentId(), ids[1]);
    press(w->DBCombo1->lineEdit(), Qt::Key_End);
    QCOMPARE(w->Data1->currentId(), ids[2]);
    press(w->DBCombo1->lineEdit(), Qt::Key_PageUp);
    QCOMPARE(w->Data1->currentId(), ids[1]);
    press(w->DBCombo1->lineEdit(), Qt::Key_Home);
    QCOMPARE(w->Data1->currentId(), ids[0]);

    focusInto(w->Text2);
    QTest::keyClick(w->Text2, Qt::Key_End, Qt::ControlModifier); // the box's own: its last line
    QCOMPARE(w->Data1->currentId(), ids[0]);
    typeText(w->Text2, "、追記");
    press(w->Text2, Qt::Key_S);
    QCOMPARE(stored(program, ids[0]).text, QString("一日目、追記"));
    press(w->Text2, Qt::Key_PageDown); // also from the text box
    QCOMPARE(w->Data1->currentId(), ids[1]);
    press(w->Text2, Qt::Key_N);
    QVERIFY(w->Data1->currentId() > ids[2]);

    QCOMPARE(w->Command7->toolTip(), QString("保存（Ctrl+S）"));
    QCOMPARE(w->Command5->toolTip(), QString("次（Ctrl+PgDown）"));
    QCOMPARE(w->Command9->toolTip(), QString("追加（Ctrl+N）"));

    press(w->Text2, Qt::Key_F);
    auto *browse = WindowRegistry::find<D_PRN>();
    QVERIFY(browse && browse->isVisible());
    QCOMPARE(browse->focusWidget(), static_cast<QWidget *>(browse->Text3));
    browse->close();
    w->close();
}

void EntryWindowTest::lineBreaksKeptAsStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typeInText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF, another field edited") << "一行目\r\n二行目" << false << "一行目\r\n二行目";
    QTest::newRow("CR LF, the text edited") << "一行目\r\n二行目" << true << "一行目\r\n二行目\r\n三";
    QTest::newRow("LF, the text edited") << "一行目\n二行目" << true << "一行目\n二行目\n三";
}

// An entry keeps its own line breaks (the old Windows diaries and imported
// texts hold CR LF): a save changes only what the user changed.
void EntryWindowTest::lineBreaksKeptAsStored()
{
    QFETCH(QString, text);
    QFETCH(bool, typeInText);
    QFETCH(QString, expected);
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", text}});
    D_WRITE *w = openEntry();
    if (typeInText) {
        focusInto(w->Text2);
        QTest::keyClick(w->Text2, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(w->Text2, Qt::Key_Return);
        typeText(w->Text2, "三");
    } else {
        focusInto(w->DBCombo1->lineEdit());
        typeText(w->DBCombo1->lineEdit(), "名");
    }
    w->Command7->click(); // 保存
    QCOMPARE(stored(program, ids[0]).text, expected);
    w->close();
}

void EntryWindowTest::pastedCharactersStoredExactly()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "", "", "", ""}});
    D_WRITE *w = openEntry();
    const QString pasted = QString::fromUtf8("一\u00a0二\u2028三\n四\u3000五");
    focusInto(w->Text2);
    w->Text2->insertPlainText(pasted); // as a paste does
    w->Command7->click(); // 保存
    QCOMPARE(stored(program, ids[0]).text, pasted);
    w->close();
    w = openEntry();
    w->Command7->click(); // shown again and saved again: unchanged
    QCOMPARE(stored(program, ids[0]).text, pasted);
}

void EntryWindowTest::typedDateForms_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("full") << "2026/12/24" << "2026-12-24";
    QTest::newRow("month and day: this year") << "3/14" << "2026-03-14";
    QTest::newRow("月日 of this year") << "3月14日" << "2026-03-14";
    QTest::newRow("two-digit year, 20xx") << "26/5/6" << "2026-05-06";
    QTest::newRow("two-digit year 29") << "29/1/1" << "2029-01-01";
    QTest::newRow("two-digit year 30 is 1930") << "30/1/1" << "1930-01-01";
    QTest::newRow("two-digit year 99") << "99-12-31" << "1999-12-31";
    QTest::newRow("年月日") << "2025年7月8日" << "2025-07-08";
    QTest::newRow("with the weekday shown") << "2025年7月8日（火）" << "2025-07-08";
    QTest::newRow("weekday in half-width brackets") << "2025/7/8 (火曜日)" << "2025-07-08";
    QTest::newRow("a weekday alone") << "（火）" << "";
    QTest::newRow("full-width") << "２０２６／１２／２４" << "2026-12-24";
    QTest::newRow("full-width month and day") << "１２／２４" << "2026-12-24";
    QTest::newRow("middle dot of an input method") << "2026・12・24" << "2026-12-24";
    QTest::newRow("middle dot, month and day") << "12・24" << "2026-12-24";
    QTest::newRow("no such day") << "2/30" << "";
    QTest::newRow("no such month") << "13/1" << "";
    QTest::newRow("a word") << "あした" << "";
    QTest::newRow("day alone") << "14" << "";
    QTest::newRow("three parts of nonsense") << "1/2/3/4" << "";
}

void EntryWindowTest::typedDateForms()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "一", "", "", "a"}});
    D_WRITE *w = openEntry();
    replaceText(w->Text3, typed);
    QTest::keyClick(w->Text3, Qt::Key_Return);
    w->Command7->click(); // 保存
    QCOMPARE(::stored(program, ids[0]).date, stored.isEmpty() ? QString("2026-01-01") : stored);
    QCOMPARE(program.messages.isEmpty(), !stored.isEmpty());
}

// Another program writes for a long time: turning a page or saving says so at
// once and changes nothing; closing keeps the window open rather than lose
// the text; the window is not opened on an entry it adds.
void EntryWindowTest::busyDiaryIsSaid()
{
    TestProgram program;
    program.addEntries({{"2026-01-01", "一", "", "", "一日目"}, {"2026-01-02", "二", "", "", "二日目"}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->Text2->toPlainText(), QString("一日目"));
    {
        HeldDiary held(program.diaryPath(), "writing");
        QVERIFY(held.isHeld());
        w->Command5->click();
        QCOMPARE(w->Text2->toPlainText(), QString("一日目"));
        QCOMPARE(w->Label1->text(), QString("1"));
        w->Text2->setPlainText("書き足した");
        w->Command7->click();
        QCOMPARE(program.messageTexts(), (QStringList{kDiaryBusy, kDiaryBusy}));
        QCOMPARE(w->Text2->toPlainText(), QString("書き足した"));
        // Closing can neither save the text nor keep it: the window stays,
        // and so does the launcher that is asked to end the program.
        program.messages.clear();
        QTest::mouseClick(w->Command11, Qt::LeftButton); // 終了
        QVERIFY(w->isVisible());
        QCOMPARE(program.messageTexts(),
                 QStringList{kDiaryBusy + "\r\n書いた日記を保存出来なかったので、ウィンドウは閉じずにおきます。"});
        QVERIFY(!program.messages[0].detail.isEmpty());
        QCOMPARE(w->Text2->toPlainText(), QString("書き足した"));
        D_MAIN::open()->Command3->click(); // the launcher's 終了
        QVERIFY(w->isVisible());
        QVERIFY(D_MAIN::open()->isVisible());
        program.messages.clear();
    }
    QTest::mouseClick(w->Command11, Qt::LeftButton); // the diary free again, closing saves
    QVERIFY(!w->isVisible());
    QVERIFY(program.messages.isEmpty());
    auto view = program.view(RecordSource::allEntries(), {}, true);
    QCOMPARE(view->rowCount(), 2);
    QCOMPARE(stored(program, view->currentId()).text, QString("書き足した"));

    // Held while the window opens: it says so and does not open.
    HeldDiary held(program.diaryPath(), "writing");
    QVERIFY(!openEntry());
    QCOMPARE(program.messageTexts(), QStringList{"日記帳を開けませんでした。\r\n" + kDiaryBusy});
}

namespace {
// The texts kept for recovery in the diary, by entry number.
QMap<qint64, QString> keptForRecovery(const TestProgram &program)
{
    QMap<qint64, QString> kept;
    auto connection = Connection::open(program.diaryPath(), {}, {});
    Query exists(*connection, "SELECT 1 FROM sqlite_master WHERE name = '日記帳_復元'");
    if (!exists.next())
        return kept;
    Query query(*connection, "SELECT ID, 日記 FROM 日記帳_復元");
    while (query.next())
        kept.insert(query.integer(0), query.text(1));
    return kept;
}
} // namespace

// What is typed reaches the diary within two seconds. A save that fails (the
// entry deleted by another copy of the program) loses nothing: the next
// opening offers it back; a save or 取消 drops the kept copy.
namespace {
// Another copy of the program, alive, with a draft of the entry.
struct CopyWithDraft {
    QProcess process;
    CopyWithDraft(const TestProgram &program, qint64 id, const QString &text)
    {
        process.start(QCoreApplication::applicationDirPath() + "/draftchild",
                      {program.diaryPath(), QString::number(id), text});
        process.waitForReadyRead(10000);
    }
    bool hasKept() { return process.readAll().startsWith("kept"); }
    void die()
    {
        process.kill();
        process.waitForFinished();
    }
    ~CopyWithDraft() { die(); }
};

int draftsOf(const TestProgram &program, qint64 id)
{
    auto connection = Connection::open(program.diaryPath(), {}, {});
    Query count(*connection, "SELECT count(*) FROM 日記帳_復元 WHERE ID = ?");
    count.bind(1, QVariant(id));
    return count.next() ? int(count.integer(0)) : 0;
}
} // namespace

// A draft is offered only once the copy that wrote it is gone; this copy's
// own draft of the same entry never replaces it. A draft whose entry was
// saved elsewhere since goes, once restored, through the saved-elsewhere
// question, and a draft rejected there is gone.
void EntryWindowTest::draftsBelongToTheirCopy()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "元の本文"}});
    CopyWithDraft other(program, ids[0], "もう一つの下書き");
    QVERIFY(other.hasKept());

    D_WRITE *w = openEntry();
    QVERIFY(program.messages.isEmpty()); // its copy still runs
    w->Text2->setFocus();
    typeText(w->Text2, "こちらの下書き");
    QTRY_COMPARE_WITH_TIMEOUT(draftsOf(program, ids[0]), 2, 2500);
    w->Command8->click(); // 取消: this copy's draft goes, not the other's
    QCOMPARE(draftsOf(program, ids[0]), 1);
    w->close();

    other.die();
    {
        auto elsewhere = program.view(RecordSource::oneEntry(ids[0]));
        elsewhere->setText(Field::Text, "他で保存した本文");
        elsewhere->updateRecord();
    }
    // Restored, the draft meets the text saved since before it is written.
    program.answers = {MessageBox::Answer::Yes, MessageBox::Answer::No};
    w = openEntry();
    w->Command7->click();
    QCOMPARE(program.messages.size(), 2);
    QVERIFY(program.messages[0].text.contains("もう一つの下書き"));
    QVERIFY(program.messages[1].text.startsWith("この日記は、表示してから他で保存されています。"));
    QVERIFY(program.messages[1].text.contains("他で保存した本文"));
    QCOMPARE(w->Text2->toPlainText(), QString("他で保存した本文"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("もう一つの下書き"));
    QCOMPARE(draftsOf(program, ids[0]), 0);
    w->close();
    w = openEntry();
    QCOMPARE(program.messages.size(), 2); // nothing offered again
    QCOMPARE(stored(program, ids[0]).text, QString("他で保存した本文"));
}

void EntryWindowTest::typedTextIsKeptForRecovery()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "元の本文"}});
    D_WRITE *w = openEntry();
    w->Text2->setFocus();
    w->Text2->moveCursor(QTextCursor::End);
    typeText(w->Text2, "追記");
    QTRY_COMPARE_WITH_TIMEOUT(keptForRecovery(program), (QMap<qint64, QString>{{ids[0], "元の本文追記"}}), 2500);
    w->Command8->click(); // 取消
    QCOMPARE(w->Text2->toPlainText(), QString("元の本文"));
    QVERIFY(keptForRecovery(program).isEmpty());

    // Typing on without a pause: what was typed two seconds ago is kept.
    w->Text2->moveCursor(QTextCursor::End);
    QElapsedTimer typing;
    typing.start();
    QString typed;
    QList<std::pair<qint64, QString>> typedAt; // when each key was typed, and the text then
    for (const QString &key : QStringList{"消", "さ", "れ", "て", "も", "残", "る"}) {
        typeText(w->Text2, key);
        typed += key;
        typedAt.append({typing.elapsed(), typed});
        QTest::qWait(500);
    }
    const qint64 checkedAt = typing.elapsed();
    const QString kept = keptForRecovery(program).value(ids[0]);
    for (const auto &[at, text] : typedAt)
        if (at <= checkedAt - 2000)
            QVERIFY2(kept.startsWith("元の本文" + text), qPrintable(QString("%1 typed at %2 ms, checked at %3 ms").arg(text).arg(at).arg(checkedAt)));
    QVERIFY(kept.startsWith("元の本文消され"));
    {
        auto other = program.view(RecordSource::oneEntry(ids[0]));
        other->deleteCurrent();
    }
    program.messages.clear();
    w->Command7->click(); // 保存: said as it is
    QCOMPARE(program.messageTexts(), QStringList{"この日記は、他で削除されています。\r\n書いた内容は画面に残っています。"
                                                 "残すには、本文を写してから「追加」で新しい日記にして下さい。"});
    QCOMPARE(w->Text2->toPlainText(), QString("元の本文消されても残る"));
    w->close(); // the save fails: the entry is gone
    QTRY_COMPARE_WITH_TIMEOUT(keptForRecovery(program).value(ids[0]), QString("元の本文消されても残る"), 2500);

    program.messages.clear();
    program.answers = {MessageBox::Answer::Yes};
    w = openEntry();
    QVERIFY(w);
    QCOMPARE(program.messages.size(), 1);
    QCOMPARE(program.messages[0].text, QString("保存されていない日記が残っています。\r\n【日付】2026/01/01\r\n【タイトル】題\r\n"
                                               "【本文】元の本文消されても残る\r\n\r\n復元しますか？"));
    QCOMPARE(w->Text2->toPlainText(), QString("元の本文消されても残る"));
    QCOMPARE(w->DBCombo1->currentText(), QString("題"));
    w->Command7->click();
    QVERIFY(keptForRecovery(program).isEmpty());
    auto stored = program.view(RecordSource::allEntries(), {}, true);
    QCOMPARE(stored->rowCount(), 1);
    QCOMPARE(stored->text(Field::Text), QString("元の本文消されても残る"));
}

// Told to stop (as on logging out or a shutdown), the program saves the
// entry as on closing, then ends.
void EntryWindowTest::stopSignalSavesTheEntry()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "本文"}});
    Startup::saveWorkWhenEnding();
    D_WRITE *w = openEntry();
    w->Text2->setPlainText("終了の前に書いた");
    ::raise(SIGTERM);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(program.view(RecordSource::oneEntry(ids[0]), {}, true)->text(Field::Text), QString("終了の前に書いた"));
}

// Told to stop while the saved-elsewhere question is open: the program ends,
// the question is not asked again, and the text typed here is kept for the
// next start; the other text stays saved.
void EntryWindowTest::stopSignalDuringTheQuestionKeepsTheText()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "最初の本文"}});
    Startup::saveWorkWhenEnding();
    D_WRITE *w = openEntry();
    {
        auto other = program.view(RecordSource::oneEntry(ids[0]));
        other->setText(Field::Text, "他で書いた本文");
        other->updateRecord();
    }
    w->Text2->setPlainText("ここで書いた本文");
    int asked = 0;
    MessageBox::setHandler([&](const MessageBox::Request &) {
        ++asked;
        ::raise(SIGTERM);
        [[maybe_unused]] const bool closed = QTest::qWaitFor([w] { return !w->isVisible(); }, 5000);
        return MessageBox::Answer::No; // the box, as the ending closes it
    });
    w->Command7->click();
    QCOMPARE(asked, 1);
    QVERIFY(!w->isVisible());
    QCOMPARE(keptForRecovery(program).value(ids[0]), QString("ここで書いた本文"));
    QCOMPARE(stored(program, ids[0]).text, QString("他で書いた本文"));
}

// The desktop session asks the program to save, then does not end (the user
// cancelled the logout): the window goes on asking the saved-elsewhere question.
void EntryWindowTest::sessionEndThatGoesOnStillAsks()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "最初の本文"}});
    D_WRITE *w = openEntry();
    const auto saveElsewhere = [&](const QString &text) {
        auto other = program.view(RecordSource::oneEntry(ids[0]));
        other->setText(Field::Text, text);
        other->updateRecord();
    };
    saveElsewhere("他で書いた本文");
    w->Text2->setPlainText("ここで書いた本文");
    Startup::saveUnsavedWork(); // no question while the session ends: kept for recovery
    QVERIFY(program.messages.isEmpty());
    QCOMPARE(keptForRecovery(program).value(ids[0]), QString("ここで書いた本文"));
    program.answers = {MessageBox::Answer::Yes};
    w->Command7->click();
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(program.messages[0].text.startsWith("この日記は、表示してから他で保存されています。"));
    QCOMPARE(stored(program, ids[0]).text, QString("ここで書いた本文"));
}

void EntryWindowTest::saveElsewhereIsNeverOverwrittenUnseen_data()
{
    QTest::addColumn<bool>("keepMine");
    QTest::newRow("the user keeps theirs") << true;
    QTest::newRow("the user takes the other") << false;
}

// Another copy of the program saves the entry this window shows; a save here
// then shows the other text and lets the user choose. Nothing is lost either way.
void EntryWindowTest::saveElsewhereIsNeverOverwrittenUnseen()
{
    QFETCH(bool, keepMine);
    TestProgram program;
    const auto ids = program.addEntries({{"2026-01-01", "題", "", "", "最初の本文"}});
    D_WRITE *w = openEntry();
    QCOMPARE(w->Text2->toPlainText(), QString("最初の本文"));
    {
        auto other = program.view(RecordSource::oneEntry(ids[0]));
        other->setText(Field::Text, "他で書いた本文");
        other->updateRecord();
    }
    w->Text2->setPlainText("ここで書いた本文");
    program.answers = {keepMine ? MessageBox::Answer::Yes : MessageBox::Answer::No};
    w->Command7->click();
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(program.messages[0].text.contains("他で書いた本文"));
    QCOMPARE(program.messages[0].buttons, MessageBox::Buttons::YesNo);
    const QString expected = keepMine ? "ここで書いた本文" : "他で書いた本文";
    QCOMPARE(w->Text2->toPlainText(), expected);
    QCOMPARE(program.view(RecordSource::oneEntry(ids[0]))->text(Field::Text), expected);
    if (!keepMine)
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("ここで書いた本文"));
    w->Command7->click(); // the window now stands on what is stored: no question again
    QCOMPARE(program.messages.size(), 1);
}

QTEST_MAIN(EntryWindowTest)
#include "tst_entry.moc"
