/*
 * Tests the browse window D_PRN as the user reaches it, through the main window's button. Each
 * test builds its own TestProgram, usually from the four fixture entries, and checks the grid's
 * order, the pickers, the calendar filter, the text search and its marks, sorting, and how the
 * window works with the entry window. Other tests check the messages shown when the diary is
 * locked or busy. listed reads the entry numbers from the grid, and pick turns fixture positions
 * into those numbers, so the expected lists read as positions in kEntries.
 */
#include "testsupport.h"

#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "startup/startup.h"
#include "platform/binding.h"
#include "store/recordview.h"
#include "windows/browse/D_PRN.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/D_MAIN.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// title, key 1, key 2 and date of the fixture's entries
const QList<TestProgram::Entry> kEntries = {
    {"2026-03-02", "旅行", "夏", "海", "海へ行った"},
    {"2026-03-01", "旅行", "夏", "山", "山に登った"},
    {"2026-03-02", "it's", "", "", "引用符"},
    {"", "仕事", "", "海", "出張"},
};

D_PRN *openBrowse()
{
    // The main window is made active before its button is clicked, so the browse window opens from
    // it as it would for the user.
    D_MAIN *main = D_MAIN::open();
    QApplication::setActiveWindow(main);
    main->Command2->click();
    QCoreApplication::processEvents();
    // Null when the window could not open, as lockedDiaryExplains expects.
    auto *window = WindowRegistry::find<D_PRN>();
    if (window)
        QApplication::setActiveWindow(window);
    return window;
}

void reactivate(QWidget *window)
{
    // Switching to the main window and back gives the browse window a new activation. Tests use
    // this to see what the window does on activation, such as listing entries saved elsewhere.
    QApplication::setActiveWindow(D_MAIN::open());
    QApplication::setActiveWindow(window);
}

// The numbers the grid lists, top to bottom.
QList<qint64> listed(D_PRN *w)
{
    QList<qint64> ids;
    auto *model = w->DBGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data().toLongLong();
    return ids;
}

// Turns fixture positions into entry numbers. For example, pick(ids, {1, 0}) gives the second
// fixture entry's number, then the first's.
QList<qint64> pick(const QList<qint64> &ids, const QList<int> &positions)
{
    QList<qint64> picked;
    for (int i : positions)
        picked << ids[i];
    return picked;
}

// Clicks a day of the month the calendar shows, as the user does.
void clickDay(QCalendarWidget *calendar, int day)
{
    // The calendar's day grid is its inner QTableView. Its model is searched by cell text.
    auto *table = calendar->findChild<QTableView *>();
    QVERIFY(table);
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            // Numbers below 15 are taken at their first match from the top, which is always in the
            // shown month. A number of 15 or more in the top two rows can only be a trailing day
            // of the previous month, so those rows are skipped for it.
            if (cell.data().toString() == QString::number(day) && (row > 1 || day < 15)) {
                // A real mouse click on the cell goes through the calendar's own handling, unlike
                // setSelectedDate. This matters when the clicked day is already selected.
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
                return;
            }
        }
    }
    QFAIL("no such day shown");
}

void setPicker(QComboBox *picker, const QString &text)
{
    // Clearing first makes the typed text replace the old text, and an empty text leaves the
    // picker empty.
    picker->setEditText(QString());
    typeText(picker->lineEdit(), text);
}
} // namespace

class BrowseWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before every test in this class.
    void initTestCase() { Startup::prepareApplication(); }
    void opensOnEverythingWithEmptyPickers();
    void search_data();
    void search();
    void calendarFilter();
    void pickingTheSelectedDayFilters();
    void textSearchWithThePickers();
    void searchedWordsAreMarkedInTheText();
    void calendarsShowDaysWithEntries();
    void sortByDate();
    void gridAndTextFollowEachOther();
    void editOpensTheChosenEntry();
    void savedEntriesAppearOnReturn();
    void closingCascades();
    void closedAndOpenedAgainStartsAfresh();
    void lockedDiaryExplains();
    void busyDiaryIsSaidAndTheGridStaysWithTheText();
};

