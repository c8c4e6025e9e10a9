/*
 * Turns a Selection into words for a report header and into a statement with its bound values; ids
 * runs that statement for entry numbers alone. Dates are bound in ISO form. Each search word adds
 * one OR group over the title, both keys and the text, and the groups are joined by AND, so every
 * word must appear somewhere in the entry. The text is matched through the full-text index when
 * the connection has one, and otherwise scanned with sonikki_contains.
 */
#include "selection.h"

#include "connection.h"
#include "core/dates.h"
#include "recordsource.h"
#include "textindex.h"

QString Selection::describe() const
{
    QStringList parts;
    // With only a start date the part reads "start〜", with only an end date "〜end".
    if (from && to && *from == *to) // one day: said once
        parts << Dates::longFormWithWeekday(*from);
    else if (from || to)
        parts << QStringLiteral("%1〜%2").arg(from ? Dates::longForm(*from) : QString(),
                                             to ? Dates::longForm(*to) : QString());
    if (!contains.isEmpty())
        parts << QStringLiteral("「%1」を含む日記").arg(contains);
    return parts.isEmpty() ? QStringLiteral("すべての日記") : parts.join(QStringLiteral("、"));
}

std::pair<QString, QVariantList> Selection::statement(const QString &columns, TextIndex::Lookup lookup) const
{
    // The constant condition keeps the WHERE valid when nothing is chosen.
    QStringList conditions{QStringLiteral("1")};
    QVariantList values;
    if (from) {
        conditions << QStringLiteral("日付 >= ?");
        values << Dates::isoForm(*from);
    }
    if (to) {
        conditions << QStringLiteral("日付 <= ?");
        values << Dates::isoForm(*to);
    }
    if (!contains.isEmpty()) {
        // Every word somewhere in the entry: titles and keys are short and
        // read whole; the text is looked up in its index.
        const QStringList words = TextIndex::words(contains);
        // An empty statement is the signal that ids and other callers test for.
        if (words.isEmpty()) // nothing searchable is left of it
            return {};
        for (const QString &word : words) {
            QStringList anyOf;
            for (const Field field : {Field::Title, Field::Key1, Field::Key2}) {
                anyOf << TextIndex::scanCondition(fieldName(field));
                // Values are appended in the order of the placeholders: two words with the index
                // bind eight values after any dates.
                values << word;
            }
            if (lookup == TextIndex::Lookup::Index) {
                anyOf << TextIndex::condition();
                values << TextIndex::phrase(word);
            } else {
                anyOf << TextIndex::scanCondition(fieldName(Field::Text));
                values << word;
            }
            conditions << QStringLiteral("(%1)").arg(anyOf.join(QStringLiteral(" OR ")));
        }
    }
    // Ascending order puts entries with a NULL date first.
    return {QStringLiteral("SELECT %1 FROM 日記帳 WHERE %2 ORDER BY 日付, ID").arg(columns, conditions.join(QStringLiteral(" AND "))),
            values};
}

std::vector<qint64> Selection::ids(Connection &connection) const
{
    // The index is used only when its table and all three triggers exist.
    const auto [sql, values] = statement(QStringLiteral("ID"), TextIndex::lookupIn(connection));
    std::vector<qint64> ids;
    if (sql.isEmpty())
        return ids;
    Query query(connection, sql);
    query.bindAll(values);
    while (query.next())
        ids.push_back(query.integer(0));
    return ids;
}
