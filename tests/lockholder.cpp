// Holds the diary open in a second process until its standard input closes.
// Usage: lockholder PATH shared|exclusive|writing [PASSWORD]
// writing: holds the engine's exclusive lock, as a program in the middle of a
// long write does, so that nobody else can read.
#include "store/connection.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool exclusive = QByteArray(argv[2]) == "exclusive";
    const QString password = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    try {
        auto connection = Connection::open(QString::fromLocal8Bit(argv[1]), Password(password),
                                           {exclusive, false});
        if (QByteArray(argv[2]) == "writing")
            connection->exec("BEGIN EXCLUSIVE");
        std::puts("ready");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const StoreError &error) {
        std::printf("failed %d\n", int(error.kind()));
        return 1;
    }
    return 0;
}
