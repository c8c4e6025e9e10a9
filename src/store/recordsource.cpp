#include "recordsource.h"

#include "core/dates.h"
#include "textindex.h"

namespace {
const QString kFieldNames[] = {
    QStringLiteral("ID"), QStringLiteral("日付"), QStringLiteral("タイトル"),
    QStringLiteral("検索キー１"), QStringLiteral("検索キー２"), QStringLiteral("日記"),
};
}

QString fieldName(Field field)
{
    return kFieldNames[int(field)];
}

RecordSource RecordSource::table()
{
    return {};
}

RecordSource RecordSource::allEntries()
{
    RecordSource source;
    source.m_filter = Filter::IdAtLeastZero;
    return source;
}

RecordSource RecordSource::positiveEntries()
{
    RecordSource source;
    source.m_filter = Filter::IdPositive;
    return source;
}

RecordSource RecordSource::oneEntry(qint64 id)
{
    RecordSource source;
    source.m_filter = Filter::IdEquals;
    source.m_parameters = {QVariant(id)};
    return source;
}

RecordSource RecordSource::search(const SearchTerms &terms)
{
    RecordSource source;
    source.m_filter = Filter::Terms;
    const std::pair<Field, QString> filled[] = {
        {Field::Title, terms.title}, {Field::Key1, terms.key1}, {Field::Key2, terms.key2}};
    for (const auto &[field, text] : filled) {
        if (!text.isEmpty()) {
            source.m_termFields << fieldName(field);
            source.m_parameters << text;
        }
    }
    source.m_textWords = TextIndex::words(terms.text);
    return source;
}

RecordSource RecordSource::onDate(const QDate &date)
{
    RecordSource source;
    source.m_filter = Filter::Date;
    source.m_parameters = {Dates::isoForm(date)};
    return source;
}

RecordSource RecordSource::sameDayOfYear(const QDate &date)
{
    RecordSource source;
    source.m_filter = Filter::DayOfYear;
    source.m_parameters = {date.toString(QStringLiteral("-MM-dd"))};
    return source;
}

RecordSource RecordSource::sortedBy(Field field)
{
    return table().orderedBy(field);
}

RecordSource RecordSource::distinctValues(Field field)
{
    RecordSource source;
    source.m_filter = Filter::IdAtLeastZero;
    source.m_list = field;
    return source;
}

RecordSource RecordSource::orderedBy(Field field, Qt::SortOrder direction) const
{
    RecordSource source = *this;
    source.m_order = field;
    source.m_descending = direction == Qt::DescendingOrder;
    return source;
}

QVariantList RecordSource::parameters(TextIndex::Lookup lookup) const
{
    QVariantList parameters = m_parameters;
    if (m_textWords.isEmpty())
        return parameters;
    if (lookup == TextIndex::Lookup::Index)
        return parameters << TextIndex::match(m_textWords);
    for (const QString &word : m_textWords)
        parameters << word;
    return parameters;
}

QString RecordSource::keyStatement(TextIndex::Lookup lookup) const
{
    // Text alone, in number order: the numbers come from the index itself.
    // Looking each one up in the table would read a page of the table (with
    // its texts) per entry found.
    const bool textAlone = m_filter == Filter::Terms && m_termFields.isEmpty() && searchesText() && !m_list;
    if (textAlone && lookup == TextIndex::Lookup::Index && (!m_order || *m_order == Field::ID)) {
        return QStringLiteral("SELECT rowid FROM 日記帳_本文 WHERE 日記帳_本文 MATCH ? ORDER BY rowid%1")
            .arg(m_descending ? QStringLiteral(" DESC") : QString());
    }
    QString where;
    switch (m_filter) {
    case Filter::None: break;
    case Filter::IdAtLeastZero: where = QStringLiteral("ID >= 0"); break;
    case Filter::IdPositive: where = QStringLiteral("ID > 0"); break;
    case Filter::IdEquals: where = QStringLiteral("ID = ?"); break;
    case Filter::Date: where = QStringLiteral("日付 = ?"); break;
    // One seek of the date index for each year from the first entry's to the
    // last's, rather than a look at every entry's date.
    case Filter::DayOfYear:
        where = QStringLiteral("ID >= 0 AND 日付 IN (WITH RECURSIVE y(n) AS ("
                               "SELECT CAST(substr(min(日付), 1, 4) AS INTEGER) FROM 日記帳 "
                               "UNION ALL SELECT n + 1 FROM y "
                               "WHERE n < (SELECT CAST(substr(max(日付), 1, 4) AS INTEGER) FROM 日記帳)) "
                               "SELECT printf('%04d', n) || ? FROM y)");
        break;
    case Filter::Terms: {
        QStringList terms;
        for (const QString &field : m_termFields)
            terms << field + QStringLiteral(" = ?");
        if (searchesText() && lookup == TextIndex::Lookup::Index)
            terms << TextIndex::condition();
        if (lookup == TextIndex::Lookup::Scan)
            for (qsizetype i = 0; i < m_textWords.size(); ++i)
                terms << TextIndex::scanCondition(fieldName(Field::Text));
        where = terms.isEmpty() ? QStringLiteral("0") : terms.join(QStringLiteral(" AND "));
        break;
    }
    }
    if (where.isEmpty())
        where = QStringLiteral("1");

    if (m_list) {
        // Jumps from value to value through the field's index: as many seeks as
        // there are distinct values, however many entries share them.
        return QStringLiteral("WITH RECURSIVE v(x) AS ("
                              "SELECT (SELECT min(%1) FROM 日記帳 WHERE %1 > '' AND %2) "
                              "UNION ALL SELECT (SELECT min(%1) FROM 日記帳 WHERE %1 > v.x AND %2) FROM v "
                              "WHERE v.x IS NOT NULL LIMIT %3) "
                              "SELECT x FROM v WHERE x IS NOT NULL")
            .arg(fieldName(*m_list), where)
            .arg(listSeekLimit + 2);
    }
    const QString direction = m_descending ? QStringLiteral(" DESC") : QString();
    const QString order = m_order && *m_order != Field::ID ? fieldName(*m_order) + direction + QStringLiteral(", ID") + direction
                                                            : QStringLiteral("ID") + direction;
    // Without a narrower condition the numbers come from the ID index, which
    // is far smaller than the table with its texts.
    // Sorted text results walk the narrow index of the sort field too.
    const bool wholeTable = m_filter == Filter::None || m_filter == Filter::IdAtLeastZero
                            || m_filter == Filter::IdPositive || textAlone;
    const QString index = !wholeTable ? QString()
                          : !m_order || *m_order == Field::ID ? QStringLiteral(" INDEXED BY 日記帳_ID")
                          : *m_order == Field::Text ? QString()
                          : QStringLiteral(" INDEXED BY 日記帳_") + fieldName(*m_order);
    return QStringLiteral("SELECT ID FROM 日記帳%1 WHERE %2 ORDER BY %3").arg(index, where, order);
}

QString RecordSource::listScanStatement() const
{
    const QString field = fieldName(m_list.value_or(Field::Title));
    return QStringLiteral("SELECT DISTINCT %1 FROM 日記帳 WHERE ID >= 0 AND %1 <> '' ORDER BY %1").arg(field);
}

bool RecordSource::operator==(const RecordSource &other) const
{
    return m_filter == other.m_filter && m_termFields == other.m_termFields && m_textWords == other.m_textWords
           && m_parameters == other.m_parameters && m_order == other.m_order && m_descending == other.m_descending && m_list == other.m_list;
}