void BrowseWindowTest::opensOnEverythingWithEmptyPickers()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("日記表示／修正"));
    // The window opens 100 twips from the screen's top-left corner.
    QCOMPARE(w->pos(), QPoint(Twips::toPixels(100), Twips::toPixels(100)));
    QCOMPARE(listed(w), ids);
    QCOMPARE(w->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QString("日付"));
    // Dates are shown in the grid in Japanese form with the weekday, not as stored.
    QCOMPARE(w->DBGrid1->model()->index(0, 1).data().toString(), QString("2026年3月2日（月）"));
    QCOMPARE(w->DBCombo1->currentText(), QString());
    // The title picker lists each distinct title once: 旅行, it's and 仕事 make 3, although four
    // entries exist.
    QCOMPARE(w->DBCombo1->count(), 3);
    QVERIFY(w->Text1->isReadOnly());
    QCOMPARE(focusOrder(w->DBCombo1, 15),
             (QStringList{"DBCombo1", "DBCombo4", "DBCombo2", "Text3", "DBGrid1", "Command5", "Command1", "Text1",
                          "Command9", "Command2", "Command4", "Command3", "Calendar1", "Check1", "Command6"}));
    // The count label follows the number of rows listed.
    QCOMPARE(w->Label7->text(), QString("4 件"));

    // Later activations keep what the user typed.
    setPicker(w->DBCombo1, "旅行");
    reactivate(w);
    QCOMPARE(w->DBCombo1->currentText(), QString("旅行"));
}

void BrowseWindowTest::search_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("title only") << "旅行" << "" << "" << QList<int>{0, 1};
    QTest::newRow("key 2 only") << "" << "" << "海" << QList<int>{0, 3};
    QTest::newRow("title and key 2") << "旅行" << "" << "海" << QList<int>{0};
    QTest::newRow("all three") << "旅行" << "夏" << "山" << QList<int>{1};
    // With every picker empty the search leaves the list as it was, so only entry 3 remains from
    // the narrower search.
    QTest::newRow("none: list unchanged") << "" << "" << "" << QList<int>{3};
    QTest::newRow("quote in a title") << "it's" << "" << "" << QList<int>{2};
    QTest::newRow("nothing matches") << "x'; DROP TABLE 日記帳; --" << "" << "" << QList<int>{};
}

void BrowseWindowTest::search()
{
    QFETCH(QString, title);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(QList<int>, found);
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    // Start from a narrower list, so that "unchanged" shows.
    setPicker(w->DBCombo1, "仕事");
    w->Command1->click();
    QCOMPARE(listed(w), QList<qint64>{ids[3]});

    setPicker(w->DBCombo1, title);
    setPicker(w->DBCombo4, key1);
    setPicker(w->DBCombo2, key2);
    w->Command1->click();
    QCOMPARE(listed(w), pick(ids, found));
    // A separate view counts the rows in the diary itself, independent of the window's list.
    QCOMPARE(program.view(RecordSource::allEntries())->rowCount(), kEntries.size());
    // The text shows the first entry found, or nothing when the list is empty.
    if (!found.isEmpty())
        QCOMPARE(w->Text1->toPlainText(), kEntries[found[0]].text);
    else
        QCOMPARE(w->Text1->toPlainText(), QString());
}

void BrowseWindowTest::calendarFilter()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    // While the box is clear, choosing a day does not filter.
    w->Calendar1->setSelectedDate(QDate(2026, 3, 2)); // box clear: nothing happens
    QCOMPARE(listed(w), ids);
    w->Check1->click();
    // Ticking the box alone leaves the list as it was, until a day is chosen.
    QCOMPARE(listed(w), ids); // ticking alone does nothing
    w->Calendar1->setSelectedDate(QDate(2026, 3, 1));
    QCOMPARE(listed(w), QList<qint64>{ids[1]});
    w->Calendar1->setSelectedDate(QDate(2026, 3, 2));
    // Entries 0 and 2 share this date, and both are listed in number order.
    QCOMPARE(listed(w), pick(ids, {0, 2}));
    // 全データ表示 lists every entry again, even with the box still ticked.
    w->Command5->click();
    QCOMPARE(listed(w), ids);
}

