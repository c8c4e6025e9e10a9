#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

#include "textindex.h"

class Connection;

// Which entries a report or an export takes: the whole diary, the days from
// one date to another (both included, either open), and those whose title,
// keys or text contain a text (normalised as the browse window's search
// normalises it). Entries come in date order, then by number; entries without
// a date come first.
struct Selection {
    std::optional<QDate> from = {};
    std::optional<QDate> to = {};
    QString contains = {};

    bool isWhole() const { return !from && !to && contains.isEmpty(); }
    // What was chosen, in words, for a report's header.
    QString describe() const;
    // Throws StoreError.
    std::vector<qint64> ids(Connection &connection) const;
    // The statement that reads the chosen entries' `columns` in their order,
    // and the values to bind to it. Empty when nothing can match.
    std::pair<QString, QVariantList> statement(const QString &columns, TextIndex::Lookup lookup) const;
};
