#pragma once
#include "platform/formwindow.h"

class QAction;
class QPlainTextEdit;

// One diary text shown large, in the user's own colours and font.
class KAKU_GREP : public FormWindow
{
    Q_OBJECT
public:
    explicit KAKU_GREP(QWidget *parent = nullptr);
    static KAKU_GREP *open();
    static QRect placement(const QRect &screen); // outer geometry on a screen

    void DATA_WRITE(); // reads the display settings (KAKUDAI.DAT) into the text's colours and font

    QPlainTextEdit *Text1;
    QAction *SET_DATA;
    QAction *KAKU_GREP_END;

protected:
    void onActivate() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
