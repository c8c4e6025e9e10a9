// Makes the start-up backup copy once: backupchild DIARY BACKUP_FOLDER
#include "store/backup.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    DiaryBackup::copy(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), {});
    return 0;
}
