#pragma once
#include "selection.h"

#include <QString>
#include <QStringList>
#include <functional>

class Connection;
class QIODevice;

// The diary taken out in open formats, and a JSON export brought back in.
namespace Export {
enum class Format { Text, Markdown, Html, Json };
// "txt", "md", "html", "json"; nullopt for anything else.
std::optional<Format> formatNamed(const QString &name);

// Writes the chosen entries, one at a time (memory does not grow with the
// diary). Texts are written as stored, line breaks included. Throws StoreError.
void write(Connection &connection, const Selection &selection, Format format, QIODevice &out);

// Writes a file whole or not at all: made owner-only (0600), renamed into
// place only once `fill` returned true; else whatever was there stays. Returns
// false (with a reason) when the file could not be written.
bool saveOwnerOnly(const QString &path, const std::function<bool(QIODevice &)> &fill, QString *error = nullptr);

struct ImportReport {
    int added = 0;
    QStringList renumbered; // "12 → 231": numbers already taken
};
// Adds the entries of a JSON export in one transaction, each keeping its
// number when that is free. Throws StoreError (Conversion: not such an export).
ImportReport importJson(Connection &connection, QIODevice &in);
} // namespace Export