// The window opens on today: ticking the box and clicking today shows today's
// entries, and the still-selected day brings the filter back after it was left.
void BrowseWindowTest::pickingTheSelectedDayFilters()
{
    TestProgram program;
    const auto ids = program.addEntries({{"2026-12-13", "今日", "", "", "今日の本文"}, {"2026-12-12", "昨日", "", "", ""}});
    D_PRN *w = openBrowse();
    w->Check1->click();
    // The calendar opens on the fixed today, which is the 13th, so this click is on the day
    // already selected and still filters.
    clickDay(w->Calendar1, 13);
    QCOMPARE(listed(w), QList<qint64>{ids[0]});

    w->Command5->click(); // 全データ表示
    QCOMPARE(listed(w), ids);
    // The selection has not changed since the first click, so it is the click itself that brings
    // the filter back.
    clickDay(w->Calendar1, 13);
    QCOMPARE(listed(w), QList<qint64>{ids[0]});

    // The signal is emitted directly, without going through a mouse click. The date sort lists
    // both entries, older first, and ends the day filter.
    w->DBGrid1->horizontalHeader()->sectionClicked(1); // a sort drops the filter
    QCOMPARE(listed(w), pick(ids, {1, 0}));
    w->Command6->click(); // 今日を表示, already on today
    QCOMPARE(listed(w), QList<qint64>{ids[0]});

    w->Command5->click();
    auto *table = w->Calendar1->findChild<QTableView *>();
    table->setFocus();
    // Return on the calendar's grid works like clicking the selected day.
    QTest::keyClick(table, Qt::Key_Return); // the key on the selected day
    QCOMPARE(listed(w), QList<qint64>{ids[0]});
}

// 本文 finds any part of the text, alone or with the pickers; sorting keeps
// it, 全データ表示 drops it, and the count follows every list.
void BrowseWindowTest::textSearchWithThePickers()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    // "った" is in entry 0 (海へ行った) and in entry 1 (山に登った), and Return in the box starts the search.
    typeText(w->Text3, "った");
    QTest::keyClick(w->Text3, Qt::Key_Return);
    QCOMPARE(listed(w), pick(ids, {0, 1}));
    QCOMPARE(w->Label7->text(), QString("2 件"));
    QCOMPARE(w->Text1->toPlainText(), kEntries[0].text);

    // A picker and the text term together must both match: only entry 1 has key 2 山.
    setPicker(w->DBCombo2, "山");
    w->Command1->click();
    QCOMPARE(listed(w), pick(ids, {1}));
    QCOMPARE(w->Label7->text(), QString("1 件"));
    setPicker(w->DBCombo2, "");
    w->Command1->click();
    // Sorting keeps the text term, so the same two entries come back, ordered by date.
    w->DBGrid1->horizontalHeader()->sectionClicked(1); // by date, the text term kept
    QCOMPARE(listed(w), pick(ids, {1, 0}));

    w->Text3->clear();
    typeText(w->Text3, "存在しない");
    w->Command1->click();
    QCOMPARE(listed(w), QList<qint64>{});
    QCOMPARE(w->Label7->text(), QString("0 件"));
    // 全データ表示 drops the text term, so the later calendar filter counts only the two entries on that
    // date.
    w->Command5->click();
    QCOMPARE(w->Label7->text(), QString("4 件"));
    w->Check1->click();
    w->Calendar1->setSelectedDate(QDate(2026, 3, 2));
    QCOMPARE(w->Label7->text(), QString("2 件"));
}

namespace {
// The parts of the shown text that are marked, in order.
QStringList marked(QPlainTextEdit *text)
{
    QStringList parts;
    // The marks are the extra selections, in the order the window added them.
    for (const QTextEdit::ExtraSelection &mark : text->extraSelections())
        parts << mark.cursor.selectedText();
    return parts;
}
} // namespace

