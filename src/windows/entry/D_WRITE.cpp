#include "D_WRITE.h"

#include "core/clock.h"
#include "core/dates.h"
#include "platform/handlers.h"
#include "platform/icons.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "platform/binding.h"
#include "store/recordview.h"
#include "windows/browse/D_PRN.h"
#include "store/storeerror.h"
#include "windows/main/help.h"
#include "windows/windows.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {
const QString kRetry = QStringLiteral("前の「▼」入力が正常に出来なかったので\r\nもう一度やり直して下さい。\r\n");
const QString kEnterOrClose = QStringLiteral("何かデータを入力するか一度終了して下さい。");
const QString kEnterUndoOrClose = QStringLiteral("何かデータを入力するか取消すか一度終了して下さい。");

void warn(QWidget *parent, const QString &text)
{
    MessageBox::inform(parent, text, MessageBox::applicationTitle(), MessageBox::Icon::Warning);
}

// Runs one step. A quiet failure (nothing to move to, a value that does not
// convert) the window passes over; any other reaches the handler's guard.
template <typename Step>
bool tryStep(Step step)
{
    try {
        step();
        return true;
    } catch (const StoreError &error) {
        if (!Handlers::isQuiet(error))
            throw;
        return false;
    }
}

// A step whose failure the window reports in words of its own; a busy diary
// is said to be busy instead, and a text index that does not read is made
// again by the handler's guard, which runs the step once more.
template <typename Step>
bool tryReported(Step step, const std::function<void(const StoreError &)> &report)
{
    try {
        step();
        return true;
    } catch (const StoreError &error) {
        if (error.kind() == StoreError::Kind::Locked || error.kind() == StoreError::Kind::IndexDamaged)
            throw;
        report(error);
        return false;
    }
}

// A save that failed: a value the pickers or the date box could not take is
// said in the window's words; an entry deleted elsewhere or a disk that is
// full is said as such.
void reportFailedSave(QWidget *window, const StoreError &error)
{
    switch (error.kind()) {
    case StoreError::Kind::Conversion: warn(window, kRetry + kEnterUndoOrClose); return;
    case StoreError::Kind::NoCurrentRow:
        MessageBox::inform(window,
                           QStringLiteral("この日記は、他で削除されています。\r\n書いた内容は画面に残っています。"
                                          "残すには、本文を写してから「追加」で新しい日記にして下さい。"),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
        return;
    default:
        MessageBox::inform(window, Handlers::failureText(error), QStringLiteral("エラー"), MessageBox::Icon::Warning,
                           error.message());
    }
}
} // namespace

D_WRITE::D_WRITE(QWidget *parent) : FormWindow(WindowRegistry::nameOf<D_WRITE>(), 19, parent), EntryViews(this)
{
    setWindowTitle(QStringLiteral("日記を付ける"));
    setButtons(Buttons::Minimize);
    setCanvasSize(8652, 5892);
    createControls();
    bindControls();
    bindKeys();
    Data1->setConflictResolver([this](const QString &theirText) { return keepMineOver(theirText); });
    // What is typed is kept in the diary within two seconds, for recovery:
    // counted from the first edit not kept yet, so that typing on without a
    // pause is kept too.
    RecoveryTimer = new QTimer(this);
    RecoveryTimer->setSingleShot(true);
    RecoveryTimer->setInterval(1500);
    connect(Data1, &RecordView::edited, RecoveryTimer, [this] {
        if (!RecoveryTimer->isActive())
            RecoveryTimer->start();
    });
    connect(RecoveryTimer, &QTimer::timeout, this, [this] {
        try {
            Data1->keepEditsForRecovery();
        } catch (const StoreError &) {
            RecoveryTimer->start(); // tried again, without a word each time
        }
    });
    letControlsGrow({{Text2, 1.0}});
    keepWhenClosed();
}

D_WRITE *D_WRITE::open()
{
    return WindowRegistry::open<D_WRITE>([]() -> D_WRITE * {
        auto *window = closedOrNew<D_WRITE>();
        // The diary cannot be had (the password dialog holds it, another
        // program writes it): say so instead of showing an empty window that
        // fails at every step, or adds an entry nobody asked for.
        try {
            window->load();
            window->Data1->open();
            window->offerRecoveredEdits();
            return window;
        } catch (const StoreError &error) {
            delete window;
            Windows::cannotOpenDiary(error);
            return nullptr;
        }
    });
}

