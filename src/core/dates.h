#pragma once
#include <QDate>
#include <QString>
#include <optional>

// Date texts as a Japanese desktop writes and reads them, whatever the locale.
namespace Dates {
QString longForm(const QDate &date);  // 2026年12月13日
QString shortForm(const QDate &date); // 2026/12/13
QString isoForm(const QDate &date);   // 2026-12-13, as stored
QString weekday(const QDate &date);   // （日）
QString longFormWithWeekday(const QDate &date); // 2026年12月13日（日）

// Converts a typed date as a Japanese desktop reads it: 2026/12/13, 2026-12-13,
// 2026.12.13, 2026・12・13, 2026年12月13日; a two-digit year (26/5/6: 00–29 are
// 20xx, 30–99 are 19xx); month and day alone (3/14, 3月14日) in this year;
// full-width digits and separators and surrounding blanks allowed; a weekday
// after it, as the program shows dates, is passed over. nullopt when
// the text is not a date; an empty text is not a date either (callers decide
// what it means).
std::optional<QDate> parse(const QString &text);
} // namespace Dates
