#pragma once
#include "platform/formwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The start-up password prompt: tries each typed password against the diary
// and reports the outcome in the shared state.
class DB_PASWARD : public FormWindow
{
    Q_OBJECT
public:
    explicit DB_PASWARD(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Text1;
    QPushButton *Command1; // ＯＫ
    QPushButton *Command2; // キャンセル

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void accept();
    void cancel();
};
