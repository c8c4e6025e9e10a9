#pragma once
#include "platform/formwindow.h"
#include "windows/entryviews.h"
#include "store/recordsource.h"

#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class RecordView;

// Lists diary entries, searches them by title and keys, filters them by a
// calendar day and sorts them; hands one on for editing or reading large.
// Nothing is written to the diary from here.
class D_PRN : public FormWindow, public EntryViews
{
    Q_OBJECT
public:
    explicit D_PRN(QWidget *parent = nullptr);
    static D_PRN *open(); // null when the diary cannot be opened
    // Lists the entries of this month and day in every year, newest first.
    void showSameDayOfYear(const QDate &day);

    QComboBox *DBCombo1; // title
    QComboBox *DBCombo4; // search key 1
    QComboBox *DBCombo2; // search key 2
    QLabel *Label6;      // 本文
    QLineEdit *Text3;    // text to find anywhere in the diary text
    QCalendarWidget *Calendar1;
    QCheckBox *Check1;    // ｶﾚﾝﾀﾞｰ日付表示
    QPushButton *Command6; // 今日を表示
    QTableView *DBGrid1;
    QPushButton *Command5; // 全データ表示
    QPushButton *Command1; // 検索開始
    QLabel *Label1;        // 検　索　結　果
    QLabel *Label7;        // how many entries the list holds
    QLineEdit *Text2;      // title of the current row (hidden)
    QPlainTextEdit *Text1; // diary text of the current row
    QPushButton *Command9; // 拡大表示
    QPushButton *Command2; // 日記帳修正
    QPushButton *Command4; // ヘルプ
    QPushButton *Command3; // 終了

    std::optional<RecordSource> CurrentSearch;
    QStringList SearchedWords; // of the text search shown: marked in Text1
    int SortedColumn = -1;     // the heading the list is sorted by, and which way
    Qt::SortOrder SortedOrder = Qt::AscendingOrder;
    int FirstActivation = 1;

protected:
    void onActivate() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void bindControls();
    bool load();
    void showRows(const RecordSource &source);
    void search();
    void showAll();
    void filterByDay();
    void sortBy(int column);
    void showSorted(const RecordSource &source, int column, Qt::SortOrder order);
    void editCurrent();
    void showEnlarged();
    void readOn(int step); // the enlarged view's 前 and 次
    void markSearchedWords();
};