// Another copy of the program saved this entry since it was shown. The user
// sees the other text and chooses; the text not kept is never lost: theirs
// stays in the message, the user's own goes to the clipboard.
bool D_WRITE::keepMineOver(const QString &theirText)
{
    // The program ends: nobody is there to answer. The edits stay kept for
    // recovery, and the question waits for the next start.
    const StoreError unanswered(StoreError::Kind::ChangedElsewhere, QStringLiteral("このデータは他で変更されています。"));
    if (Ending)
        throw unanswered;
    constexpr int kShown = 600;
    const QString excerpt = theirText.size() > kShown ? theirText.left(kShown) + QStringLiteral("…") : theirText;
    const MessageBox::Answer answer = MessageBox::show(
        this, {QStringLiteral("この日記は、表示してから他で保存されています。\r\n\r\n他で保存された日記：\r\n")
                   + excerpt
                   + QStringLiteral("\r\n\r\nあなたの入力で上書きしますか？\r\n"
                                    "（「いいえ」：他で保存された日記を表示します。あなたの入力はクリップボードに残します。）"),
               MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
    if (Ending) // ended while the question was open: its answer is no answer
        throw unanswered;
    if (answer == MessageBox::Answer::Yes)
        return true;
    QGuiApplication::clipboard()->setText(Data1->text(Field::Text));
    return false;
}

namespace {
// Which entry, and which text: its date, title and the first line kept.
QString recoveryQuestion(const RecoveredEdits &edits)
{
    const QDate date = QDate::fromString(edits.date, Qt::ISODate);
    QString firstLine = edits.text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (firstLine.size() > 40)
        firstLine = firstLine.left(40) + QStringLiteral("…");
    return QStringLiteral("保存されていない日記が残っています。\r\n【日付】%1\r\n【タイトル】%2\r\n【本文】%3\r\n\r\n復元しますか？")
        .arg(date.isValid() ? Dates::shortForm(date) : edits.date, edits.title, firstLine);
}
} // namespace

// Edits left unsaved by a kill, a failed save or a crash: the user is asked
// whether to have them back, one entry at each opening.
void D_WRITE::offerRecoveredEdits()
{
    for (const RecoveredEdits &edits : Data1->recoveredEdits()) {
        const int row = Data1->rowOf(edits.id);
        if (row >= 0 && Data1->currentRow() != row)
            Data1->moveTo(row);
        if (row >= 0 && Data1->text(Field::Date) == edits.date && Data1->text(Field::Title) == edits.title
            && Data1->text(Field::Key1) == edits.key1 && Data1->text(Field::Key2) == edits.key2
            && Data1->text(Field::Text) == edits.text) {
            Data1->dropRecoveredEdits(edits.id); // saved after all
            continue;
        }
        const MessageBox::Answer answer = MessageBox::show(
            this, {recoveryQuestion(edits), MessageBox::applicationTitle(), MessageBox::Icon::Question,
                   MessageBox::Buttons::YesNo});
        if (answer == MessageBox::Answer::Yes) {
            if (row < 0) // deleted meanwhile: it comes back as a new entry
                Data1->addNew();
            Text1->setText(edits.date);
            DBCombo1->setEditText(edits.title);
            DBCombo4->setEditText(edits.key1);
            DBCombo2->setEditText(edits.key2);
            Text2->setPlainText(edits.text);
            // Saved elsewhere since the draft began: the save shows that text first.
            if (row >= 0 && edits.savedSince)
                Data1->treatAsSavedElsewhere();
        }
        if (row < 0 || answer != MessageBox::Answer::Yes)
            Data1->dropRecoveredEdits(edits.id);
        return;
    }
}

// The desktop session ends, or the program is told to stop: the entry is
// saved as on closing, without a question. A session end may be cancelled:
// the window then asks again as before; a stopped program asks nothing more
// (a question left open when it stops has no answer).
void D_WRITE::saveBeforeEnding(bool programEnds)
{
    Ending = true;
    saveOrKeep();
    Ending = programEnds;
}

// Saves the entry, and keeps for recovery what cannot be saved. A date that
// does not convert must not cost the rest of the entry: the other edits are
// saved without it. Returns the failure when the edits could be neither saved
// nor kept.
std::optional<StoreError> D_WRITE::saveOrKeep()
{
    RecoveryTimer->stop();
    try {
        if (const std::optional<qint64> emptyEntry = addedAndEmpty()) {
            Data1->deleteEntry(*emptyEntry);
            AddedEntry = 0;
            return std::nullopt;
        }
        if (!tryStep([this] { Data1->updateRecord(); })) {
            tryStep([this] {
                Data1->discardEdit(Field::Date);
                Data1->updateRecord();
            });
        }
    } catch (const StoreError &) {
        // kept below
    }
    try {
        if (Data1->isEdited())
            Data1->keepEditsForRecovery();
        return std::nullopt;
    } catch (const StoreError &failure) {
        return failure;
    }
}

void D_WRITE::createControls()
{
    QWidget *c = canvas();
    auto label = [c](const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, c);
        Twips::place(l, left, top, width, 252);
        return l;
    };
    auto button = [this](const QString &name, const QString &text, int left, int width) {
        return addButton(name, text, left, 5160, width, 612);
    };
    auto picture = [c](const QString &name, const QString &text, const QString &icon, int left) {
        auto *b = new QToolButton(c);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(text);
        b->setIcon(Icons::named(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFocusPolicy(Qt::StrongFocus);
        Twips::place(b, left, 5160, 612, 612);
        return b;
    };
    auto picker = [c](const QString &name, int width, int top) {
        auto *p = new QComboBox(c);
        p->setObjectName(name);
        p->setEditable(true);
        Twips::place(p, 1080, top, width, 276);
        return p;
    };

    label(QStringLiteral("ID"), 120, 120, 732);
    Label1 = new QLabel(c);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAutoFillBackground(true);
    Label1->setStyleSheet(QStringLiteral("background: white; color: black; border: 1px solid gray;"));
    Label1->setAccessibleName(QStringLiteral("ID"));
    Twips::place(Label1, 1080, 120, 1452, 252);

    QLabel *dateLabel = label(QStringLiteral("日付"), 120, 480, 732);
    Text3 = new QLineEdit(c);
    Text3->setObjectName(QStringLiteral("Text3"));
    Twips::place(Text3, 1080, 480, 2532, 264);
    nameControl(dateLabel, Text3);
    Text1 = new QLineEdit(c);
    Text1->setObjectName(QStringLiteral("Text1"));
    Twips::place(Text1, 3840, 120, 2412, 264);
    Text1->hide();
    Text1->setFocusPolicy(Qt::NoFocus);

    QLabel *titleLabel = label(QStringLiteral("タイトル"), 120, 840, 732);
    DBCombo1 = picker(QStringLiteral("DBCombo1"), 5172, 840);
    nameControl(titleLabel, DBCombo1);
    QLabel *key1Label = label(QStringLiteral("検索キー１"), 120, 1200, 972);
    DBCombo4 = picker(QStringLiteral("DBCombo4"), 3852, 1200);
    nameControl(key1Label, DBCombo4);
    QLabel *key2Label = label(QStringLiteral("検索キー２"), 120, 1560, 972);
    DBCombo2 = picker(QStringLiteral("DBCombo2"), 3852, 1560);
    nameControl(key2Label, DBCombo2);

    Calendar1 = addCalendar(QStringLiteral("Calendar1"), 6360, 0);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("今日を表示"), 6360, 2040, 1215, 375);
    Command12 = addButton(QStringLiteral("Command12"), QStringLiteral("過去のこの日"), 3720, 450, 1452, 330);

    QLabel *textLabel = label(QStringLiteral("日記"), 120, 2160, 732);
    Text2 = new QPlainTextEdit(c);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setTabChangesFocus(true);
    Twips::place(Text2, 120, 2520, 8412, 2532);
    nameControl(textLabel, Text2);

    Command3 = picture(QStringLiteral("Command3"), QStringLiteral("先頭"), QStringLiteral("first"), 720);
    Command4 = picture(QStringLiteral("Command4"), QStringLiteral("前"), QStringLiteral("previous"), 1320);
    Command5 = picture(QStringLiteral("Command5"), QStringLiteral("次"), QStringLiteral("next"), 2160);
    Command6 = picture(QStringLiteral("Command6"), QStringLiteral("最後"), QStringLiteral("last"), 2760);
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("保存"), 3840, 612);
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("取消"), 4440, 612);
    Command9 = button(QStringLiteral("Command9"), QStringLiteral("追加"), 5280, 612);
    Command10 = button(QStringLiteral("Command10"), QStringLiteral("削除"), 5880, 612);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("ヘルプ"), 6840, 732);
    Command11 = button(QStringLiteral("Command11"), QStringLiteral("終了"), 7920, 612);

    setFocusOrder({Text3, Command12, DBCombo1, DBCombo4, DBCombo2, Text2, Calendar1, Command1,
                                    Command3, Command4, Command5, Command6, Command7, Command8,
                                    Command9, Command10, Command2, Command11});

    Text2->installEventFilter(this);
    Text3->installEventFilter(this);

    connect(Text1, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (AddInProgress == 1)
            return;
        const std::optional<QDate> date = Dates::parse(text);
        Text3->setText(date ? Dates::longFormWithWeekday(*date) : text);
    });
    connect(Text3, &QLineEdit::textChanged, this, [this] { AddInProgress = 0; });
    connect(Text3, &QLineEdit::returnPressed, this, [this] {
        Text1->setText(Text3->text());
        DBCombo1->setFocus(Qt::OtherFocusReason);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Calendar1->setSelectedDate(Clock::today()); });
    using Handlers::guarded;
    // A day clicked, or chosen with the keys and Enter, leads to its entry;
    // the calendar follows the entry shown.
    connect(Calendar1, &QCalendarWidget::clicked, this, guarded(this, &D_WRITE::showDay));
    connect(Calendar1, &QCalendarWidget::activated, this, guarded(this, &D_WRITE::showDay));
    connect(Data1, &RecordView::currentChanged, this, [this] {
        if (const QDate date = Data1->value(Field::Date).toDate(); date.isValid())
            Calendar1->setSelectedDate(date);
    });
    connect(Command12, &QPushButton::clicked, this, guarded(this, &D_WRITE::showEarlierYears));
    connect(Command3, &QToolButton::clicked, this, guarded(this, [this] { navigate([this] { Data1->moveFirst(); }); }));
    connect(Command4, &QToolButton::clicked, this, guarded(this, [this] {
        navigate([this] {
            Data1->movePrevious();
            if (Data1->bof())
                Data1->moveFirst();
        });
    }));
    connect(Command5, &QToolButton::clicked, this, guarded(this, [this] {
        navigate([this] {
            Data1->moveNext();
            if (Data1->eof())
                Data1->moveLast();
        });
    }));
    connect(Command6, &QToolButton::clicked, this, guarded(this, [this] { navigate([this] { Data1->moveLast(); }); }));
    connect(Command7, &QPushButton::clicked, this, guarded(this, &D_WRITE::save));
    connect(Command8, &QPushButton::clicked, this, guarded(this, [this] { tryStep([this] { Data1->updateControls(); }); }));
    connect(Command9, &QPushButton::clicked, this, guarded(this, &D_WRITE::AddRecord));
    connect(Command10, &QPushButton::clicked, this, guarded(this, &D_WRITE::deleteEntry));
    connect(Command2, &QPushButton::clicked, this, [] { Help::openForActiveWindow(); });
    connect(Command11, &QPushButton::clicked, this, &QWidget::close);
}

