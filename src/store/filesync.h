#pragma once
#include <QString>

// Flushes a file, or a folder's entries (a rename in it), to the disk; false
// when that failed.
bool syncToDisk(const QString &path);
