// Whole-file reads and writes that survive hostile files and failing disks.
//
// WriteFile, WriteFileAtomically
// - A failed write leaves the old file whole and returns the system's reason
//   ("No space left on device", "File too large", "Permission denied").
// - An existing file keeps its permission bits and, where the process may
//   set them, its owner and group.
// - Names are opened relative to their folder, the last one never followed
//   (O_NOFOLLOW), so a link swapped in between the checks and the write is
//   not written through. A symbolic link at the name is written through (its
//   target written, the link kept) only when it leads to the file that the
//   caller read (WriteOptions::Expected, compared by device and inode) or,
//   for a caller that read nothing, when the link lies in a folder that no
//   other user can write (owned by this user or root, no group or other
//   write bit). Any other link is replaced by the file (the file it leads to
//   is left alone), or the write is refused when the caller asks so.
// - A file with more than one hard link is written in place, so the links
//   stay one file: first the room is checked (free space of its file system,
//   the process's file-size limit), and a write that fails anyway puts the
//   old contents back.
// - Any other file is written to a temporary file beside it, synced and
//   renamed over it.
// - The first call makes the process ignore SIGXFSZ: a write beyond the
//   file-size limit (ulimit -f) is then an error of that write ("File too
//   large") instead of the end of the program.
//
// ReadRegularFile
// - Only a regular file is read (a FIFO, a device or a directory is refused
//   without blocking), and at most `limit` bytes: a longer one is refused
//   whatever size it claims (files of /proc claim 0).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace fileio {

// The largest file a QByteArray holds: "no limit" for ReadRegularFile.
constexpr qint64 kNoLimit = qint64(0x7fffffff) - 64;

// What a name led to at one moment: the file (device, inode, size, time of
// the last write, owner and mode), whether the name itself was a symbolic
// link and where it pointed, and the folder that holds the name.
struct FileIdentity {
  bool Exists = false;  // the name leads to a file (a dangling link does not)
  bool IsLink = false;  // the name itself is a symbolic link
  bool IsRegular = false;
  QString LinkTarget;  // what the link names, as it is written in it
  QString RealPath;    // the name with every link resolved (empty: none)
  quint64 Device = 0;
  quint64 Inode = 0;
  qint64 Size = 0;
  qint64 ModifiedNs = 0;  // time of the last write, nanoseconds since 1970
  quint32 Mode = 0;
  quint32 Owner = 0;
  quint32 Group = 0;
  bool FolderKnown = false;
  quint64 FolderDevice = 0;
  quint64 FolderInode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity at path now (nothing is opened or read).
FileIdentity Identify(const QString& path);

// How the file at a name differs from what was remembered of it, in the
// order the checks are made (DiskChange of Compare).
enum class DiskChange {
  None,            // the same file, not written since
  Written,         // the same file, written since (size or time differ)
  Replaced,        // another regular file stands at the name (a save by
                   // renaming, or deleted and made anew), or one came back
  Deleted,         // nothing at the name
  BecameLink,      // the name is a symbolic link now, and was not
  LinkRetargeted,  // the link leads to another place, or nowhere (a file
                   // replaced at the place it leads to is Replaced)
  FolderReplaced,  // the name's folder is another folder than it was
  NotRegular,      // a directory, FIFO or device stands at the name
};
DiskChange Compare(const FileIdentity& remembered, const FileIdentity& now);
// The change leaves a link or a folder where the file was read from: its
// text is not what the name meant, and nothing may be read or written
// through it without the user's word.
bool LeadsElsewhere(DiskChange change);

struct WriteOptions {
  // The file the name led to when it was read: a link at the name is
  // written through only when it leads to this very file.
  const FileIdentity* Expected = nullptr;
  // A link that may not be written through is replaced by the file; when
  // false such a write is refused.
  bool ReplaceLink = true;
  // The permission bits of a file the write makes (0: what the umask
  // leaves of rw-rw-rw-); an existing file keeps its own.
  quint32 NewFileMode = 0;
};

struct WriteResult {
  QString Error;         // empty on success, otherwise why nothing was written
  FileIdentity Written;  // what the name leads to after the write
  bool Ok() const { return Error.isEmpty(); }
};
WriteResult WriteFile(const QString& path, const QByteArray& bytes, const WriteOptions& options);

// Empty on success, otherwise why the write failed (WriteFile without an
// expected file: a link in a folder another user can write is replaced).
[[nodiscard]] QString WriteFileAtomically(const QString& path, const QByteArray& bytes);

struct ReadResult {
  QByteArray Bytes;
  // Empty on success, otherwise why nothing was read: the system's reason,
  // "not a regular file", or "larger than N bytes".
  QString Error;
  // Refused for its size alone.
  bool TooLarge = false;
  bool Ok() const { return Error.isEmpty(); }
};
ReadResult ReadRegularFile(const QString& path, qint64 limit);
// The same read, handed over a chunk at a time so that the bytes need not
// be held twice: sized is told the size the file claims before the first
// chunk (0 for files of /proc), then chunk gets the bytes in order. Bytes
// stays empty; Error as above, or the error either callback throws as a
// std::exception (its what()).
ReadResult ReadRegularFileInChunks(const QString& path, qint64 limit,
                                   const std::function<void(qint64)>& sized,
                                   const std::function<void(const char*, qint64)>& chunk);

// A size for messages: "812 bytes", "3.4 MB", "1 GB".
QString SizeText(qint64 bytes);

}  // namespace fileio
