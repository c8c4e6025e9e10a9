// Changes a diary's password and is killed at the given step of the change
// (0: never). Usage: rekeychild PATH OLD NEW STEP
#include "store/connection.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const int killAt = QByteArray(argv[4]).toInt();
    setPasswordChangeStepHook([killAt](int step) {
        if (step == killAt)
            std::raise(SIGKILL);
    });
    const QString oldPassword = QString::fromUtf8(argv[2]);
    auto connection = Connection::open(QString::fromLocal8Bit(argv[1]), Password(oldPassword), {true, false});
    connection->changePassword(Password(oldPassword), Password(QString::fromUtf8(argv[3])));
    return 0;
}
