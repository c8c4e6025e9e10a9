#include "DB_PASWARD.h"

#include "platform/commondialog.h"
#include "platform/messagebox.h"
#include "platform/twips.h"
#include "core/sharedstate.h"
#include "store/engine.h"
#include "store/storeerror.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

DB_PASWARD::DB_PASWARD(QWidget *parent) : FormWindow(WindowRegistry::nameOf<DB_PASWARD>(), 0, parent)
{
    setWindowTitle(QStringLiteral("パスワード入力"));
    // No control box: the prompt ends only through its buttons.
    setButtons(Buttons::None);
    setCanvasSize(2532, 1092);

    Label1 = new QLabel(QStringLiteral("パスワード入力"), canvas());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    // A little higher than 120 twips, so that the text keeps clear of the box below.
    Twips::place(Label1, 600, 60, 1332, 252);

    Text1 = new QLineEdit(canvas());
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    Text1->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    Twips::place(Text1, 120, 360, 2292, 264);
    nameControl(Label1, Text1);

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 120, 720, 1092, 252);
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("キャンセル"), 1320, 720, 1092, 252);
    setFocusOrder({Text1, Command1, Command2});
    connect(Command1, &QPushButton::clicked, this, &DB_PASWARD::accept);
    connect(Text1, &QLineEdit::returnPressed, this, &DB_PASWARD::accept);
    connect(Command2, &QPushButton::clicked, this, &DB_PASWARD::cancel);

    setPlacement([this] { // in the middle of the screen
        QRect frame(QPoint(), frameGeometry().size());
        if (const QScreen *screen = this->screen())
            frame.moveCenter(screen->availableGeometry().center());
        return frame.topLeft();
    });
    Text1->setFocus();
}

void DB_PASWARD::accept()
{
    SharedState &state = shared();
    state.CurrentPassword = Password(Text1->text());
    const bool right = m_check ? m_check(state.CurrentPassword) : opensDiary();
    if (state.PromptOutcome == SharedState::Damaged)
        return;
    if (!right) {
        MessageBox::inform(this, QStringLiteral("パスワードが違います。"), QStringLiteral("エラー"),
                           MessageBox::Icon::Warning);
        state.PromptOutcome = SharedState::NoOutcome;
        return;
    }
    state.PromptOutcome = SharedState::Accepted;
    CommonDialog::wipePasswordBox(Text1);
    close();
}

bool DB_PASWARD::opensDiary()
{
    SharedState &state = shared();
    try {
        Engine::checkItOpens(state.DatabasePath, state.CurrentPassword);
        return true;
    } catch (const StoreError &error) {
        // The password opened the file, but its pages are not whole: no
        // password helps, and start-up says what happened.
        if (error.kind() == StoreError::Kind::Damaged) {
            state.CurrentPassword.clear();
            state.PromptOutcome = SharedState::Damaged;
            close();
        }
        // Whatever else the cause, a missing or locked file included, it reads as a wrong password.
        return false;
    }
}

// Closed some other way (the desktop's close key, say): that is a cancel too,
// or start-up would wait for a prompt that is gone.
void DB_PASWARD::closeEvent(QCloseEvent *event)
{
    if (shared().PromptOutcome == SharedState::NoOutcome)
        shared().PromptOutcome = SharedState::Cancelled;
    CommonDialog::wipePasswordBox(Text1);
    FormWindow::closeEvent(event);
}

void DB_PASWARD::cancel()
{
    if (shared().PromptOutcome == SharedState::NoOutcome)
        shared().PromptOutcome = SharedState::Cancelled;
}
