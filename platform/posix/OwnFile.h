#pragma once
// Files and folders of this user only. The data folder holds everything a
// user copied, and what Pavlon reads back from it is typed into programs:
// a file or folder that another user owns, or a symbolic link to one, is
// never read or written. Every check looks at what was opened (fstat on the
// descriptor, O_NOFOLLOW), so a path swapped between a look and the use
// cannot slip through.
#include <QFile>
#include <QString>

// Opens path (flags as for open(2); O_NOFOLLOW and O_CLOEXEC are added) when
// it is a regular file this user owns; -1 otherwise, with errno ENOENT for a
// missing file, ELOOP for a symbolic link, EPERM for another user's file and
// EISDIR / EINVAL for a folder / anything else.
int OpenOwnFile(const QString& path, int flags);
// The same into file (its fileName()), which then owns the descriptor.
bool OpenOwnFile(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// What a folder open to other users is: closed to them (0700), wrong when
// they may write into it, or left for the caller.
enum class TOpenToOthers { Close, Refuse, Leave };
// Empty when folder is a folder of this user and no symbolic link (and, as
// open says, not open to others); otherwise what is wrong, as the end of a
// sentence ("is a symbolic link"). A missing folder is wrong too.
QString OwnFolderProblem(const QString& folder, TOpenToOthers open);
// The same for a file; empty also for a missing one.
QString OwnFileProblem(const QString& path);
