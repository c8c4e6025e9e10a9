#pragma once
#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

#include "textindex.h"

// The diary table's fields, in table order; field 0 is the entry number.
enum class Field { ID = 0, Date = 1, Title = 2, Key1 = 3, Key2 = 4, Text = 5 };
QString fieldName(Field field);

struct SearchTerms {
    QString title = {};
    QString key1 = {};
    QString key2 = {};
    QString text = {}; // its words found anywhere in the diary text (see TextIndex::words)
    bool isEmpty() const { return title.isEmpty() && key1.isEmpty() && key2.isEmpty() && text.isEmpty(); }
};

// What a record view shows: which rows, in which order, or the distinct values
// of one field for a picker's list. Every user value is kept apart from the
// statement text and bound as a parameter; sort fields come from Field only.
class RecordSource
{
public:
    static RecordSource table();                   // every entry, in stored order
    static RecordSource allEntries();              // entries numbered 0 and up
    static RecordSource positiveEntries();         // entries numbered above 0
    static RecordSource oneEntry(qint64 id);       // the entry with this number
    // Every filled term must match: the title and keys whole, the text anywhere
    // in the diary text (after normalising both, see TextIndex).
    static RecordSource search(const SearchTerms &terms);
    static RecordSource onDate(const QDate &date); // the entries of one day
    static RecordSource sameDayOfYear(const QDate &date); // this month and day, any year
    static RecordSource sortedBy(Field field);     // every entry, sorted
    static RecordSource distinctValues(Field field); // a picker's list

    // The same rows, sorted (descending: the last first, as newest first).
    RecordSource orderedBy(Field field, Qt::SortOrder direction = Qt::AscendingOrder) const;

    bool isList() const { return m_list.has_value(); }

    // The statement that selects the entry numbers (or, for a list, the values)
    // and the values to bind to it.
    QString keyStatement(TextIndex::Lookup lookup = TextIndex::Lookup::Index) const;
    // For a list: reading the whole index, for when the values are too many
    // for the key statement's seeks to pay (it then returns listSeekLimit + 1 values).
    QString listScanStatement() const;
    static constexpr int listSeekLimit = 2000;
    QVariantList parameters(TextIndex::Lookup lookup = TextIndex::Lookup::Index) const;
    bool searchesText() const { return !m_textWords.isEmpty(); }

    bool operator==(const RecordSource &other) const;

private:
    enum class Filter { None, IdAtLeastZero, IdPositive, IdEquals, Terms, Date, DayOfYear };
    Filter m_filter = Filter::None;
    QStringList m_termFields;
    QStringList m_textWords; // each in the text (see TextIndex::words)
    QVariantList m_parameters;
    std::optional<Field> m_order;
    bool m_descending = false;
    std::optional<Field> m_list;
};
