#pragma once
#include "platform/formwindow.h"

#include <QDate>

class QAction;
class QLabel;
class QPlainTextEdit;

// One diary text shown large, in the user's own colours and font, under its
// date; 前 and 次 ask for the entry before or after it in the list it came from.
class KAKU_GREP : public FormWindow
{
    Q_OBJECT
public:
    explicit KAKU_GREP(QWidget *parent = nullptr);
    static KAKU_GREP *open();
    static QRect placement(const QRect &screen); // outer geometry on a screen

    void DATA_WRITE(); // reads the display settings (KAKUDAI.DAT) into the text's colours and font
    void showEntry(const QDate &date, const QString &title, const QString &text);

    QLabel *Label1; // the entry's date and weekday
    QPlainTextEdit *Text1;
    QAction *SET_DATA;
    QAction *PREVIOUS_DATA;
    QAction *NEXT_DATA;
    QAction *KAKU_GREP_END;

Q_SIGNALS:
    void stepWanted(int step); // -1 the entry before, +1 the entry after

protected:
    void onActivate() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToCanvas();
};
