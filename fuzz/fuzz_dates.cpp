// Date conversion: anything it takes for a date reads back as the same date in
// both of the forms the program shows.
#include "fuzzcheck.h"
#include "core/dates.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QDate> date = Dates::parse(text);
    if (date) {
        FUZZ_REQUIRE(date->isValid());
        FUZZ_REQUIRE(Dates::parse(Dates::longForm(*date)) == date);
        FUZZ_REQUIRE(Dates::parse(Dates::shortForm(*date)) == date);
        FUZZ_REQUIRE(QDate::fromString(Dates::isoForm(*date), Qt::ISODate) == *date);
    }
    return 0;
}
