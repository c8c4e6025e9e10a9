/*
 * Runs a window's handler and turns a store failure into a warning box instead of an exception.
 * run() catches only StoreError, so any other exception still leaves the handler. failureText()
 * picks the box's main words from the failure's kind, and the engine's message goes to the box's
 * details. A damaged text index gets a single rebuild and retry before the user is told.
 */
#include "handlers.h"

#include "messagebox.h"
#include "core/sharedstate.h"
#include "store/storeerror.h"
#include "store/textindex.h"

namespace Handlers {

// Kinds with no case of their own, the quiet ones included, get the general read/write sentence.
QString failureText(const StoreError &error)
{
    switch (error.kind()) {
    case StoreError::Kind::Locked:
        return QStringLiteral("日記帳は他のプログラムが使用中です。\r\nしばらくしてから、もう一度お試し下さい。");
    case StoreError::Kind::Damaged:
        return QStringLiteral("日記帳のファイルが壊れています。");
    case StoreError::Kind::IndexDamaged:
        return QStringLiteral("本文の検索に使う索引が壊れていて、作り直せませんでした。");
    case StoreError::Kind::Io:
        return QStringLiteral("日記帳を読み書き出来ませんでした。ハードディスクの\r\n容量などを確認して下さい。");
    default: return QStringLiteral("日記帳を読み書き出来ませんでした。");
    }
}

// Only these two kinds are quiet; every other kind, and any kind added later, counts as a real
// failure.
bool isQuiet(const StoreError &error)
{
    return error.kind() == StoreError::Kind::NoCurrentRow || error.kind() == StoreError::Kind::Conversion;
}

// The loop runs the handler at most twice: `retried` turns true only when the first pass ends in
// `continue`.
bool run(QWidget *window, const std::function<void()> &handler)
{
    // A text index that does not read is made again from the entries, and
    // the handler run once more: the entries themselves are whole.
    for (bool retried = false;; retried = true) {
        try {
            handler();
            return true;
        } catch (const StoreError &error) {
            // The rebuild is tried only for a damaged index on the first pass; if it fails, or the
            // index fails again after it, the user sees the index-damaged text.
            if (error.kind() == StoreError::Kind::IndexDamaged && !retried
                && TextIndex::rebuild(shared().DatabasePath, shared().CurrentPassword))
                continue;
            MessageBox::inform(window, failureText(error), QStringLiteral("エラー"), MessageBox::Icon::Warning,
                               error.message());
            return false;
        }
    }
}

} // namespace Handlers
