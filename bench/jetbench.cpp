// Bringing an old diary over: the reader alone on a real Jet file, the whole
// conversion of it, and the conversion of a 30,000-entry diary of about 33 MB
// whose rows come from a stand-in for the reader.
//   jetbench READER STANDIN JETFILE
#include "timing.h"
#include "store/jetimport.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
double peakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString reader = QString::fromLocal8Bit(argv[1]);
    const QString standIn = QString::fromLocal8Bit(argv[2]);
    const QString jetFile = QString::fromLocal8Bit(argv[3]);

    measure("Jet reader alone (real file)", 206, "no", 9, "", [&] {
        QProcess process;
        process.start(reader, {jetFile, QStringLiteral("日記帳")});
        process.waitForFinished(-1);
        process.readAllStandardOutput();
    });
    const auto convert = [](const QString &program, const QString &file, const QString &password) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SODATA.mdb"));
        QFile::copy(file, path);
        try {
            if (!JetImport::convert(program, path, Password(password), dir.path()))
                std::fprintf(stderr, "stopped\n");
        } catch (const StoreError &error) {
            std::fprintf(stderr, "not converted: %s\n", qPrintable(error.message()));
        }
    };
    measure("convert (real file)", 206, "no", 9, "", [&] { convert(reader, jetFile, QString()); });
    measure("convert (30,000 entries, 33 MB)", 30000, "no", 5, "≤ 2000 ms for 30,000", [&] { convert(standIn, jetFile, QString()); });
    measure("convert (30,000 entries, 33 MB)", 30000, "yes", 5, "≤ 2000 ms for 30,000", [&] { convert(standIn, jetFile, QStringLiteral("bench")); });
    std::printf("peak memory of the converting process: %.1f MB\n", peakMegabytes());
    return 0;
}
