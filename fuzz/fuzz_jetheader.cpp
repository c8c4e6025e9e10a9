// The first page of an old diary, whatever follows its format's name:
// recognising it and reading the password it keeps never fail but with the
// store's own error, and a password read has at most 20 characters.
#include "fuzzcheck.h"
#include "store/jetimport.h"
#include "store/storeerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    QByteArray page("\x00\x01\x00\x00Standard Jet DB", 19);
    page += QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    if (page.size() < 0x98 && size % 2 == 0) // odd sizes stay short
        page.append(0x98 - page.size(), '\0');
    const QString path = dir.filePath(QStringLiteral("SODATA.mdb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(page);
    file.close();
    const JetImport::Kind kind = JetImport::kindOf(path);
    FUZZ_REQUIRE(page.size() >= 0x98 || kind == JetImport::Kind::NotJet);
    if (kind == JetImport::Kind::Jet3 || kind == JetImport::Kind::Jet4) {
        try {
            FUZZ_REQUIRE(JetImport::storedPassword(path).characters().size() <= 20);
        } catch (const StoreError &) {
        }
    }
    return 0;
}