// The words searched for are marked in the text of each entry the list
// shows, whatever form they take there; the text stands at the first of them,
// scrolled into view, also far down a long text. All entries shown again,
// nothing is marked.
void BrowseWindowTest::searchedWordsAreMarkedInTheText()
{
    TestProgram program;
    // The match is 300 lines down, so finding it needs scrolling. The text has ＡＢＣ in full-width
    // form, while the search types abc.
    const QString longText = QString("何もない一日。\n").repeated(300) + "ＡＢＣで京都へ。";
    const auto ids = program.addEntries({{"2026-03-01", "", "", "", longText},
                                         {"2026-03-02", "", "", "", "京都の友人とabcの話、京都駅で"}});
    D_PRN *w = openBrowse();
    // The window is shown so that the text has a real viewport for the scroll checks.
    w->show();
    // The two words are separated by a full-width space, and each is searched for.
    typeText(w->Text3, "京都　abc");
    QTest::keyClick(w->Text3, Qt::Key_Return);
    QCOMPARE(listed(w), ids);
    // The marks follow their order in the text, ＡＢＣ before 京都, not their order in the search.
    QCOMPARE(marked(w->Text1), (QStringList{"ＡＢＣ", "京都"}));
    QCOMPARE(w->Text1->textCursor().position(), int(longText.indexOf("ＡＢＣ")));
    QVERIFY(w->Text1->verticalScrollBar()->value() > 0);
    // The cursor at the first mark is inside the visible part of the text.
    QVERIFY(w->Text1->cursorRect().bottom() <= w->Text1->viewport()->height());

    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(w->Data1->currentId(), ids[1]);
    // Every occurrence is marked, 京都 twice. The first mark is at position 0, so the cursor stays
    // at the start.
    QCOMPARE(marked(w->Text1), (QStringList{"京都", "abc", "京都"}));
    QCOMPARE(w->Text1->textCursor().position(), 0);

    w->Command5->click();
    QCOMPARE(marked(w->Text1), QStringList{});
}

// Both calendars show the month's days with entries in bold, and follow
// saves, additions and deletions.
void BrowseWindowTest::calendarsShowDaysWithEntries()
{
    TestProgram program;
    program.addEntries({{"2026-12-01", "一日", "", "", ""}, {"2026-12-24", "聖夜", "", "", ""}, {"2026-11-30", "", "", "", ""}});
    // Collects the days of month 12 that the calendar shows in bold.
    auto bold = [](QCalendarWidget *calendar) {
        QList<int> days;
        for (int day = 1; day <= 31; ++day)
            if (calendar->dateTextFormat(QDate(2026, 12, day)).fontWeight() == QFont::Bold)
                days << day;
        return days;
    };
    D_PRN *w = openBrowse();
    // The entry in the previous month does not make any day of this page bold. It shows on its own
    // page.
    QCOMPARE(bold(w->Calendar1), (QList<int>{1, 24}));
    w->Calendar1->setCurrentPage(2026, 11);
    QCOMPARE(w->Calendar1->dateTextFormat(QDate(2026, 11, 30)).fontWeight(), int(QFont::Bold));
    w->Calendar1->setCurrentPage(2026, 12);

    D_MAIN::open()->Command1->click(); // the entry window, on the first entry
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    QCOMPARE(bold(entry->Calendar1), (QList<int>{1, 24}));
    // The added entry takes today's date. Its day turns bold as soon as text is typed, before any
    // save.
    entry->Command9->click(); // 追加: today, the 13th
    typeText(entry->Text2, "書いた");
    QCOMPARE(bold(entry->Calendar1), (QList<int>{1, 13, 24}));
    entry->Command3->click(); // 先頭: the 1st, dated again
    entry->Text3->setText("2026/12/2");
    QTest::keyClick(entry->Text3, Qt::Key_Return);
    entry->Command7->click(); // 保存
    // After the first entry is redated and saved, its old day loses bold and its new day gains it.
    QCOMPARE(bold(entry->Calendar1), (QList<int>{2, 13, 24}));
    entry->Command3->click();
    entry->Command10->click(); // 削除
    // Deleting that entry removes bold from its day.
    QCOMPARE(bold(entry->Calendar1), (QList<int>{13, 24}));

    reactivate(w);
    // The browse calendar catches up on activation with the changes made in the entry window.
    QCOMPARE(bold(w->Calendar1), (QList<int>{13, 24}));
}

