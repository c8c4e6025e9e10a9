#pragma once
#include "platform/formwindow.h"

class QAction;
class QPushButton;

// The launcher: opens the program's windows and ends the program.
class D_MAIN : public FormWindow
{
    Q_OBJECT
public:
    explicit D_MAIN(QWidget *parent = nullptr);
    static D_MAIN *open(); // creates it once, then restores and raises it

    QPushButton *Command1; // 日記を付ける
    QPushButton *Command2; // 日記表示／修正
    QPushButton *Command4; // 印刷
    QPushButton *Command5; // セキュリティ
    QPushButton *Command3; // 終了
    QAction *HELP_PRN;
    QAction *DYA_VER;
    QAction *RESTORE_DATA; // 復元: the backup in place of the diary

protected:
    void closeEvent(QCloseEvent *event) override;
};