namespace {
// One-line fields would take Ctrl+Home and Ctrl+End for their own start and
// end (which Home and End give them too): the window's keys have them.
class LeaveFirstAndLastToWindow : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() != Qt::ControlModifier || (key->key() != Qt::Key_Home && key->key() != Qt::Key_End))
            return false;
        event->ignore();
        return true;
    }
};
} // namespace

// Keys for the buttons a diarist uses most, shown in their tooltips. In the
// text box, keys it has for itself (Ctrl+Home, Ctrl+End: its first and last
// line) keep their meaning there.
void D_WRITE::bindKeys()
{
    auto *leave = new LeaveFirstAndLastToWindow(this);
    Text3->installEventFilter(leave);
    for (QComboBox *picker : {DBCombo1, DBCombo4, DBCombo2}) {
        picker->installEventFilter(leave);
        picker->lineEdit()->installEventFilter(leave);
    }
    const std::pair<QAbstractButton *, QKeySequence> keys[] = {
        {Command7, QKeySequence(Qt::CTRL | Qt::Key_S)},        {Command4, QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {Command5, QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, {Command3, QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {Command6, QKeySequence(Qt::CTRL | Qt::Key_End)},      {Command9, QKeySequence(Qt::CTRL | Qt::Key_N)}};
    for (const auto &[button, key] : keys) {
        connect(new QShortcut(key, this), &QShortcut::activated, button, &QAbstractButton::click);
        button->setToolTip(QStringLiteral("%1（%2）").arg(button->text(), key.toString(QKeySequence::NativeText)));
    }
    // The browse window, ready for a word of the text.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            Handlers::guarded(this, [] {
                Windows::openBrowse();
                if (auto *browse = WindowRegistry::find<D_PRN>())
                    browse->Text3->setFocus(Qt::ShortcutFocusReason);
            }));
}

