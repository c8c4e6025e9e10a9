#pragma once
#include <QString>

#include "core/password.h"

// Direct use of the database engine, outside record views.
namespace Engine {
// Whether the diary opens with the password: opens it, read and
// write, and lets go at once. Throws StoreError (Missing, WrongPassword,
// Damaged, Locked, Io).
void checkItOpens(const QString &path, const Password &password);
// Whether the file cannot be a diary with a password: shorter than a header,
// starting with zeros, or a diary without one. Such a file that does not open
// is damaged; no password would open it.
bool cannotNeedPassword(const QString &path);
} // namespace Engine
