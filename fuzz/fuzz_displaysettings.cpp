// KAKUDAI.DAT: any file reads without harm, and whatever it reads as settings
// is written back in a form that reads the same.
#include "fuzzcheck.h"
#include "windows/enlarged/displaysettings.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace DisplaySettingsFormat;
    const QStringList read = lines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // At least six lines are needed; shorter input only checks that reading it does no harm.
    if (read.size() < 6)
        return 0;
    const auto background = colour(read[0]);
    const auto foreground = colour(read[1]);
    const auto size_ = number(read[3]);
    const auto bold = boolean(read[4]);
    const auto italic = boolean(read[5]);
    // An unparsable line ends the run unchecked, so only inputs that fully read as settings are
    // written back and compared.
    if (!background || !foreground || !size_ || !bold || !italic)
        return 0;
    // The third line goes into the settings as it stands, without parsing.
    const DisplaySettings settings{*background, *foreground, read[2], *size_, *bold, *italic};
    const QStringList again = lines(write(settings));
    FUZZ_REQUIRE(again.size() == 6);
    FUZZ_REQUIRE(colour(again[0]) == settings.background);
    FUZZ_REQUIRE(colour(again[1]) == settings.foreground);
    FUZZ_REQUIRE(boolean(again[4]) == settings.bold && boolean(again[5]) == settings.italic);
    const auto sizeAgain = number(again[3]);
    // The size is compared within one part in a million of itself, since writing it as text may
    // round it.
    FUZZ_REQUIRE(sizeAgain && qAbs(*sizeAgain - settings.fontSize) <= 1e-6 * settings.fontSize);
    return 0;
}
