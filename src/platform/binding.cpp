#include "binding.h"

#include "core/dates.h"
#include "platform/handlers.h"
#include "store/connection.h"
#include "store/storeerror.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QTextCharFormat>
#include <QCompleter>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QStringListModel>
#include <QTableView>
#include <memory>
#include <optional>

namespace {
constexpr int kBlockRows = 100;
constexpr int kCachedBlocks = 64;

// Marks a control as being filled by the program for as long as it lives:
// what the control reports meanwhile is no edit of the user's.
class ProgramFilling
{
public:
    explicit ProgramFilling(QObject *control) : m_control(control) { m_control->setProperty("filling", true); }
    ~ProgramFilling() { m_control->setProperty("filling", false); }
    static bool filling(QObject *control) { return control->property("filling").toBool(); }
private:
    QObject *m_control;
};

// Fills the control from the view's current row now and whenever it changes.
template <typename Control, typename Fill>
void showCurrentRow(Control *control, RecordView *view, Fill fill)
{
    auto refill = [control, view, fill] {
        ProgramFilling filling(control);
        fill(view);
    };
    QObject::connect(view, &RecordView::currentChanged, control, refill);
    refill();
}

// Hands the view what the user typed into the control.
void passEditToView(QObject *control, RecordView *view, Field field, const QString &text)
{
    if (!ProgramFilling::filling(control))
        view->setText(field, text);
}
} // namespace

namespace {
// What a text box holds, character for character: a no-break space stays one
// and a line separator stays one (plain text would give a space and a line
// feed); a line break between paragraphs is a line feed.
QString heldText(const QPlainTextEdit *edit)
{
    return edit->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}
} // namespace

namespace Binding {

void bind(QLineEdit *edit, RecordView *view, Field field)
{
    showCurrentRow(edit, view, [edit, field](RecordView *v) {
        if (edit->text() != v->text(field))
            edit->setText(v->text(field));
    });
    QObject::connect(edit, &QLineEdit::textChanged, view,
                     [edit, view, field](const QString &text) { passEditToView(edit, view, field, text); });
}

void bind(QLabel *label, RecordView *view, Field field)
{
    showCurrentRow(label, view, [label, field](RecordView *v) { label->setText(v->text(field)); });
}

void bind(QPlainTextEdit *edit, RecordView *view, Field field)
{
    // Moves that leave a row and come back to it (committing its edits) show
    // other rows for a moment; coming back to a text recently shown puts the
    // cursor and the scroll position back where the user had them.
    struct Shown {
        QString text;
        int anchor, position, scroll;
    };
    auto recent = std::make_shared<QList<Shown>>();
    showCurrentRow(edit, view, [edit, field, recent](RecordView *v) {
        if (!v->isOpen()) {
            recent->clear(); // the diary was let go: nothing to come back to
            edit->clear();
            return;
        }
        const QString text = QString(v->text(field)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString before = heldText(edit);
        if (before == text)
            return; // unchanged text is left alone
        if (!before.isEmpty()) {
            const QTextCursor cursor = edit->textCursor();
            recent->prepend({before, cursor.anchor(), cursor.position(), edit->verticalScrollBar()->value()});
            while (recent->size() > 2)
                recent->removeLast();
        }
        edit->setPlainText(v->text(field));
        for (const Shown &shown : std::as_const(*recent)) {
            if (shown.text == text) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(shown.anchor);
                cursor.setPosition(shown.position, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
                edit->verticalScrollBar()->setValue(shown.scroll);
                break;
            }
        }
    });
    // What the user typed takes the entry's own line breaks: CR LF where it
    // has them (the old Windows diaries, imported texts), else LF.
    QObject::connect(edit, &QPlainTextEdit::textChanged, view, [edit, view, field] {
        QString text = heldText(edit);
        if (view->text(field).contains(QStringLiteral("\r\n")))
            text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        passEditToView(edit, view, field, text);
    });
}

void bindPicker(QComboBox *picker, RecordView *valueView, Field field, RecordView *listView)
{
    picker->setEditable(true);
    picker->setInsertPolicy(QComboBox::NoInsert);
    picker->completer()->setCompletionMode(QCompleter::PopupCompletion);
    picker->completer()->setCaseSensitivity(Qt::CaseSensitive);

    // The list is replaced in one step, and only when it changed.
    auto *list = new QStringListModel(picker);
    picker->setModel(list);
    QObject::connect(listView, &RecordView::rowsReset, picker, [picker, list, listView] {
        if (list->stringList() == listView->listValues())
            return;
        ProgramFilling filling(picker);
        const QString text = picker->currentText();
        list->setStringList(listView->listValues());
        picker->setCurrentIndex(-1);
        picker->setEditText(text);
    });
    if (!valueView)
        return;
    showCurrentRow(picker, valueView, [picker, field](RecordView *v) {
        if (picker->currentText() != v->text(field))
            picker->setEditText(v->text(field));
    });
    QObject::connect(picker, &QComboBox::editTextChanged, valueView,
                     [picker, valueView, field](const QString &text) { passEditToView(picker, valueView, field, text); });
}

void bindDaysWithEntries(QCalendarWidget *calendar, RecordView *view)
{
    // A search or a sort runs the view again without changing the diary: the
    // month is read again only when it or the diary changed.
    struct Shown {
        QDate month;
        std::pair<qint64, qint64> version;
    };
    auto shown = std::make_shared<std::optional<Shown>>();
    auto mark = [calendar, view, shown] {
        const QDate first(calendar->yearShown(), calendar->monthShown(), 1);
        QSet<QDate> days;
        try {
            const auto version = view->isOpen() ? view->connection()->contentVersion() : std::pair<qint64, qint64>{};
            if (view->isOpen() && *shown && (*shown)->month == first && (*shown)->version == version)
                return;
            days = view->daysWithEntries(first, first.addMonths(1).addDays(-1));
            *shown = view->isOpen() ? std::optional<Shown>(Shown{first, version}) : std::nullopt;
        } catch (const StoreError &) {
            shown->reset(); // the month shows no bold days while the diary cannot be read
        }
        calendar->setDateTextFormat(QDate(), QTextCharFormat()); // the earlier month's
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (const QDate &day : days)
            calendar->setDateTextFormat(day, bold);
    };
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar, mark);
    QObject::connect(view, &RecordView::written, calendar, mark);
    QObject::connect(view, &RecordView::rowsReset, calendar, mark);
}

void bindGrid(QTableView *grid, RecordView *view)
{
    auto *model = new DiaryGridModel(view, grid);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);