void D_WRITE::bindControls()
{
    Binding::bind(Label1, Data1, Field::ID);
    Binding::bind(Text1, Data1, Field::Date);
    bindPickers(DBCombo1, DBCombo4, DBCombo2, Data1);
    Binding::bind(Text2, Data1, Field::Text);
    Binding::bindDaysWithEntries(Calendar1, Data1);
}

void D_WRITE::load()
{
    const SharedState &state = shared();
    setSources(state, state.RecordToEdit > 0 ? RecordSource::oneEntry(state.RecordToEdit)
                                             : RecordSource::allEntries());
    Calendar1->setSelectedDate(Clock::today());
    moveTo(100, 100);
    AddInProgress = 0;
    Ending = false;

    // A quiet failure leaves the window open and empty; activation then tries to add a row.
    tryStep([this] { refreshViews(); });
}

void D_WRITE::SQL_SET()
{
    for (RecordView *list : {Data2, Data3, Data4})
        tryStep([list] { list->refresh(); });
}

// Leaving the current row and coming back writes its edits and keeps it current.
void D_WRITE::settleRow()
{
    Data1->movePrevious();
    if (Data1->bof())
        Data1->moveFirst();
    Data1->moveNext();
    if (Data1->eof())
        Data1->moveLast();
}

void D_WRITE::AddRecord()
{
    addEntryOn(Clock::today());
}

