#pragma once
#include <QString>

// Direct use of the database engine, outside record views.
namespace Engine {
// Opens the diary and releases it at once: tests a password.
// Throws StoreError (Missing, WrongPassword, Damaged, Locked, Io).
void open(const QString &path, bool exclusive, bool readOnly, const QString &connect);
} // namespace Engine
