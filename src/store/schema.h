#pragma once
#include <QString>

class Connection;

// The entry's fields after its number, in their order, as statements list them.
#define ENTRY_FIELDS "日付, タイトル, 検索キー１, 検索キー２, 日記"

// The diary table and its indexes.
namespace Schema {
// Makes a new, empty, plain diary file; never touches an existing one.
// Returns false (with a reason) when the file exists or cannot be written.
// Without the text index, a diary filled in bulk builds it afterwards, at once.
bool createDiary(const QString &path, QString *error = nullptr, bool withTextIndex = true);
// Makes the indexes the program's statements use, where they are missing (a
// diary made by hand from the table, by another tool or an older version).
// Throws StoreError.
void ensureIndexes(Connection &connection);
// Whether the diary has every index ensureIndexes makes.
bool hasIndexes(Connection &connection);
} // namespace Schema
