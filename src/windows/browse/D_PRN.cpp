/*
 * Builds the browse window: a list of diary entries searched by title, two keys and the diary
 * text, filtered by a calendar day and sorted by a clicked heading, with the current entry's text
 * shown below the list. Every change of the list goes through showRows, which swaps Data1's record
 * source, puts the old one back if the refresh throws, and forgets the sort. search and
 * showSameDayOfYear keep their source in CurrentSearch so that a heading click re-sorts that
 * result; without one, sorting uses the whole table. The words of the text search stay in
 * SearchedWords and are marked again each time the current row changes. The enlarged view gets the
 * current entry and steps through this list through readOn.
 */
#include "D_PRN.h"

#include "core/clock.h"
#include "core/dates.h"
#include "platform/fonts.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "platform/binding.h"
#include "store/recordview.h"
#include "store/storeerror.h"
#include "store/textindex.h"
#include "windows/enlarged/KAKU_GREP.h"
#include "windows/entry/D_WRITE.h"
#include "windows/main/help.h"
#include "windows/windows.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>

namespace {
// It is also the height added to the canvas and the offset given to every control below the text
// search field, so changing it moves all of them together.
const int kRow = 360; // twips from one search field to the next
}

D_PRN::D_PRN(QWidget *parent) : FormWindow(WindowRegistry::nameOf<D_PRN>(), 19, parent), EntryViews(this)
{
    setWindowTitle(QStringLiteral("日記表示／修正"));
    setButtons(Buttons::Minimize);
    // One row taller than 6084 twips: the text search field.
    setCanvasSize(8652, 6084 + kRow);
    // bindControls ties the controls that createControls makes to Data1, so they must exist first.
    createControls();
    bindControls();
    letControlsGrow({{DBGrid1, 0.5}, {Text1, 0.5}});
    keepWhenClosed();
}

D_PRN *D_PRN::open()
{
    // The window is built and loaded inside the factory; when load fails it is deleted and null is
    // returned, so callers must check the result.
    return WindowRegistry::open<D_PRN>([]() -> D_PRN * {
        auto *window = closedOrNew<D_PRN>();
        if (window->load())
            return window;
        delete window;
        return nullptr;
    });
}

