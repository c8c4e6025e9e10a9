#pragma once
#include <QString>

// Where the diary, its backups and the display settings live. A program
// folder that holds a diary keeps everything beside the program; one without
// (an installed package, shared by every user) sends each user to a folder of
// their own.
namespace DiaryFolder {
// The program folder when it holds "SODATA.mdb", or held it (its "Back Up"
// or "KAKUDAI.DAT" are there), else the user's folder.
QString locate(const QString &programDir);

// A name by which this process reaches a folder given as the file system
// spells it. A name that is not valid in the locale's encoding (a folder
// unpacked from a Windows archive, say) cannot be a QString: the folder is
// then reached through a handle this process keeps open on it.
QString reachable(const QByteArray &nativeFolder);
// The folder of the running program, reachable().
QString programFolder();

// $XDG_DATA_HOME/sonikki, by default ~/.local/share/sonikki.
QString userFolder();

// The user's folder found as a link, as something else than a folder, as
// another user's, or writable by others and not to be made owner-only: the
// diary does not go there.
struct NotPrivate {
    QString folder;
};

// locate(), and for the user's folder makes it (owner-only) and an empty
// diary in it (owner-only) when they are missing; a user's folder others can
// write becomes owner-only. A program folder whose diary is missing is
// returned as it is. Throws StoreError (Io) or NotPrivate.
QString prepare(const QString &programDir);
} // namespace DiaryFolder
