#pragma once

#include <QString>

#include <sys/types.h>

namespace travin {

// Files the panel writes for itself (the journal, the settings, a session being
// recorded) are opened so that the opening never waits on what the name leads to: a
// named pipe with no reader, a device or a folder is refused, in plain words, without
// being opened for writing in a way that could block.

// "a named pipe (FIFO)", "a device", "a folder", "a socket"; empty for a regular file.
QString fileKindText(mode_t mode);

struct OpenedFile
{
    int fd = -1; // blocking again, close-on-exec; -1 on failure
    QString error;
    bool ok() const { return fd >= 0; }
};

// Opens path for appending (created with createMode when missing, never truncated),
// read and write when it can be read, else write only. With ownerOnly, a file that
// others may read is made the owner's alone.
OpenedFile openForAppend(const QString &path, mode_t createMode = 0666, bool ownerOnly = false);

// Makes folder (and what leads to it) when missing, and leaves it readable by its owner
// only (0700), whatever the umask; a looser mode of an existing folder is corrected. False
// with the reason when it cannot be made or is not a folder.
bool makePrivateFolder(const QString &folder, QString *error = nullptr);

// Takes away what group and others may do with an existing file or folder (chmod), so a
// file made before, or by a program that knows no better, is the owner's alone.
void keepPrivate(const QString &path);

} // namespace travin