void BrowseWindowTest::sortByDate()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    setPicker(w->DBCombo1, "旅行");
    w->Command1->click();
    w->DBGrid1->horizontalHeader()->sectionClicked(1);
    QCOMPARE(listed(w), pick(ids, {1, 0})); // the search, by date

    w->Command5->click();
    w->DBGrid1->horizontalHeader()->sectionClicked(1);
    // Undated entries come first. Entries 0 and 2 share a date and stay in number order.
    QCOMPARE(listed(w), pick(ids, {3, 1, 0, 2})); // everything, by date, undated first
    w->DBGrid1->horizontalHeader()->sectionClicked(2);
    // By title: it's (ASCII) comes before 仕事, which comes before 旅行. Entries 0 and 1, both 旅行,
    // keep number order.
    QCOMPARE(listed(w), pick(ids, {2, 3, 0, 1})); // by title

    // The same heading again: the other way, newest first; shown on the heading.
    QHeaderView *headings = w->DBGrid1->horizontalHeader();
    // The heading is clicked with the mouse, so the header's own sort indicator handling runs too.
    const auto clickHeading = [&](int column) {
        QTest::mouseClick(headings->viewport(), Qt::LeftButton, {},
                          QPoint(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2, headings->height() / 2));
    };
    // A first click on a new heading sorts ascending.
    clickHeading(1);
    QCOMPARE(listed(w), pick(ids, {3, 1, 0, 2}));
    QCOMPARE(headings->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeading(1);
    // Descending reverses the whole list, so entry 2 now comes before entry 0 on their shared
    // date.
    QCOMPARE(listed(w), pick(ids, {2, 0, 1, 3}));
    QVERIFY(headings->isSortIndicatorShown());
    QCOMPARE(headings->sortIndicatorSection(), 1);
    QCOMPARE(headings->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeading(1);
    QCOMPARE(listed(w), pick(ids, {3, 1, 0, 2}));
    clickHeading(0);
    // Column 0 is the entry number, so an ascending sort gives the order the entries were added.
    QCOMPARE(listed(w), ids); // another heading starts ascending
    w->Command5->click();
    // 全データ表示 also removes the sort indicator.
    QVERIFY(!headings->isSortIndicatorShown());
}

void BrowseWindowTest::gridAndTextFollowEachOther()
{
    TestProgram program;
    program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    QCOMPARE(w->Text1->toPlainText(), kEntries[0].text);
    w->DBGrid1->selectRow(2);
    // Choosing a row shows that entry's text and title.
    QCOMPARE(w->Text1->toPlainText(), kEntries[2].text);
    QCOMPARE(w->Text2->text(), kEntries[2].title);
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(w->Text1->toPlainText(), kEntries[3].text);
}

void BrowseWindowTest::editOpensTheChosenEntry()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    setPicker(w->DBCombo1, "存在しない");
    w->Command1->click();
    // With nothing listed, 編集 leaves RecordToEdit at 0 and opens no entry window.
    w->Command2->click(); // empty result: nothing happens
    QCOMPARE(shared().RecordToEdit, 0);
    QVERIFY(!WindowRegistry::find<D_WRITE>());

    w->Command5->click();
    w->DBGrid1->selectRow(2);
    w->Command2->click();
    // 編集 passes the chosen entry's number to the entry window through the shared state, and the
    // quote in the title survives the trip.
    QCOMPARE(shared().RecordToEdit, ids[2]);
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    QCOMPARE(entry->Label1->text().toLongLong(), ids[2]);
    QCOMPARE(entry->DBCombo1->currentText(), QString("it's"));
}

void BrowseWindowTest::savedEntriesAppearOnReturn()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    D_MAIN::open()->Command1->click();
    auto *entry = WindowRegistry::find<D_WRITE>();
    QVERIFY(entry);
    entry->Command9->click(); // 追加
    typeText(entry->DBCombo1->lineEdit(), "新しい題");
    entry->Command7->click();
    // The row is chosen before activation, so the check shows that a reload keeps the entry being
    // read.
    w->DBGrid1->selectRow(2);
    reactivate(w);
    QCOMPARE(listed(w).size(), ids.size() + 1);
    QCOMPARE(w->Text1->toPlainText(), kEntries[2].text); // still reading the same entry
    // The new title is also added to the title picker's list.
    QCOMPARE(w->DBCombo1->findText("新しい題") >= 0, true);
}

