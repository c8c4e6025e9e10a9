#pragma once
#include "platform/formwindow.h"
#include "store/storeerror.h"
#include "windows/entryviews.h"

#include <QDate>
#include <functional>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class RecordView;

// Where diary entries are written: one entry at a time, stepped through,
// saved, undone, appended and deleted.
class D_WRITE : public FormWindow, public EntryViews
{
    Q_OBJECT
public:
    explicit D_WRITE(QWidget *parent = nullptr);
    static D_WRITE *open();

    void SQL_SET();   // reads the pickers' lists of titles and keys again
    void AddRecord(); // adds today's entry and puts the cursor in its text
    void addEntryOn(const QDate &day);
    // Shows the day's first entry by number; on a day without one, offers to add it.
    void showDay(const QDate &day);

    QLabel *Label1;        // entry number
    QLineEdit *Text3;      // the date as shown
    QLineEdit *Text1;      // the stored date (hidden)
    QComboBox *DBCombo1;   // title
    QComboBox *DBCombo4;   // search key 1
    QComboBox *DBCombo2;   // search key 2
    QCalendarWidget *Calendar1;
    QPushButton *Command1; // 今日を表示
    QPushButton *Command12; // 過去のこの日
    QPlainTextEdit *Text2; // diary text
    QToolButton *Command3; // 先頭
    QToolButton *Command4; // 前
    QToolButton *Command5; // 次
    QToolButton *Command6; // 最後
    QPushButton *Command7;  // 保存
    QPushButton *Command8;  // 取消
    QPushButton *Command9;  // 追加
    QPushButton *Command10; // 削除
    QPushButton *Command2;  // ヘルプ
    QPushButton *Command11; // 終了

    int AddInProgress = 0;
    qint64 AddedEntry = 0; // the entry last added here, removed when left empty
    bool Ending = false;   // the program ends: nothing is asked any more

protected:
    void onActivate() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void bindControls();
    void bindKeys();
    void load();
    void settleRow();
    void commitPickerEdits(bool dateBoxFocused);
    void navigate(const std::function<void()> &move); // failures are ignored
    std::optional<qint64> addedAndEmpty() const;
    void removeIfLeft(std::optional<qint64> emptyEntry);
    void showEarlierYears();
    void save();
    void deleteEntry();
    bool keepMineOver(const QString &theirText);
    void offerRecoveredEdits();

public:
    void saveBeforeEnding(bool programEnds);

private:
    std::optional<StoreError> saveOrKeep();

private:
    QTimer *RecoveryTimer = nullptr;
};
