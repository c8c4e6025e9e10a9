/*
 * Formats dates in the Japanese long form, the slash form, ISO form and with a weekday, and parses
 * typed dates back. Every formatter returns an empty string for an invalid date. The parser
 * normalises the text to NFKC, maps "・" to "/" and drops a trailing bracketed weekday. It then
 * tries a year-month-day pattern before a month-day one, which takes its year from Clock::today().
 */
#include "dates.h"

#include "clock.h"

#include <QRegularExpression>

namespace Dates {

QString longForm(const QDate &date)
{
    return date.isValid() ? QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day())
                          : QString();
}

QString shortForm(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString isoForm(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString weekday(const QDate &date)
{
    static const QString kDays = QStringLiteral("月火水木金土日");
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes a string that
    // starts at 月; for example, Sunday gives 7, index 6, which is 日.
    return date.isValid() ? QStringLiteral("（%1）").arg(kDays.at(date.dayOfWeek() - 1)) : QString();
}

QString longFormWithWeekday(const QDate &date)
{
    return longForm(date) + weekday(date);
}

namespace {
// Years of one or two digits: 00–29 are 2000–2029, 30–99 are 1930–1999.
int fullYear(const QString &digits)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    // For example, "26" gives 2026 and "95" gives 1995, while "026" has three digits and stays
    // year 26, which parse then rejects.
    return year < 30 ? 2000 + year : 1900 + year;
}
} // namespace

std::optional<QDate> parse(const QString &text)
{
    // year, month and day, or month and day of this year; "・" is what a
    // Japanese input method gives for "/".
    static const QRegularExpression full(
        QStringLiteral("^(\\d{1,4})\\s*(?:[/.\\-]|年)\\s*(\\d{1,2})\\s*(?:[/.\\-]|月)\\s*(\\d{1,2})\\s*日?$"));
    static const QRegularExpression monthDay(
        QStringLiteral("^(\\d{1,2})\\s*(?:[/.\\-]|月)\\s*(\\d{1,2})\\s*日?$"));
    static const QRegularExpression trailingWeekday(QStringLiteral("\\s*\\(\\s*[月火水木金土日](?:曜日?)?\\s*\\)$"));
    // NFKC turns full-width digits, slashes and brackets into ASCII, so "２０２６／３／１４" matches the
    // same patterns as "2026/3/14".
    QString normalized = text.normalized(QString::NormalizationForm_KC).trimmed();
    normalized.replace(QStringLiteral("・"), QStringLiteral("/"));
    normalized.remove(trailingWeekday);
    QDate date;
    if (const QRegularExpressionMatch match = full.match(normalized); match.hasMatch())
        date = QDate(fullYear(match.captured(1)), match.captured(2).toInt(), match.captured(3).toInt());
    else if (const QRegularExpressionMatch match = monthDay.match(normalized); match.hasMatch())
        date = QDate(Clock::today().year(), match.captured(1).toInt(), match.captured(2).toInt());
    // QDate is invalid for impossible days such as 2/30, and years below 100 come only from three-
    // or four-digit years like "0026", which are refused.
    if (!date.isValid() || date.year() < 100)
        return std::nullopt;
    return date;
}

} // namespace Dates
