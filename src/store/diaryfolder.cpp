#include "diaryfolder.h"

#include "schema.h"
#include "storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace DiaryFolder {
namespace {
const QString kDiaryName = QStringLiteral("SODATA.mdb");

bool holdsDiary(const QString &folder)
{
    // A link to a diary that is gone still names the diary; opening it then says so.
    const QFileInfo diary(folder + QLatin1Char('/') + kDiaryName);
    return diary.exists() || diary.isSymLink();
}

void makeOwnerOnlyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + info.absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + folder);
}
} // namespace

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sonikki");
}

QString locate(const QString &programDir)
{
    return holdsDiary(programDir) ? programDir : userFolder();
}

QString prepare(const QString &programDir)
{
    const QString folder = locate(programDir);
    if (holdsDiary(folder))
        return folder;
    makeOwnerOnlyFolder(folder);
    QString error;
    // Another copy of the program starting at the same time may have made it.
    if (!Schema::createDiary(folder + QLatin1Char('/') + kDiaryName, &error) && !holdsDiary(folder))
        throw StoreError(StoreError::Kind::Io, error);
    return folder;
}
} // namespace DiaryFolder
