/*
 * Turns dates into Japanese long, slash-separated and ISO text, each empty for an invalid date,
 * and reads typed dates back with 年月日 or / . - as separators.
 */
#include "dates.h"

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

std::optional<QDate> parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,4})\\s*(?:[/.\\-]|年)\\s*(\\d{1,2})\\s*(?:[/.\\-]|月)\\s*(\\d{1,2})\\s*日?$"));
    // NFKC turns full-width digits and slashes into ASCII, so "２０２６／１２／０５" matches as "2026/12/05"
    // does.
    const QString normalized = text.normalized(QString::NormalizationForm_KC).trimmed();
    const QRegularExpressionMatch match = pattern.match(normalized);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A year below 100, as in "26/1/5", is refused rather than read as year 26; an impossible day
    // such as 2026/2/30 fails isValid.
    if (!date.isValid() || date.year() < 100)
        return std::nullopt;
    return date;
}

} // namespace Dates
