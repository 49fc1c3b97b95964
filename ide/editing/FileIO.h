// Whole-file reads and writes that survive hostile files and failing disks.
//
// WriteFileAtomically
// - A failed write leaves the old file whole and returns the system's reason
//   ("No space left on device", "File too large", "Permission denied").
// - An existing file keeps its permission bits and, where the process may
//   set them, its owner and group. A symbolic link is followed: its target
//   is written and the link stays a link.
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

// Empty on success, otherwise why the write failed.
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
ReadResult ReadRegularFileInChunks(const QString& path, qint64 limit, const std::function<void(qint64)>& sized,
                                   const std::function<void(const char*, qint64)>& chunk);

// A size for messages: "812 bytes", "3.4 MB", "1 GB".
QString SizeText(qint64 bytes);

}  // namespace fileio
