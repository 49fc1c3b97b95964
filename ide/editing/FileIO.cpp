#include "FileIO.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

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
// bits; a new file gets what the umask leaves of rw-rw-rw-.
void CopyOwnerAndMode(int fd, const struct stat* old) {
  if (old) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old->st_gid);
    (void)!::fchmod(fd, old->st_mode & 07777);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)!::fchmod(fd, 0666 & ~mask);
}

QString WriteReplacing(const QByteArray& target, const struct stat* old, const QByteArray& bytes) {
  QByteArray temporary = target + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.constData());
    return Reason(error);
  };
  if (!WriteAll(fd, bytes, 0)) return fail(errno);
  CopyOwnerAndMode(fd, old);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return Reason(error);
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return Reason(error);
  }
  return {};
}

QString WriteInPlace(const QByteArray& target, const struct stat& old, const QByteArray& bytes) {
  if (const int error = SizeLimitError(bytes.size())) return Reason(error);
  const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  const auto fail = [&](int error) {
    ::close(fd);
    return Reason(error);
  };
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
  if (::close(fd) != 0) return Reason(errno);
  return {};
}

}  // namespace

QString WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  IgnoreFileSizeSignal();
  QByteArray target = QFile::encodeName(path);
  struct stat st {};
  bool exists = ::lstat(target.constData(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.constData(), nullptr)) {
      target = real;
      std::free(real);
      exists = ::stat(target.constData(), &st) == 0;
    } else {
      exists = false;  // a dangling link is replaced by the file
    }
  }
  if (exists && !S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
  if (exists && st.st_nlink > 1) return WriteInPlace(target, st, bytes);
  return WriteReplacing(target, exists ? &st : nullptr, bytes);
}

ReadResult ReadRegularFileInChunks(const QString& path, qint64 limit, const std::function<void(qint64)>& sized,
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
  if (bytes < qint64(1000) << 20) return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1 << 20), 'g', 3));
  return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / (1 << 30), 'g', 3));
}

}  // namespace fileio