void D_PRN::createControls()
{
    QWidget *c = canvas();
    auto label = [c](const QString &text, int top) {
        auto *l = new QLabel(text, c);
        Twips::place(l, 120, top, 1060, 252); // ends before the picker it names
        return l;
    };
    // Each picker is editable, so a value not in its list can be typed; nameControl ties it to its
    // label.
    auto picker = [this, c](const QString &name, QLabel *label, int top, int width) {
        auto *p = new QComboBox(c);
        p->setObjectName(name);
        p->setEditable(true);
        Twips::place(p, 1200, top, width, 276);
        nameControl(label, p);
        return p;
    };
    auto button = [this](const QString &name, const QString &text, int left, int top) {
        return addButton(name, text, left, top, 1332, 372);
    };

    // The tops 240, 600, 960 and, for the text field, 1320 step by kRow (360); the text field
    // takes the place the grid had at 1320, and the grid moves to 1680.
    DBCombo1 = picker(QStringLiteral("DBCombo1"), label(QStringLiteral("タイトル"), 240), 240, 5052);
    DBCombo4 = picker(QStringLiteral("DBCombo4"), label(QStringLiteral("検索キー１"), 600), 600, 3852);
    DBCombo2 = picker(QStringLiteral("DBCombo2"), label(QStringLiteral("検索キー２"), 960), 960, 3852);
    Label6 = label(QStringLiteral("本文"), 1320);
    Label6->setObjectName(QStringLiteral("Label6"));
    Text3 = new QLineEdit(c);
    Text3->setObjectName(QStringLiteral("Text3"));
    Twips::place(Text3, 1200, 1320, 3852, 276);
    nameControl(Label6, Text3);

    Calendar1 = addCalendar(QStringLiteral("Calendar1"), 6360, 120);
    Check1 = new QCheckBox(QStringLiteral("ｶﾚﾝﾀﾞｰ日付表示"), c);
    Check1->setObjectName(QStringLiteral("Check1"));
    Twips::place(Check1, 6840, 2040, 1692, 252);
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("今日を表示"), 7200, 2400);

    DBGrid1 = new QTableView(c);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("検索結果"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->verticalHeader()->hide();
    // Everything below the search fields sits one row lower than given.
    Twips::place(DBGrid1, 120, 1320 + kRow, 6132, 1452);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("全データ表示"), 5760, 2880 + kRow);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("検索開始"), 7200, 2880 + kRow);

    Label1 = new QLabel(QStringLiteral("検　索　結　果"), c);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(Fonts::named(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    Twips::place(Label1, 120, 3000 + kRow, 1692, 252);
    Label7 = new QLabel(c);
    Label7->setObjectName(QStringLiteral("Label7"));
    Twips::place(Label7, 1920, 3000 + kRow, 1092, 252);
    Text2 = new QLineEdit(c);
    Text2->setObjectName(QStringLiteral("Text2"));
    Twips::place(Text2, 3120, 3000 + kRow, 1572, 264);
    Text2->hide();
    Text1 = new QPlainTextEdit(c);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setTabChangesFocus(true);
    Text1->setAccessibleName(QStringLiteral("日記"));
    Twips::place(Text1, 120, 3360 + kRow, 8412, 2172);

    Command9 = button(QStringLiteral("Command9"), QStringLiteral("拡大表示"), 2880, 5640 + kRow);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("日記帳修正"), 4320, 5640 + kRow);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("ヘルプ"), 5760, 5640 + kRow);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("終了"), 7200, 5640 + kRow);

    // The search fields come first, then the list and its buttons, the text and its buttons, and
    // the calendar group last.
    setFocusOrder({DBCombo1, DBCombo4, DBCombo2, Text3, DBGrid1, Command5, Command1, Text1,
                                    Command9, Command2, Command4, Command3, Calendar1, Check1, Command6});

    using Handlers::guarded;
    // guarded wraps the handler, so a StoreError that showRows throws ends at the guard and not in
    // the event loop; the button and Enter in the text field both search.
    connect(Command1, &QPushButton::clicked, this, guarded(this, &D_PRN::search));
    connect(Text3, &QLineEdit::returnPressed, this, guarded(this, &D_PRN::search));
    connect(Command5, &QPushButton::clicked, this, guarded(this, &D_PRN::showAll));
    // Picking a day is the user's click or key on a day, whether or not it
    // changes the selection.
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, guarded(this, &D_PRN::filterByDay));
    connect(Calendar1, &QCalendarWidget::clicked, this, guarded(this, &D_PRN::filterByDay));
    connect(Calendar1, &QCalendarWidget::activated, this, guarded(this, &D_PRN::filterByDay));
    // When today is already selected, setSelectedDate emits no selectionChanged, so filterByDay is
    // called directly; otherwise the selection change calls it.
    connect(Command6, &QPushButton::clicked, this, guarded(this, [this] {
        if (Calendar1->selectedDate() == Clock::today())
            filterByDay();
        else
            Calendar1->setSelectedDate(Clock::today());
    }));
    // sectionClicked passes the index of the clicked column, which sortBy maps to a field.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, guarded(this, &D_PRN::sortBy));
    connect(Command2, &QPushButton::clicked, this, guarded(this, &D_PRN::editCurrent));
    connect(Command9, &QPushButton::clicked, this, &D_PRN::showEnlarged);
    connect(Command4, &QPushButton::clicked, this, [] { Help::openForActiveWindow(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
}

void D_PRN::bindControls()
{
    // Text2 and Text1 follow Data1's current row, which is how showEnlarged reads the title and
    // text.
    Binding::bindGrid(DBGrid1, Data1);
    Binding::bind(Text2, Data1, Field::Title);
    Binding::bind(Text1, Data1, Field::Text);
    bindPickers(DBCombo1, DBCombo4, DBCombo2, nullptr);
    Binding::bindDaysWithEntries(Calendar1, Data1);
    connect(Data1, &RecordView::rowsReset, this, [this] {
        // For example, a list of 12 rows shows "12 件".
        Label7->setText(QStringLiteral("%1 件").arg(Data1->rowCount()));
    });
    // hits gives positions in the text shown, so marks must be made again for each new text or
    // they would cover the wrong characters.
    connect(Data1, &RecordView::currentChanged, this, &D_PRN::markSearchedWords);
}

// Puts the window back to its first state each time open() loads it: no search, an empty text
// field, the day filter off and today selected.
bool D_PRN::load()
{
    const SharedState &state = shared();
    // The next onActivate empties the pickers' edit text once, after refreshViews has run.
    FirstActivation = 1;
    setSources(state, RecordSource::table());
    Data1->setReadOnly(true);
    moveTo(100, 100);
    CurrentSearch.reset();
    SearchedWords.clear();
    Text3->clear();
    // Unchecked before the calendar is set, so the selectionChanged this may emit does not filter
    // the list.
    Check1->setChecked(false);
    Calendar1->setSelectedDate(Clock::today());

    // Widths in twips are turned into pixels; the last column takes what is left of the grid's
    // width.
    DBGrid1->setColumnWidth(0, Twips::toPixels(600));
    DBGrid1->setColumnWidth(1, Twips::toPixels(2000));
    DBGrid1->setColumnWidth(2, Twips::toPixels(1300));
    DBGrid1->setColumnWidth(3, Twips::toPixels(1000));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    try {
        refreshViews();
    } catch (const StoreError &error) {
        Windows::cannotOpenDiary(error);
        return false;
    }
    DBCombo1->setFocus();
    return true;
}

void D_PRN::onActivate()
{
    // Coming back from another window, the entry the user was reading stays
    // chosen if the list still holds it.
    const qint64 reading = Data1->hasCurrent() ? Data1->currentId() : 0;
    // A busy diary is said once, not once for each view.
    Handlers::run(this, [&] {
        refreshViews();
        if (const int row = Data1->rowOf(reading); row > 0)
            Data1->moveTo(row);
    });
    if (FirstActivation == 1) {
        FirstActivation = 0;
        for (QComboBox *picker : {DBCombo1, DBCombo4, DBCombo2})
            picker->setEditText(QString());
    }
}

// Runs a new record source for the list; a failure leaves list and text as
// they were, and reaches the handler's guard.
void D_PRN::showRows(const RecordSource &source)
{
    // search and showSorted record their own state only after this returns, so a failure leaves it
    // unchanged as well.
    const RecordSource previous = Data1->recordSource();
    Data1->setRecordSource(source);
    try {
        Data1->refresh();
    } catch (const StoreError &) {
        Data1->setRecordSource(previous);
        throw;
    }
    // A new list is in its own order until a heading sorts it.
    SortedColumn = -1;
    DBGrid1->horizontalHeader()->setSortIndicatorShown(false);
}

void D_PRN::search()
{
    // An empty set of terms returns at once and leaves the list as it is.
    const SearchTerms terms{DBCombo1->currentText(), DBCombo4->currentText(), DBCombo2->currentText(), Text3->text()};
    if (terms.isEmpty())
        return;
    // The unordered source is kept in CurrentSearch so that sortBy can apply a heading's order to
    // it; the list itself first shows it by ID.
    const RecordSource found = RecordSource::search(terms);
    showRows(found.orderedBy(Field::ID));
    CurrentSearch = found;
    // Only the text field's words are marked: `雨 "夕 方"` gives two words, 雨 and 夕 方.
    SearchedWords = TextIndex::words(terms.text);
    markSearchedWords();
}

void D_PRN::showAll()
{
    // The search state is cleared first, so the marks left from the last search are removed once
    // the list is shown.
    CurrentSearch.reset();
    SearchedWords.clear();
    showRows(RecordSource::positiveEntries());
    markSearchedWords();
}

// The words of the text search are marked in the text shown, and the text
// scrolls to the first of them, where the cursor then stands.
void D_PRN::markSearchedWords()
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat mark;
    // The highlight colours make the marks look like a selection while leaving the real selection
    // free.
    mark.setBackground(palette().color(QPalette::Highlight));
    mark.setForeground(palette().color(QPalette::HighlightedText));
    for (const auto &[start, length] : TextIndex::hits(Text1->toPlainText(), SearchedWords)) {
        QTextCursor cursor(Text1->document());
        // hits counts UTF-16 units of toPlainText, which match the document's cursor positions.
        cursor.setPosition(int(start));
        cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
        marks.append({cursor, mark});
    }
    Text1->setExtraSelections(marks);
    // With nothing found, the cursor stays where it was.
    if (marks.isEmpty())
        return;
    QTextCursor first = marks.first().cursor;
    // The cursor stands at the start of the first mark with no selection; the marks themselves
    // come from the extra selections.
    first.setPosition(first.selectionStart());
    Text1->setTextCursor(first);
    Text1->ensureCursorVisible();
}

void D_PRN::filterByDay()
{
    // With the box unchecked, picking a day leaves the list alone; a day's list is not kept in
    // CurrentSearch.
    if (Check1->isChecked())
        showRows(RecordSource::onDate(Calendar1->selectedDate()));
}

// A heading sorts by its column from the first; clicked again, the other
// way (newest first for the date). The heading shows which way.
void D_PRN::sortBy(int column)
{
    // Clicking column 2 three times gives ascending, descending, then ascending again; clicking
    // another column after that starts it ascending.
    const Qt::SortOrder order = column == SortedColumn && SortedOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                            : Qt::AscendingOrder;
    showSorted(CurrentSearch ? *CurrentSearch : RecordSource::table(), column, order);
}

void D_PRN::showSorted(const RecordSource &source, int column, Qt::SortOrder order)
{
    // columnField turns the grid column into the field the source is ordered by.
    showRows(source.orderedBy(DiaryGridModel::columnField(column), order));
    SortedColumn = column;
    SortedOrder = order;
    DBGrid1->horizontalHeader()->setSortIndicator(column, order);
    DBGrid1->horizontalHeader()->setSortIndicatorShown(true);
}

void D_PRN::showSameDayOfYear(const QDate &day)
{
    const RecordSource found = RecordSource::sameDayOfYear(day);
    // Unchecked so that a later pick on the calendar does not replace this list.
    Check1->setChecked(false);
    showSorted(found, DiaryGridModel::columnOf(Field::Date), Qt::DescendingOrder);
    // Set after the list is shown, so later heading clicks re-sort these entries.
    CurrentSearch = found;
    SearchedWords.clear();
    markSearchedWords();
}

void D_PRN::editCurrent()
{
    if (!Data1->hasCurrent())
        return;
    // The ID goes through the shared state; closeEvent sets it back to 0.
    shared().RecordToEdit = Data1->currentId();
    Windows::openEntry();
}

void D_PRN::showEnlarged()
{
    KAKU_GREP *view = KAKU_GREP::open();
    // UniqueConnection keeps repeated calls from connecting readOn again, which would make one key
    // step several rows.
    connect(view, &KAKU_GREP::stepWanted, this, &D_PRN::readOn, Qt::UniqueConnection);
    // The title comes from the hidden Text2, which follows the current row.
    view->showEntry(Data1->value(Field::Date).toDate(), Text2->text(), Text1->toPlainText());
}

// The enlarged view reads on through this list, which follows it; at either
// end it stays where it is.
void D_PRN::readOn(int step)
{
    // With 5 rows and row 4 current, step 1 gives 5, which is out of range, so nothing moves; a
    // current row of -1 means none is chosen.
    const int row = Data1->currentRow() + step;
    if (Data1->currentRow() < 0 || row < 0 || row >= Data1->rowCount())
        return;
    // The enlarged view is filled again only when the move succeeded.
    if (Handlers::run(this, [&] { Data1->moveTo(row); }))
        showEnlarged();
}

void D_PRN::closeEvent(QCloseEvent *event)
{
    // The entry and enlarged windows opened from here close with it.
    WindowRegistry::close<D_WRITE, KAKU_GREP>();
    shared().RecordToEdit = 0;
    event->accept();
}