void D_WRITE::addEntryOn(const QDate &day)
{
    const std::optional<qint64> emptyEntry = addedAndEmpty();
    const bool added = tryReported([&] {
        AddInProgress = 1;
        Data1->addNew();
        AddedEntry = Data1->currentId();
        Data1->updateRecord();
        Data1->moveLast();
        Text1->setText(Dates::shortForm(day));
        Text3->setText(Dates::longFormWithWeekday(day));
        settleRow();
        Text2->setFocus(Qt::OtherFocusReason);
    }, [this](const StoreError &) { warn(this, QStringLiteral("正常に追加出来なかったので\r\nもう一度やり直して下さい。")); });
    removeIfLeft(emptyEntry);
    if (added)
        SQL_SET();
}

void D_WRITE::showDay(const QDate &day)
{
    if (Data1->hasCurrent() && Data1->value(Field::Date).toDate() == day)
        return;
    const qint64 id = Data1->firstEntryOn(day);
    if (id == 0) {
        const MessageBox::Answer answer = MessageBox::show(
            this, {QStringLiteral("%1の日記はありません。\r\nこの日の日記を追加しますか？").arg(Dates::longFormWithWeekday(day)),
                   MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
        if (answer == MessageBox::Answer::Yes)
            addEntryOn(day);
        return;
    }
    navigate([this, id] {
        if (Data1->rowOf(id) < 0) {
            // The window was opened on one entry: it now steps through them all.
            Data1->updateRecord();
            Data1->setRecordSource(RecordSource::allEntries());
            Data1->refresh();
        }
        Data1->moveTo(Data1->rowOf(id));
    });
}

// The entries of the shown entry's month and day (today's without one) in
// the browse window, newest first.
void D_WRITE::showEarlierYears()
{
    const QDate shown = Data1->value(Field::Date).toDate();
    const QDate day = shown.isValid() ? shown : Clock::today();
    Windows::openBrowse();
    if (auto *browse = WindowRegistry::find<D_PRN>())
        browse->showSameDayOfYear(day);
}

// The entry added here, while it still has no title, keys or text (its
// date does not count).
std::optional<qint64> D_WRITE::addedAndEmpty() const
{
    if (AddedEntry == 0 || !Data1->hasCurrent() || Data1->currentId() != AddedEntry)
        return std::nullopt;
    for (Field field : {Field::Title, Field::Key1, Field::Key2, Field::Text}) {
        if (!Data1->text(field).trimmed().isEmpty())
            return std::nullopt;
    }
    return AddedEntry;
}

// An empty entry the window has moved away from is no entry: it goes.
void D_WRITE::removeIfLeft(std::optional<qint64> emptyEntry)
{
    if (!emptyEntry || (Data1->hasCurrent() && Data1->currentId() == *emptyEntry))
        return;
    tryStep([&] { Data1->deleteEntry(*emptyEntry); });
    if (AddedEntry == *emptyEntry)
        AddedEntry = 0;
}

void D_WRITE::onActivate()
{
    if (Label1->text().isEmpty())
        Handlers::run(this, [this] { AddRecord(); });
    Text2->setFocus(Qt::OtherFocusReason);
}

void D_WRITE::commitPickerEdits(bool dateBoxFocused)
{
    Handlers::run(this, [&] {
        tryReported([this] {
            Data1->movePrevious();
            if (Data1->bof()) {
                Data1->moveFirst();
            } else {
                Data1->moveNext();
                if (Data1->eof())
                    Data1->moveLast();
            }
        }, [&](const StoreError &) { warn(this, kRetry + (dateBoxFocused ? kEnterOrClose : kEnterUndoOrClose)); });
    });
}

bool D_WRITE::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == Text2 || watched == Text3)) {
        // Focus coming back with the window (after a message box, say) is no move of the user's.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commitPickerEdits(watched == Text3);
    }
    return FormWindow::eventFilter(watched, event);
}

