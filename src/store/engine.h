#pragma once
#include <QString>

// Direct use of the database engine, outside record views.
namespace Engine {
// Opens the diary and releases it at once: tests a password.
// Throws StoreError (Missing, WrongPassword, Damaged, Locked, Io).
void open(const QString &path, bool exclusive, bool readOnly, const QString &connect);
// Whether the file cannot be a diary with a password: shorter than a header,
// starting with zeros, or a diary without one. Such a file that does not open
// is damaged; no password would open it.
bool cannotNeedPassword(const QString &path);
} // namespace Engine
