#pragma once
#include "platform/formwindow.h"

class QLabel;
class QPushButton;

// The version window, shown just above the launcher.
class SO_VER : public FormWindow
{
    Q_OBJECT
public:
    explicit SO_VER(QWidget *parent = nullptr);
    static SO_VER *open();

    QLabel *Image1;
    QLabel *Label1;
    QPushButton *Command1;

};