void BrowseWindowTest::closingCascades()
{
    TestProgram program;
    const auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    w->DBGrid1->selectRow(1);
    w->Command2->click();
    QVERIFY(WindowRegistry::find<D_WRITE>());
    // Closing the browse window also closes the entry window it opened, and RecordToEdit goes back
    // to 0.
    w->Command3->click();
    QVERIFY(!WindowRegistry::find<D_WRITE>());
    QVERIFY(!WindowRegistry::find<D_PRN>());
    QCOMPARE(shared().RecordToEdit, 0);
}

void BrowseWindowTest::closedAndOpenedAgainStartsAfresh()
{
    TestProgram program;
    auto ids = program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    w->Check1->click();
    w->Calendar1->setSelectedDate(QDate(2026, 3, 1));
    setPicker(w->DBCombo1, "旅行");
    w->Command3->click();
    QVERIFY(!w->isVisible());
    // This entry is added while the window is closed, and it must appear once the window is opened
    // again.
    ids += program.addEntries({{"2026-04-01", "新しい題", "", "", "後から"}});

    D_PRN *again = openBrowse();
    // The closed window is kept and reused, so every setting checked below has been reset, not
    // built anew.
    QCOMPARE(again, w); // the same window, not built anew
    QVERIFY(!again->Check1->isChecked());
    QCOMPARE(again->Calendar1->selectedDate(), TestProgram::today);
    QCOMPARE(again->DBCombo1->currentText(), QString());
    QVERIFY(again->DBCombo1->findText("新しい題") >= 0);
    QCOMPARE(listed(again), ids);
    // The text shows the first listed entry, which is fixture entry 0.
    QCOMPARE(again->Text1->toPlainText(), QString("海へ行った"));
}

void BrowseWindowTest::lockedDiaryExplains()
{
    TestProgram program;
    auto holder = std::make_unique<RecordView>();
    holder->setDatabasePath(program.diaryPath());
    holder->setExclusive(true);
    // An exclusive open in this process makes the window's own open fail as a lock held by
    // something other than the password window.
    holder->open();
    QVERIFY(!openBrowse());
    // Only one message is shown: the general "could not open" text under the エラー caption.
    QCOMPARE(program.messages.size(), 1);
    QVERIFY(program.messages[0].text.startsWith("日記帳を開けませんでした。"));
    QCOMPARE(program.messages[0].caption, QString("エラー"));
}

// Another program writes for a long time: the user is told at once, and the
// grid goes back to the entry whose text is still shown.
void BrowseWindowTest::busyDiaryIsSaidAndTheGridStaysWithTheText()
{
    TestProgram program;
    program.addEntries(kEntries);
    D_PRN *w = openBrowse();
    {
        // The helper process holds the engine's exclusive lock, so even reading the diary fails.
        HeldDiary held(program.diaryPath(), "writing");
        QVERIFY(held.isHeld());
        QElapsedTimer clock;
        clock.start();
        w->DBGrid1->selectRow(2);
        // Choosing a row must fail quickly instead of waiting for the lock. The grid then goes
        // back to row 0, whose text is still shown.
        QVERIFY2(clock.elapsed() < 3000, "the window waited for the other program");
        QCOMPARE(program.messageTexts(), QStringList{kDiaryBusy});
        QCOMPARE(w->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(w->Text1->toPlainText(), kEntries[0].text);
        // A search with empty pickers does not touch the diary, so the second message comes from
        // 全データ表示, and the list keeps its four rows.
        w->Command1->click(); // a search with nothing to search for changes nothing
        w->Command5->click();
        QCOMPARE(program.messages.size(), 2);
        QCOMPARE(listed(w).size(), kEntries.size());
    }
    // Once the helper has ended with the end of the block, choosing a row loads that entry's text.
    w->DBGrid1->selectRow(2);
    QCOMPARE(w->Text1->toPlainText(), kEntries[2].text);
}

QTEST_MAIN(BrowseWindowTest)
#include "tst_browse.moc"
