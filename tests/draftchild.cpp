// Another copy of the program with a draft: keeps TEXT as its unsaved edit of
// entry ID, as the entry window does, says "kept" and then lives on until it
// is killed or its standard input closes.
// Usage: draftchild PATH ID TEXT
#include "store/recordview.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    try {
        RecordView view;
        view.setDatabasePath(QString::fromLocal8Bit(argv[1]));
        view.setRecordSource(RecordSource::oneEntry(QByteArray(argv[2]).toLongLong()));
        view.refresh();
        view.setText(Field::Text, QString::fromUtf8(argv[3]));
        view.keepEditsForRecovery();
        view.close();
    } catch (const StoreError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::puts("kept");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
