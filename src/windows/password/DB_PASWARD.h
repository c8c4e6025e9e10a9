#pragma once
#include "platform/formwindow.h"

#include "core/password.h"

#include <functional>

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

    // What decides whether a password is right, instead of opening the diary
    // with it (an old diary being brought over knows its own).
    using Check = std::function<bool(const Password &password)>;
    void setCheck(Check check) { m_check = std::move(check); }

    QLabel *Label1;
    QLineEdit *Text1;
    QPushButton *Command1; // ＯＫ
    QPushButton *Command2; // キャンセル

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void accept();
    void cancel();
    bool opensDiary(); // with the password typed

    Check m_check;
};
