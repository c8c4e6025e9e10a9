#pragma once
#include <QString>

// The diary table and its indexes.
namespace Schema {
// Makes a new, empty, plain diary file; never touches an existing one.
// Returns false (with a reason) when the file exists or cannot be written.
bool createDiary(const QString &path, QString *error = nullptr);
} // namespace Schema
