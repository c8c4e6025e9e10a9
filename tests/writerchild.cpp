// Writes to the diary the way the entry window does, without end, and reports
// each operation before it starts and once it has returned:
//   begin add|save|delete ID REVISION / done
// Usage: writerchild PATH PASSWORD SEED
#include "store/recordview.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    QRandomGenerator random(QByteArray(argv[3]).toUInt());
    RecordView view;
    view.setDatabasePath(QString::fromLocal8Bit(argv[1]));
    view.setPassword(Password(QString::fromUtf8(argv[2])));
    view.setRecordSource(RecordSource::allEntries());
    auto report = [](const char *op, qint64 id, int revision) {
        std::printf("begin %s %lld %d\n", op, static_cast<long long>(id), revision);
        std::fflush(stdout);
    };
    auto done = [] {
        std::puts("done");
        std::fflush(stdout);
    };
    int revision = 0;
    bool fresh = false;
    for (;;) {
        try {
            if (!fresh) {
                view.refresh();
                fresh = true;
            }
            const int choice = random.bounded(10);
            if (choice < 4 || view.rowCount() == 0) {
                report("add", 0, ++revision);
                view.addNew();
                view.setText(Field::Text, QStringLiteral("本文 %1 %2 ").arg(view.currentId()).arg(revision)
                                              + QString(random.bounded(3000), QChar(u'字')));
                view.updateRecord();
                std::printf("added %lld\n", static_cast<long long>(view.currentId()));
                done();
            } else {
                view.moveTo(random.bounded(view.rowCount()));
                const qint64 id = view.currentId();
                if (choice < 8) {
                    report("save", id, ++revision);
                    view.setText(Field::Text, QStringLiteral("本文 %1 %2 ").arg(id).arg(revision));
                    view.updateRecord();
                } else {
                    report("delete", id, 0);
                    view.deleteCurrent();
                    fresh = false;
                }
                done();
            }
        } catch (const StoreError &error) {
            // Another writer holding the diary a moment too long: try again.
            std::printf("busy %s\n", error.what());
            std::fflush(stdout);
            fresh = false;
        }
    }
}
