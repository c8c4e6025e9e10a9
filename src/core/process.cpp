#include "process.h"

#include <QFile>
#include <QSysInfo>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Process {
void forbidCoreDumps()
{
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
namespace {
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since boot.
QByteArray startTime(qint64 pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype afterName = stat.lastIndexOf(')'); // the name may hold blanks and brackets
    if (afterName < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(afterName + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray(); // fields from the third on
}

QString thisBoot()
{
    return QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}
} // namespace

QString identity()
{
    // Read once: drafts are kept every few seconds while the user types.
    static const QString mine = [] {
        const qint64 pid = ::getpid();
        return QStringLiteral("%1 %2 %3 %4")
            .arg(QSysInfo::machineHostName(), thisBoot())
            .arg(pid)
            .arg(QString::fromLatin1(startTime(pid)));
    }();
    return mine;
}

bool isRunning(const QString &identity)
{
    const QStringList parts = identity.split(QLatin1Char(' '));
    if (parts.size() != 4 || parts[0] != QSysInfo::machineHostName() || parts[1] != thisBoot())
        return false;
    bool isNumber = false;
    const qint64 pid = parts[2].toLongLong(&isNumber);
    return isNumber && pid > 0 && QString::fromLatin1(startTime(pid)) == parts[3];
}
} // namespace Process
