#pragma once

#include <QByteArray>
#include <QString>

namespace gm {

// Replaces the file at `path` with `data` in one step: the bytes go to a new
// file beside it (unnamed while written where the file system allows, then
// "<name>.XXXXXX", the name cut short where the folder allows no longer one),
// which is flushed to disk and renamed over the file only
// when every byte was written. A failed or short write (full disk, file
// size limit, I/O error) leaves the previous file untouched and removes the
// temporary one. A symbolic link at `path` is kept and its target replaced
// (a user's file kept elsewhere through a link), unless `link` says to replace
// the link itself (a file that is the program's own). An existing file keeps its
// permissions, a new one gets 0666 less the umask.
//
// On failure returns false and, when `error` is given, sets it to the reason
// (the system's error text, e.g. "No space left on device").
enum class LinkAtPath { replaceTarget, replaceLink };
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         LinkAtPath link = LinkAtPath::replaceTarget);

// Makes a write past the process's file-size limit (ulimit -f) fail with EFBIG,
// which every save then reports like a full disk, instead of SIGXFSZ ending the
// process. Called once at start.
void failWritesPastFileSizeLimit();

// Deletes the leftovers of interrupted saves of `path`: regular files named
// "<name>.XXXXXX" (six letters or digits) in its folder, the form used above and
// by QSaveFile. Call it only once the file itself has been read, and never while
// a save of it may be under way. Returns how many were removed.
int removeInterruptedSaves(const QString& path);

}  // namespace gm
