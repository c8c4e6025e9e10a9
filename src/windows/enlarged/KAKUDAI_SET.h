#pragma once
#include "platform/formwindow.h"

class QPlainTextEdit;
class QPushButton;

// Chooses the enlarged view's colours and font on a sample text.
class KAKUDAI_SET : public FormWindow
{
    Q_OBJECT
public:
    explicit KAKUDAI_SET(QWidget *parent = nullptr);
    static KAKUDAI_SET *open();

    QPlainTextEdit *Text1;  // sample
    QPushButton *Command3;  // 背景色
    QPushButton *Command4;  // 文字色
    QPushButton *Command5;  // フォント
    QPushButton *Command1;  // 設定
    QPushButton *Command2;  // キャンセル

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseColour(bool background);
    void chooseFont();
};
