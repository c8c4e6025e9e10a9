#include "diaryfolder.h"

#include "schema.h"
#include "storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiaryFolder {

QString reachable(const QByteArray &nativeFolder)
{
    const QString name = QFile::decodeName(nativeFolder);
    if (QFile::encodeName(name) == nativeFolder)
        return name;
    // Kept open for the life of the process, one handle for each folder: the
    // name stays valid.
    static QHash<QByteArray, QString> opened;
    if (const auto found = opened.constFind(nativeFolder); found != opened.cend())
        return *found;
    const int folder = ::open(nativeFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return name;
    return opened[nativeFolder] = QStringLiteral("/proc/self/fd/%1").arg(folder);
}

QString programFolder()
{
    QByteArray executable(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", executable.data(), size_t(executable.size()));
    if (length <= 0)
        return {};
    executable.truncate(length);
    return reachable(executable.left(executable.lastIndexOf('/')));
}

namespace {
const QString kDiaryName = QStringLiteral("SODATA.mdb");

bool holdsDiary(const QString &folder)
{
    // A link to a diary that is gone still names the diary; opening it then says so.
    const QFileInfo diary(folder + QLatin1Char('/') + kDiaryName);
    return diary.exists() || diary.isSymLink();
}

// A folder with the diary's backups or display settings has held a diary,
// which has gone missing: the diary is looked for there still.
bool heldDiary(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/Back Up")) || QFileInfo::exists(folder + QStringLiteral("/KAKUDAI.DAT"));
}

void makeOwnerOnlyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + info.absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw StoreError(StoreError::Kind::Io, QStringLiteral("cannot create ") + folder);
}
// The user's folder as it is found: a real folder of the user's own, which
// nobody else may write.
void requirePrivate(const QString &folder)
{
    struct stat found {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &found) != 0)
        return; // made below, owner-only
    if (!S_ISDIR(found.st_mode) || found.st_uid != ::geteuid())
        throw NotPrivate{folder};
    if ((found.st_mode & 0077) && ::chmod(native.constData(), found.st_mode & 0700) != 0)
        throw NotPrivate{folder};
}
} // namespace

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sonikki");
}

QString locate(const QString &programDir)
{
    return holdsDiary(programDir) || heldDiary(programDir) ? programDir : userFolder();
}

QString prepare(const QString &programDir)
{
    const QString folder = locate(programDir);
    if (folder == userFolder())
        requirePrivate(folder);
    if (holdsDiary(folder) || folder != userFolder())
        return folder; // a program folder whose diary went missing: the start-up says so
    makeOwnerOnlyFolder(folder);
    QString error;
    // Another copy of the program starting at the same time may have made it.
    if (!Schema::createDiary(folder + QLatin1Char('/') + kDiaryName, &error) && !holdsDiary(folder))
        throw StoreError(StoreError::Kind::Io, error);
    return folder;
}
} // namespace DiaryFolder