    auto showCurrent = [grid, model](RecordView *v) {
        const int row = v->currentRow();
        if (row < 0) {
            grid->selectionModel()->clearSelection();
            return;
        }
        const QModelIndex index = model->index(row, 0);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        grid->scrollTo(index);
    };
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [grid, view, showCurrent](const QModelIndex &current) {
                         if (!current.isValid() || ProgramFilling::filling(grid) || current.row() == view->currentRow())
                             return;
                         if (!Handlers::run(grid->window(), [&] { view->moveTo(current.row()); })) {
                             // The view kept its row: the grid goes back to it.
                             ProgramFilling filling(grid);
                             showCurrent(view);
                         }
                     });
    showCurrentRow(grid, view, showCurrent);
}

} // namespace Binding

DiaryGridModel::DiaryGridModel(RecordView *view, QObject *parent) : QAbstractTableModel(parent), m_view(view)
{
    connect(view, &RecordView::rowsReset, this, &DiaryGridModel::reset);
    connect(view, &RecordView::rowAppended, this, &DiaryGridModel::reset);
    connect(view, &RecordView::rowRemoved, this, &DiaryGridModel::reset);
}

void DiaryGridModel::reset()
{
    beginResetModel();
    m_blocks.clear();
    endResetModel();
}

Field DiaryGridModel::columnField(int column)
{
    return Field(column); // ID, 日付, タイトル, 検索キー１, 検索キー２
}

int DiaryGridModel::columnOf(Field field)
{
    return int(field);
}

int DiaryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_view->rowCount();
}

int DiaryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

const RowSummary &DiaryGridModel::row(int index) const
{
    const int block = index / kBlockRows;
    auto found = m_blocks.find(block);
    if (found == m_blocks.end()) {
        if (m_blocks.size() >= kCachedBlocks)
            m_blocks.clear();
        std::vector<RowSummary> rows;
        try {
            rows = m_view->summaries(block * kBlockRows, kBlockRows);
        } catch (const StoreError &) {
            // Painting cannot stop to say so: the rows show empty until the next run.
        }
        rows.resize(std::min(kBlockRows, m_view->rowCount() - block * kBlockRows));
        found = m_blocks.insert(block, std::move(rows));
    }
    return found.value()[index - block * kBlockRows];
}

QVariant DiaryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const RowSummary &summary = row(index.row());
    switch (columnField(index.column())) {
    case Field::ID: return summary.id;
    case Field::Date: return Dates::longFormWithWeekday(summary.date.toDate());
    case Field::Title: return summary.title;
    case Field::Key1: return summary.key1;
    case Field::Key2: return summary.key2;
    case Field::Text: break;
    }
    return {};
}

QVariant DiaryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return fieldName(columnField(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}
