#pragma once
#include <QDate>

// "Today" for the whole program; tests fix it to a known day.
namespace Clock {
QDate today();
void setFixedToday(const QDate &day); // an invalid date returns to the system clock
} // namespace Clock
