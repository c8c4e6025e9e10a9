// The connect text: the password after "pwd=" comes back exactly, whatever it holds.
#include "fuzzcheck.h"
#include "store/connection.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    passwordFromConnect(text);
    FUZZ_REQUIRE(passwordFromConnect(QStringLiteral(";pwd=") + text) == text);
    FUZZ_REQUIRE(passwordFromConnect(QStringLiteral(";PWD=") + text) == text);
    return 0;
}
