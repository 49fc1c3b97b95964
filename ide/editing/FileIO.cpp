#include "FileIO.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fileio {

namespace {

void IgnoreFileSizeSignal() {
  static const bool ignored = [] { return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
}

QString Reason(int error) { return qt_error_string(error); }

// Writes all of data at offset; false with errno set when the system
// refuses (a write that makes no progress counts as a full disk).
bool WriteAll(int fd, const QByteArray& data, off_t offset) {
  const char* p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, size_t(std::min<qint64>(left, 1 << 30)), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    left -= n;
    offset += n;
  }
  return true;
}

bool ReadAll(int fd, QByteArray& data) {
  qint64 done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(fd, data.data() + done, size_t(data.size() - done), off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// EFBIG when the process may not make a file of `size` bytes.
int SizeLimitError(qint64 size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      rlim_t(size) > limit.rlim_cur)
    return EFBIG;
  return 0;
}

// Keeps owner and group where the process may set them, and the permission
// bits; a new file gets newMode, or what the umask leaves of rw-rw-rw-.
void CopyOwnerAndMode(int fd, const struct stat* old, mode_t newMode) {
  if (old) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old->st_gid);
    (void)!::fchmod(fd, old->st_mode & 07777);
    return;
  }
  if (newMode) {
    (void)!::fchmod(fd, newMode & 07777);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)!::fchmod(fd, 0666 & ~mask);
}

// A path as the folder that holds its last name and that name.
struct SplitPath {
  QByteArray Folder;
  QByteArray Name;
  explicit SplitPath(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    Folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    Name = path.mid(slash + 1);
  }
};

