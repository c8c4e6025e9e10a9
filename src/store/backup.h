#pragma once
#include <QString>

namespace DiaryBackup {
// Copies the diary (and a journal left by a crash, so that the copy rolls back
// the same way) into the folder, replacing the earlier copy only once the new
// one is complete and flushed. The copy is a consistent snapshot: it holds the
// engine's read lock, so no writer commits meanwhile. Run it while this process
// has no connection to the diary open. Throws StoreError(Io/Locked/Missing);
// on failure the earlier copy is untouched.
void copy(const QString &diaryPath, const QString &backupDir);
} // namespace DiaryBackup
