/*
 * Gives the engine a name it can take: a name of 400 bytes or more becomes the file's name under a
 * folder handle that this object keeps open and closes.
 */
#include "connection.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

EnginePath::EnginePath(const QString &path) : m_name(QFile::encodeName(path))
{
    constexpr int kEngineLimit = 400; // short names stay as they are; the engine takes up to 4096 bytes
    if (m_name.size() < kEngineLimit)
        return;
    const QFileInfo info(path);
    m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // If the folder does not open, the long name stays.
    if (m_folder >= 0)
        m_name = "/proc/self/fd/" + QByteArray::number(m_folder) + '/' + QFile::encodeName(info.fileName());
}

EnginePath::~EnginePath()
{
    if (m_folder >= 0)
        ::close(m_folder);
}
