#include "handlers.h"

#include "messagebox.h"
#include "store/storeerror.h"

namespace Handlers {

QString failureText(const StoreError &error)
{
    switch (error.kind()) {
    case StoreError::Kind::Locked:
        return QStringLiteral("日記帳は他のプログラムが使用中です。\r\nしばらくしてから、もう一度お試し下さい。");
    case StoreError::Kind::Damaged:
        return QStringLiteral("日記帳のファイルが壊れています。\r\n") + error.message();
    case StoreError::Kind::Io:
        return QStringLiteral("日記帳を読み書き出来ませんでした。ハードディスクの\r\n容量などを確認して下さい。\r\n")
               + error.message();
    default: return QStringLiteral("日記帳を読み書き出来ませんでした。\r\n") + error.message();
    }
}

bool isQuiet(const StoreError &error)
{
    return error.kind() == StoreError::Kind::NoCurrentRow || error.kind() == StoreError::Kind::Conversion;
}

bool run(QWidget *window, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const StoreError &error) {
        MessageBox::inform(window, failureText(error), QStringLiteral("エラー"), MessageBox::Icon::Warning);
        return false;
    }
}

} // namespace Handlers
