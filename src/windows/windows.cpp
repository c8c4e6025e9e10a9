#include "windows.h"

#include "browse/D_PRN.h"
#include "entry/D_WRITE.h"
#include "main/launchreport.h"
#include "password/DB_PASWARD_SET.h"
#include "platform/handlers.h"
#include "platform/messagebox.h"
#include "platform/windowregistry.h"
#include "store/storeerror.h"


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
} // namespace Windows
