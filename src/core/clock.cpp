/*
 * Keeps one process-wide fixed day that, while valid, replaces the system date in today().
 */
#include "clock.h"

namespace Clock {
namespace {
QDate &fixedDay()
{
    static QDate day;
    return day;
}
} // namespace

QDate today()
{
    return fixedDay().isValid() ? fixedDay() : QDate::currentDate();
}

void setFixedToday(const QDate &day)
{
    fixedDay() = day;
}
} // namespace Clock
