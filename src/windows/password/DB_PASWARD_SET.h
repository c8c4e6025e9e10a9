#pragma once
#include "platform/formwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class RecordView;

// Sets, changes or removes the diary's password. Holds the diary exclusively
// while it is open, so no other window can have it meanwhile.
class DB_PASWARD_SET : public FormWindow
{
    Q_OBJECT
public:
    explicit DB_PASWARD_SET(QWidget *parent = nullptr);
    static DB_PASWARD_SET *open();

    RecordView *Data1;
    QLineEdit *MaskEdBox1[2]; // old, new
    QPushButton *Command2;    // ヘルプ
    QPushButton *Command1;    // 変更
    QPushButton *Command3;    // 終了

private:
    void change();
    void replaceBackup();
    void offerToRemoveOldDiaries();
};
