// Makes the empty diary that ships in the program directory. An existing
// diary is left exactly as it is.
#include "schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makediary PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(path))
        return 0;
    QString error;
    if (!Schema::createDiary(path, &error)) {
        std::fprintf(stderr, "makediary: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
