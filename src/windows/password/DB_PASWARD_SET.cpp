#include "DB_PASWARD_SET.h"
#include "windows/main/D_MAIN.h"

#include "platform/handlers.h"
#include "platform/commondialog.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"
#include "core/settingsstore.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "store/backup.h"
#include "store/connection.h"
#include "store/storeerror.h"
#include "store/recordview.h"
#include "windows/windows.h"
#include "windows/main/help.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

DB_PASWARD_SET::DB_PASWARD_SET(QWidget *parent) : FormWindow(WindowRegistry::nameOf<DB_PASWARD_SET>(), 17, parent)
{
    setWindowTitle(QStringLiteral("パスワード設定"));
    setButtons(Buttons::Minimize);
    setCanvasSize(3468, 1308);
    QWidget *c = canvas();

    auto *title = new QLabel(QStringLiteral("パスワード入力"), c);
    Twips::place(title, 480, 120, 1332, 252);
    const QString names[] = {QStringLiteral("旧"), QStringLiteral("新")};
    const QString tips[] = {QStringLiteral("旧パスワード"), QStringLiteral("新パスワード")};
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(names[i], c);
        Twips::place(label, 120, 480 + 360 * i, 252, 252);
        QLineEdit *box = MaskEdBox1[i] = new QLineEdit(c);
        box->setObjectName(QStringLiteral("MaskEdBox1(%1)").arg(i));
        box->setToolTip(tips[i]);
        box->setFont(Fonts::named(QStringLiteral("ＭＳ ゴシック"), 12));
        // Typed passwords are never shown.
        box->setEchoMode(QLineEdit::Password);
        box->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        Twips::place(box, 480, 480 + 360 * i, 1812, 252);
        label->setBuddy(box);
        box->setAccessibleName(tips[i]);
    }
    auto button = [this](const QString &name, const QString &caption, int top) {
        return addButton(name, caption, 2520, top, 732, 252);
    };
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("ヘルプ"), 120);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("変更"), 480);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("終了"), 840);
    setFocusOrder({MaskEdBox1[0], MaskEdBox1[1], Command2, Command1, Command3});

    connect(MaskEdBox1[0], &QLineEdit::returnPressed, this, [this] { MaskEdBox1[1]->setFocus(); });
    connect(MaskEdBox1[1], &QLineEdit::returnPressed, this, Handlers::guarded(this, &DB_PASWARD_SET::change));
    connect(Command1, &QPushButton::clicked, this, Handlers::guarded(this, &DB_PASWARD_SET::change));
    connect(Command2, &QPushButton::clicked, this, [] { Help::openForActiveWindow(); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);

    Data1 = new RecordView(this);
    shared().configure(Data1);
    Data1->setExclusive(true);
    try {
        Data1->open(); // a failure shows when the user asks for the change
    } catch (const StoreError &) {
    }
    MaskEdBox1[0]->setFocus();
    placeAbove<D_MAIN>();
    closeOnEscape();
}

namespace {
// Why the change failed, as the user can mend it: which of the program's
// windows hold the diary, or what else does.
QString changeFailure(const StoreError &error)
{
    const QString failed = QStringLiteral("パスワードが変更できませんでした。");
    if (error.kind() == StoreError::Kind::WrongPassword)
        return failed;
    QStringList holding = Windows::holdingDiary();
    holding.removeAll(QStringLiteral("「パスワード設定」"));
    if (error.kind() == StoreError::Kind::Locked && !holding.isEmpty())
        return failed + QStringLiteral("\r\n%1を閉じてから、もう一度変更して下さい。").arg(holding.join(QStringLiteral("と")));
    return failed + QStringLiteral("\r\n") + Handlers::failureText(error);
}
} // namespace

DB_PASWARD_SET *DB_PASWARD_SET::open()
{
    return WindowRegistry::open<DB_PASWARD_SET>();
}


// The backup follows the change at once. The copy is made with no open of
// the diary in this window, as every copy is.
void DB_PASWARD_SET::replaceBackup()
{
    Data1->close();
    try {
        DiaryBackup::replaceAfterPasswordChange(shared().DatabasePath, shared().BackupDir, shared().CurrentPassword);
    } catch (const StoreError &) {
        MessageBox::inform(this,
                           QStringLiteral("バックアップを作成出来ませんでした。古いバックアップは削除しました。\r\n"
                                          "ハードディスクの容量などを確認して下さい。"),
                           MessageBox::applicationTitle(), MessageBox::Icon::Warning);
    }
    try {
        shared().configure(Data1);
        Data1->open();
    } catch (const StoreError &) {
    }
}

// An old Windows diary kept at its conversion is not protected by any
// password: once the diary has one, its owner may want it gone.
void DB_PASWARD_SET::offerToRemoveOldDiaries()
{
    const QDir backups(shared().BackupDir);
    for (const QString &name : backups.entryList({QStringLiteral("SODATA-jet*.mdb")}, QDir::Files)) {
        const QString path = backups.filePath(name);
        const MessageBox::Answer answer = MessageBox::show(
            this, {QStringLiteral("変換前の古い日記帳が残っています：\r\n%1\r\n"
                                  "このファイルはパスワードで守られていません。削除しますか？")
                       .arg(QDir::toNativeSeparators(path)),
                   MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
        if (answer == MessageBox::Answer::Yes && !QFile::remove(path))
            MessageBox::inform(this, QStringLiteral("『%1』を削除出来ませんでした。").arg(QDir::toNativeSeparators(path)),
                               QStringLiteral("エラー"), MessageBox::Icon::Warning);
    }
}

void DB_PASWARD_SET::change()
{
    const Password newPassword(MaskEdBox1[1]->text());
    // The new-password box is masked: a typing error would lock the diary
    // away. A new password is asked once more; a mismatch changes nothing.
    if (!newPassword.isEmpty()) {
        const std::optional<Password> again = CommonDialog::askPasswordAgain(this);
        if (!again)
            return;
        if (*again != newPassword) {
            MessageBox::inform(this, QStringLiteral("確認のパスワードが一致しません。\r\nパスワードは変更されていません。"),
                               QStringLiteral("エラー"), MessageBox::Icon::Warning);
            return;
        }
    }
    try {
        Data1->open(); // the entry or browse window may have closed since
        Data1->connection()->changePassword(Password(MaskEdBox1[0]->text()), newPassword);
    } catch (const StoreError &error) {
        MessageBox::inform(this, changeFailure(error), QStringLiteral("エラー"), MessageBox::Icon::Warning,
                           error.kind() == StoreError::Kind::WrongPassword ? QString() : error.message());
        return;
    }
    shared().CurrentPassword = newPassword;
    SettingsStore::setPasswordFlag();
    replaceBackup();
    if (!newPassword.isEmpty())
        offerToRemoveOldDiaries();
    for (QLineEdit *box : MaskEdBox1)
        CommonDialog::wipePasswordBox(box);
    MessageBox::inform(this, QStringLiteral("パスワードが変更されました。"), MessageBox::applicationTitle(),
                       MessageBox::Icon::Information);
    // The closed box may leave another window active for a moment: the topic
    // is this dialog's own.
    Help::open(helpTopic());
}