void D_WRITE::navigate(const std::function<void()> &move)
{
    const std::optional<qint64> emptyEntry = addedAndEmpty();
    tryStep([&] {
        move();
        SQL_SET();
    });
    removeIfLeft(emptyEntry);
}

void D_WRITE::save()
{
    if (tryReported([this] { Data1->updateRecord(); },
                    [this](const StoreError &error) {
                        if (!Ending)
                            reportFailedSave(this, error);
                    }))
        SQL_SET();
}

void D_WRITE::deleteEntry()
{
    const MessageBox::Answer answer = MessageBox::show(
        this, {QStringLiteral("データを削除しますか？"), QStringLiteral("選択表示"), MessageBox::Icon::Question,
               MessageBox::Buttons::YesNo});
    if (answer != MessageBox::Answer::Yes)
        return;
    tryStep([this] {
        Data1->deleteCurrent();
        Data1->moveNext();
        if (Data1->eof())
            Data1->moveLast();
        Data1->updateRecord();
        SQL_SET();
    });
}

void D_WRITE::closeEvent(QCloseEvent *event)
{
    // What could be neither saved nor kept is never thrown away: the window
    // stays open with it, and says why.
    if (const std::optional<StoreError> failure = saveOrKeep()) {
        MessageBox::inform(this,
                           Handlers::failureText(*failure)
                               + QStringLiteral("\r\n書いた日記を保存出来なかったので、ウィンドウは閉じずにおきます。"),
                           QStringLiteral("エラー"), MessageBox::Icon::Warning, failure->message());
        event->ignore();
        return;
    }
    AddInProgress = 0;
    event->accept();
}
