// Recovery copies of modified buffers: after a crash (kill -9, the
// out-of-memory killer, a power cut) the next start offers what was typed
// up to a few seconds before.
//
// Place. <data folder>/recovery/<session>/, one session folder per running
// IDE. The recovery folder and the session folders are this user's alone
// (rwx------) and the copies too (rw-------): a folder that is a link, that
// belongs to another user or that others may enter is refused with a clear
// reason, never used. Names inside are opened relative to their folder and
// never followed.
//
// Sessions. A running IDE holds an exclusive lock (flock) on its session's
// "lock" file for its whole life. A session whose lock can be taken belongs
// to an IDE that has gone without closing: its copies are the ones the next
// start offers (Orphans). A process id, which the system hands out again,
// plays no part.
//
// A copy, "<key>.copy": the header lines
//   Kestrin recovery 1
//   File=<the file's name, percent-encoded>
//   New=<1 for a file never saved, else 0>
//   Length=<the number of bytes of the text>
// an empty line, then the text's bytes as the buffer holds them. It is
// written to a temporary file, synced and renamed: a copy is whole or absent.
// A copy that does not read back whole is reported as damaged and left out.
//
// Threads. Write, Remove and the reads only touch files below the session
// folder, which does not change after Open: a writer thread may call them
// while the GUI thread goes on.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TRecoveryCopy {
  QString FileName;  // full path, or the bare name of a never-saved file
  bool IsNew = false;
  QByteArray Text;
};

// The copies of a session that ended without closing.
struct TOrphanSession {
  QString Folder;
  QList<TRecoveryCopy> Copies;
  QStringList Damaged;  // copies that could not be read back, and why
};

class TRecoveryStore {
 public:
  TRecoveryStore() = default;
  ~TRecoveryStore();  // closes without removing anything (see Close)
  TRecoveryStore(const TRecoveryStore&) = delete;
  TRecoveryStore& operator=(const TRecoveryStore&) = delete;

  // Makes and locks a new session folder below dataFolder; empty on
  // success, otherwise why not (copies are then not kept).
  QString Open(const QString& dataFolder);
  bool IsOpen() const { return lockFd_ >= 0; }
  QString SessionFolder() const { return session_; }

  // Keeps the copy under key (any later copy of the key replaces it);
  // empty on success, otherwise why not.
  QString Write(int key, const TRecoveryCopy& copy) const;
  void Remove(int key) const;
  // The session ends normally: its folder and copies go.
  void Close();

  // Sessions below dataFolder whose IDE has gone, oldest first, their lock
  // taken while this process lives or until Discard. Only this user's own
  // folders are looked at.
  QList<TOrphanSession> Orphans(const QString& dataFolder);
  // Removes an orphan session's folder and copies.
  void Discard(const TOrphanSession& session);

  // A copy's bytes, and back; false when the bytes are no whole copy.
  static QByteArray Encode(const TRecoveryCopy& copy);
  static bool Decode(const QByteArray& bytes, TRecoveryCopy& copy);

 private:
  int lockFd_ = -1;
  QString session_;
  QList<int> orphanLocks_;  // locks of orphans being offered
};
