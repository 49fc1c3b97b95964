#include "RecoveryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIO.h"

namespace {

const QByteArray kMagic = "Kestrin recovery 1";
const QString kSessionPrefix = QStringLiteral("session-");
const QString kCopySuffix = QStringLiteral(".copy");
// A header is a few short lines; a longer one is no copy of ours.
constexpr qsizetype kLongestHeader = 64 * 1024;

QString Reason(int error) { return qt_error_string(error); }

// The folder exists, is no link, is this user's and nobody else's.
QString PrivateFolder(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return Reason(errno);
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0) return Reason(errno);
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return QStringLiteral("%1 is not this user's alone").arg(path);
  return {};
}

QString RecoveryFolder(const QString& dataFolder) { return dataFolder + QStringLiteral("/recovery"); }

// An exclusive lock on a session's lock file, or -1 when another process
// holds it (or the file is no plain file of ours).
int TakeLock(const QString& session, bool create) {
  const QByteArray name = QFile::encodeName(session + QStringLiteral("/lock"));
  const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TRecoveryStore::~TRecoveryStore() {
  if (lockFd_ >= 0) ::close(lockFd_);
  for (int fd : orphanLocks_) ::close(fd);
}

QString TRecoveryStore::Open(const QString& dataFolder) {
  if (IsOpen()) return {};
  if (!QDir().mkpath(dataFolder)) return QStringLiteral("cannot make the folder %1").arg(dataFolder);
  const QString recovery = RecoveryFolder(dataFolder);
  if (QString error = PrivateFolder(recovery); !error.isEmpty()) return error;
  QByteArray session =
      QFile::encodeName(recovery + QLatin1Char('/') + kSessionPrefix + QStringLiteral("XXXXXX"));
  if (!::mkdtemp(session.data())) return Reason(errno);
  const QString folder = QFile::decodeName(session);
  lockFd_ = TakeLock(folder, true);
  if (lockFd_ < 0) {
    const QString error = Reason(errno);
    QDir(folder).removeRecursively();
    return error;
  }
  session_ = folder;
  return {};
}

QByteArray TRecoveryStore::Encode(const TRecoveryCopy& copy) {
  QByteArray bytes = kMagic + '\n';
  bytes += "File=" + QUrl::toPercentEncoding(copy.FileName) + '\n';
  bytes += QByteArray("New=") + (copy.IsNew ? "1" : "0") + '\n';
  bytes += "Length=" + QByteArray::number(copy.Text.size()) + "\n\n";
  return bytes + copy.Text;
}

bool TRecoveryStore::Decode(const QByteArray& bytes, TRecoveryCopy& copy) {
  const qsizetype end = bytes.indexOf("\n\n");
  if (end < 0 || end > kLongestHeader) return false;
  const QList<QByteArray> lines = bytes.left(end).split('\n');
  if (lines.value(0) != kMagic) return false;
  bool named = false;
  qint64 length = -1;
  for (const QByteArray& line : lines.mid(1)) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    const QByteArray key = line.left(eq), value = line.mid(eq + 1);
    if (key == "File") {
      copy.FileName = QUrl::fromPercentEncoding(value);
      named = !copy.FileName.isEmpty();
    } else if (key == "New") {
      copy.IsNew = value == "1";
    } else if (key == "Length") {
      bool ok = false;
      length = value.toLongLong(&ok);
      if (!ok) return false;
    }
  }
  const qsizetype start = end + 2;
  if (!named || length < 0 || bytes.size() - start != length) return false;
  copy.Text = bytes.mid(start);
  return true;
}

QString TRecoveryStore::Write(int key, const TRecoveryCopy& copy) const {
  if (!IsOpen()) return QStringLiteral("no recovery folder");
  fileio::WriteOptions options;
  options.NewFileMode = 0600;
  return fileio::WriteFile(session_ + QLatin1Char('/') + QString::number(key) + kCopySuffix, Encode(copy),
                           options)
      .Error;
}

void TRecoveryStore::Remove(int key) const {
  if (IsOpen()) QFile::remove(session_ + QLatin1Char('/') + QString::number(key) + kCopySuffix);
}

void TRecoveryStore::Close() {
  if (!IsOpen()) return;
  QDir(session_).removeRecursively();
  ::close(lockFd_);
  lockFd_ = -1;
  session_.clear();
}

QList<TOrphanSession> TRecoveryStore::Orphans(const QString& dataFolder) {
  QList<TOrphanSession> orphans;
  const QString recovery = RecoveryFolder(dataFolder);
  if (!PrivateFolder(recovery).isEmpty()) return orphans;
  QFileInfoList sessions = QDir(recovery).entryInfoList({kSessionPrefix + QLatin1Char('*')},
                                                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  std::sort(sessions.begin(), sessions.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  for (const QFileInfo& info : sessions) {
    const QString folder = info.absoluteFilePath();
    if (folder == session_ || !PrivateFolder(folder).isEmpty()) continue;
    const int lock = TakeLock(folder, false);
    if (lock < 0) continue;  // its IDE still runs
    TOrphanSession orphan;
    orphan.Folder = folder;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList({QLatin1Char('*') + kCopySuffix}, QDir::Files, QDir::Name)) {
      const fileio::ReadResult read = fileio::ReadRegularFile(file.absoluteFilePath(), fileio::kNoLimit);
      TRecoveryCopy copy;
      if (!read.Ok())
        orphan.Damaged << file.absoluteFilePath() + QStringLiteral(": ") + read.Error;
      else if (!Decode(read.Bytes, copy))
        orphan.Damaged << file.absoluteFilePath() + QStringLiteral(": not a whole recovery copy");
      else
        orphan.Copies << copy;
    }
    orphanLocks_ << lock;
    if (orphan.Copies.isEmpty() && orphan.Damaged.isEmpty()) {
      Discard(orphan);  // nothing was modified when it ended
      continue;
    }
    orphans << orphan;
  }
  return orphans;
}

void TRecoveryStore::Discard(const TOrphanSession& session) { QDir(session.Folder).removeRecursively(); }
