#pragma once
#include "store/recordview.h"

#include <QAbstractTableModel>
#include <QHash>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

// Ties controls to a record view's fields: a control shows the current row's
// value and, unless the view is read-only, hands the user's edits to the view.
// With no current row a bound control shows empty text.
namespace Binding {
void bind(QLineEdit *edit, RecordView *view, Field field);
void bind(QLabel *label, RecordView *view, Field field);
void bind(QPlainTextEdit *edit, RecordView *view, Field field);
// An editable picker: its value from one view's field (none: the text is the
// user's own), its drop-down list from a list view.
void bindPicker(QComboBox *picker, RecordView *valueView, Field field, RecordView *listView);
// The calendar shows in bold the days of its month that have entries, and
// follows the month shown, the view's writes and its runs.
void bindDaysWithEntries(QCalendarWidget *calendar, RecordView *view);
// A grid over a row view; choosing a row makes it current.
void bindGrid(QTableView *grid, RecordView *view);
} // namespace Binding

// The grid's rows, fetched from the view in blocks as they are shown, so that
// a view of any size costs only what is on screen.
class DiaryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DiaryGridModel(RecordView *view, QObject *parent = nullptr);

    static Field columnField(int column);
    static int columnOf(Field field);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const RowSummary &row(int index) const;
    void reset();

    RecordView *m_view;
    mutable QHash<int, std::vector<RowSummary>> m_blocks;
};