// A folder opened only to name files relative to it; closed with its scope.
class Folder {
 public:
  explicit Folder(const QByteArray& path) : fd_(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Another user than this one and root may change what the folder holds.
bool OthersCanWrite(const struct stat& folder) {
  if (folder.st_uid != ::geteuid() && folder.st_uid != 0) return true;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

qint64 ModifiedNs(const struct stat& st) {
  return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void FillFile(FileIdentity& id, const struct stat& st) {
  id.Exists = true;
  id.IsRegular = S_ISREG(st.st_mode);
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = st.st_size;
  id.ModifiedNs = ModifiedNs(st);
  id.Mode = st.st_mode;
  id.Owner = st.st_uid;
  id.Group = st.st_gid;
}

void FillFolder(FileIdentity& id, const struct stat& folder) {
  id.FolderKnown = true;
  id.FolderDevice = folder.st_dev;
  id.FolderInode = folder.st_ino;
}

QString ReadLinkAt(int dir, const QByteArray& name) {
  QByteArray target(PATH_MAX, Qt::Uninitialized);
  const ssize_t n = ::readlinkat(dir, name.constData(), target.data(), size_t(target.size()));
  return n < 0 ? QString() : QFile::decodeName(target.left(n));
}

// A temporary file beside name in dir, only this user's until it is renamed.
int MakeTemporary(int dir, const QByteArray& name, QByteArray& temporary) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = name + '.';
    for (int i = 0; i < 6; ++i) temporary += kLetters[QRandomGenerator::global()->bounded(62)];
    const int fd =
        ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

QString WriteReplacing(int dir, const QByteArray& name, const struct stat* old, mode_t newMode,
                       const QByteArray& bytes, FileIdentity& written) {
  QByteArray temporary;
  const int fd = MakeTemporary(dir, name, temporary);
  if (fd < 0) return Reason(errno);
  const auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temporary.constData(), 0);
    return Reason(error);
  };
  if (!WriteAll(fd, bytes, 0)) return fail(errno);
  CopyOwnerAndMode(fd, old, newMode);
  if (::fsync(fd) != 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0) FillFile(written, st);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlinkat(dir, temporary.constData(), 0);
    return Reason(error);
  }
  // A rename replaces the name itself: whatever stands there now, a link
  // included, is replaced and never written through.
  if (::renameat(dir, temporary.constData(), dir, name.constData()) != 0) {
    const int error = errno;
    ::unlinkat(dir, temporary.constData(), 0);
    return Reason(error);
  }
  return {};
}

QString WriteInPlace(int dir, const QByteArray& name, const struct stat& old, const QByteArray& bytes,
                     FileIdentity& written) {
  if (const int error = SizeLimitError(bytes.size())) return Reason(error);
  const int fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const auto fail = [&](int error) {
    ::close(fd);
    return Reason(error);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  // Another file took the name between the check and the open.
  if (st.st_dev != old.st_dev || st.st_ino != old.st_ino) return fail(EAGAIN);
  const qint64 growth = qint64(bytes.size()) - qint64(old.st_size);
  struct statvfs room {};
  if (growth > 0 && ::fstatvfs(fd, &room) == 0 &&
      qint64(room.f_bavail) * qint64(room.f_frsize) < growth + qint64(room.f_frsize))
    return fail(ENOSPC);
  QByteArray previous(qsizetype(old.st_size), Qt::Uninitialized);
  if (!ReadAll(fd, previous)) return fail(errno ? errno : EIO);
  if (!WriteAll(fd, bytes, 0) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    // The room was there a moment ago: put the old contents back.
    if (WriteAll(fd, previous, 0)) (void)!::ftruncate(fd, off_t(previous.size()));
    return fail(error);
  }
  if (::fstat(fd, &st) == 0) FillFile(written, st);
  if (::close(fd) != 0) return Reason(errno);
  return {};
}

// The stat of a file that a replaced link stood for, so the new file gets
// the owner and mode of the file that was read.
struct stat StatOf(const FileIdentity& id) {
  struct stat st {};
  st.st_mode = id.Mode;
  st.st_uid = id.Owner;
  st.st_gid = id.Group;
  return st;
}

}  // namespace

FileIdentity Identify(const QString& path) {
  FileIdentity id;
  const QByteArray encoded = QFile::encodeName(path);
  const SplitPath split(encoded);
  struct stat st {};
  if (::stat(split.Folder.constData(), &st) == 0) FillFolder(id, st);
  if (::lstat(encoded.constData(), &st) != 0) return id;
  if (S_ISLNK(st.st_mode)) {
    id.IsLink = true;
    id.LinkTarget = ReadLinkAt(AT_FDCWD, encoded);
    if (::stat(encoded.constData(), &st) != 0) return id;
  }
  FillFile(id, st);
  if (char* real = ::realpath(encoded.constData(), nullptr)) {
    id.RealPath = QFile::decodeName(real);
    std::free(real);
  }
  return id;
}

DiskChange Compare(const FileIdentity& remembered, const FileIdentity& now) {
  if (remembered.FolderKnown && !now.FolderKnown) return DiskChange::Deleted;
  if (remembered.FolderKnown &&
      (now.FolderDevice != remembered.FolderDevice || now.FolderInode != remembered.FolderInode))
    return DiskChange::FolderReplaced;
  if (now.IsLink && !remembered.IsLink) return DiskChange::BecameLink;
  if (!now.Exists) {
    if (now.IsLink) return DiskChange::LinkRetargeted;
    return remembered.Exists ? DiskChange::Deleted : DiskChange::None;
  }
  if (!now.IsRegular) return DiskChange::NotRegular;
  if (!remembered.Exists) return DiskChange::Replaced;
  // Through a link, another file at the same place was saved there by
  // renaming (an editor's save of the file the link names); another place
  // is where the link, or a folder on the way, now leads.
  if (now.Device != remembered.Device || now.Inode != remembered.Inode)
    return now.IsLink && now.RealPath != remembered.RealPath ? DiskChange::LinkRetargeted
                                                             : DiskChange::Replaced;
  if (now.Size != remembered.Size || now.ModifiedNs != remembered.ModifiedNs) return DiskChange::Written;
  return DiskChange::None;
}

bool LeadsElsewhere(DiskChange change) {
  return change == DiskChange::BecameLink || change == DiskChange::LinkRetargeted ||
         change == DiskChange::FolderReplaced;
}

WriteResult WriteFile(const QString& path, const QByteArray& bytes, const WriteOptions& options) {
  IgnoreFileSizeSignal();
  WriteResult result;
  const QByteArray encoded = QFile::encodeName(path);
  const SplitPath split(encoded);
  if (split.Name.isEmpty() || split.Name == "." || split.Name == "..") {
    result.Error = QStringLiteral("not a regular file");
    return result;
  }
  const Folder folder(split.Folder);
  struct stat folderStat {};
  if (folder.fd() < 0 || ::fstat(folder.fd(), &folderStat) != 0) {
    result.Error = Reason(errno);
    return result;
  }
  struct stat st {};
  bool exists = ::fstatat(folder.fd(), split.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    result.Error = Reason(errno);
    return result;
  }
  // Where the bytes go: the name in its folder, or the file a link leads to
  // in that file's folder.
  std::unique_ptr<Folder> linkedFolder;
  int dir = folder.fd();
  QByteArray name = split.Name;
  bool throughLink = false;
  const struct stat* keep = nullptr;
  struct stat expectedStat {};
  if (exists && S_ISLNK(st.st_mode)) {
    const QString target = ReadLinkAt(folder.fd(), split.Name);
    const bool mayFollow =
        options.Expected ? options.Expected->IsLink && options.Expected->Exists : !OthersCanWrite(folderStat);
    if (mayFollow) {
      if (char* real = ::realpath(encoded.constData(), nullptr)) {
        const SplitPath resolved{QByteArray(real)};
        std::free(real);
        linkedFolder = std::make_unique<Folder>(resolved.Folder);
        struct stat linked {};
        if (linkedFolder->fd() >= 0 &&
            ::fstatat(linkedFolder->fd(), resolved.Name.constData(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(linked.st_mode) &&
            (!options.Expected ||
             (linked.st_dev == options.Expected->Device && linked.st_ino == options.Expected->Inode))) {
          dir = linkedFolder->fd();
          name = resolved.Name;
          st = linked;
          throughLink = true;
        }
      }
    }
    if (!throughLink) {
      if (!options.ReplaceLink) {
        result.Error = QStringLiteral("it is a symbolic link to %1").arg(target);
        return result;
      }
      exists = false;
      if (options.Expected && options.Expected->Exists && options.Expected->IsRegular) {
        expectedStat = StatOf(*options.Expected);
        keep = &expectedStat;
      }
    }
  }
  if (exists && !S_ISREG(st.st_mode)) {
    result.Error = QStringLiteral("not a regular file");
    return result;
  }
  if (exists) keep = &st;
  result.Error = exists && st.st_nlink > 1
                     ? WriteInPlace(dir, name, st, bytes, result.Written)
                     : WriteReplacing(dir, name, keep, options.NewFileMode, bytes, result.Written);
  if (!result.Ok()) {
    result.Written = FileIdentity();
    return result;
  }
  result.Written.IsLink = throughLink;
  if (throughLink) result.Written.LinkTarget = ReadLinkAt(folder.fd(), split.Name);
  FillFolder(result.Written, folderStat);
  return result;
}

QString WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  return WriteFile(path, bytes, WriteOptions()).Error;
}

ReadResult ReadRegularFileInChunks(const QString& path, qint64 limit,
                                   const std::function<void(qint64)>& sized,
                                   const std::function<void(const char*, qint64)>& chunk) {
  limit = std::clamp<qint64>(limit, 0, kNoLimit);
  ReadResult result;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.Error = Reason(errno);
    return result;
  }
  const auto fail = [&](const QString& why) {
    ::close(fd);
    result.Error = why;
    return result;
  };
  const QString tooLarge = QStringLiteral("larger than %1").arg(SizeText(limit));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(Reason(errno));
  if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("not a regular file"));
  if (st.st_size > limit) {
    result.TooLarge = true;
    return fail(tooLarge);
  }
  try {
    sized(qint64(st.st_size));
    constexpr qint64 kChunk = 4 << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (qint64 total = 0;;) {
      const qint64 room = limit + 1 - total;
      const ssize_t n = ::read(fd, buffer.data(), size_t(std::min<qint64>(room, kChunk)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(Reason(errno));
      if (n == 0) break;
      if (n >= room) {
        result.TooLarge = true;
        return fail(tooLarge);
      }
      total += n;
      chunk(buffer.constData(), n);
    }
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  ::close(fd);
  return result;
}

ReadResult ReadRegularFile(const QString& path, qint64 limit) {
  QByteArray bytes;
  ReadResult result = ReadRegularFileInChunks(
      path, limit, [&](qint64 size) { bytes.reserve(qsizetype(size)); },
      [&](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
  if (result.Ok()) result.Bytes = std::move(bytes);
  return result;
}

QString SizeText(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024, 'g', 3));
  if (bytes < qint64(1000) << 20)
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1 << 20), 'g', 3));
  return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / (1 << 30), 'g', 3));
}

}  // namespace fileio
