/*
 * Opens the program's windows through the window registry, tells the user why the diary could not
 * be opened, lists which of the program's windows hold the diary, and restores the diary from the
 * backup folder. holdingDiary is used both here, before a restore, and by the password window when
 * it explains a failed change. cannotOpenDiary names the password window only when that window
 * exists and the error is a lock, because that window opens the diary exclusively.
 * restoreFromBackup checks, in order, that the backup exists, that no window holds the diary and
 * that the user agrees, and only then restores.
 */
#include "windows.h"

#include "browse/D_PRN.h"
#include "entry/D_WRITE.h"
#include "main/launchreport.h"
#include "password/DB_PASWARD_SET.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/windowregistry.h"
#include "core/sharedstate.h"
#include "store/backup.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>


namespace Windows {
void openEntry()
{
    D_WRITE::open();
}

void openBrowse()
{
    D_PRN::open();
}

void openPasswordSettings()
{
    DB_PASWARD_SET::open();
}


void cannotOpenDiary(const StoreError &error)
{
    // A Locked error alone is not enough to blame the password window: only when that window is
    // registered is the user told to close it. A lock held by another program gets the general
    // failure text instead.
    const bool heldByPasswordSettings = error.kind() == StoreError::Kind::Locked
                                        && WindowRegistry::find<DB_PASWARD_SET>();
    const QString reason = heldByPasswordSettings
                               ? QStringLiteral("「パスワード設定」を閉じてから、もう一度開いて下さい。")
                               : Handlers::failureText(error);
    MessageBox::inform(nullptr, QStringLiteral("日記帳を開けませんでした。\r\n") + reason, QStringLiteral("エラー"),
                       MessageBox::Icon::Warning, error.message());
}

void launchReport(QWidget *parent)
{
    LaunchReport(parent);
}

// The order is fixed as entry, browse, password settings, and callers join the captions with と.
// For example, with the entry and browse windows open, the result is 「日記を付ける」 then 「日記表示／修正」.
QStringList holdingDiary()
{
    QStringList holding;
    if (WindowRegistry::find<D_WRITE>())
        holding << QStringLiteral("「日記を付ける」");
    if (WindowRegistry::find<D_PRN>())
        holding << QStringLiteral("「日記表示／修正」");
    if (WindowRegistry::find<DB_PASWARD_SET>())
        holding << QStringLiteral("「パスワード設定」");
    return holding;
}

void restoreFromBackup(QWidget *parent)
{
    const SharedState &state = shared();
    const QFileInfo backup(state.BackupDir + QStringLiteral("/SODATA.mdb"));
    const auto warn = [parent](const QString &text, const QString &detail = {}) {
        MessageBox::inform(parent, text, MessageBox::applicationTitle(), MessageBox::Icon::Warning, detail);
    };
    // Without the backup file there is nothing to restore, so the user is shown the path that was
    // looked for and nothing else happens.
    if (!backup.isFile())
        return warn(QStringLiteral("バックアップがありません：\r\n%1").arg(QDir::toNativeSeparators(backup.filePath())));
    // The restore puts the backup in place of the diary file, so every window of this program that
    // holds the diary must be closed first.
    if (const QStringList holding = holdingDiary(); !holding.isEmpty())
        return warn(QStringLiteral("%1を閉じてから、もう一度復元して下さい。").arg(holding.join(QStringLiteral("と"))));
    // The name the current diary will be kept under is worked out before asking, so that the
    // question can show it and the closing message can repeat the same name.
    const QString keptAs = DiaryBackup::keptBeforeRestore(state.DiaryDir);
    const MessageBox::Answer answer = MessageBox::show(
        parent, {QStringLiteral("日記帳を、バックアップ（%1 の時点）に戻しますか？\r\n"
                                "それより後に書いた日記は、戻した日記帳にはありません。\r\n"
                                "今の日記帳は、次の名前で残します：\r\n%2")
                     .arg(backup.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")), QDir::toNativeSeparators(keptAs)),
                 MessageBox::applicationTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo});
    if (answer != MessageBox::Answer::Yes)
        return;
    try {
        // The backup is opened with the password in use now. A backup kept under another password
        // fails as WrongPassword.
        DiaryBackup::restore(state.DatabasePath, state.BackupDir, state.CurrentPassword, keptAs);
    } catch (const StoreError &error) {
        // Damaged and WrongPassword share a single message about a broken backup or a wrong
        // password. Other kinds get the general failure text, and every failure adds that the
        // diary has not changed.
        const bool unreadable = error.kind() == StoreError::Kind::Damaged || error.kind() == StoreError::Kind::WrongPassword;
        return warn((unreadable ? QStringLiteral("バックアップが壊れているか、今のパスワードでは開けません。")
                                : Handlers::failureText(error))
                        + QStringLiteral("\r\n日記帳は変わっていません。"),
                    error.message());
    }
    MessageBox::inform(parent,
                       QStringLiteral("日記帳をバックアップから復元しました。\r\n前の日記帳は次の場所に残してあります：\r\n%1")
                           .arg(QDir::toNativeSeparators(keptAs)),
                       MessageBox::applicationTitle(), MessageBox::Icon::Information);
}
} // namespace Windows
