// Converts an old Jet diary as start-up does, the password read from the
// standard input; the test kills it at some moment.
//   jetconvertchild READER DIARY BACKUPDIR
#include "store/jetimport.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QFile input;
    if (args.size() != 4 || !input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString password = QString::fromUtf8(input.readAll());
    return JetImport::convert(args[1], args[2], Password(password), args[3]) ? 0 : 1;
}
