#include "PeerAdmission.h"

#include <QAbstractSocket>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <string>

#include "PeerSocket.h"

namespace {

// A bound on the processes looked through, so that a fork bomb under the
// IDE's run costs a bounded wait at a connection.
constexpr qsizetype kMaxTreeSize = 4096;

// The parent of every process, from /proc/<pid>/stat.
QHash<qint64, qint64> ParentsOfAll() {
  QHash<qint64, qint64> parents;
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : pids) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.read(4096);
    // pid (comm) state ppid ...: comm may hold anything, so after its last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2) continue;
    parents.insert(pid, fields[1].toLongLong());
  }
  return parents;
}

bool HoldsSocket(qint64 pid, const QByteArray& link) {
  const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
  const QStringList fds = QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& fd : fds) {
    if (QFile::symLinkTarget(folder + u'/' + fd).toUtf8().endsWith(link)) return true;
  }
  return false;
}

}  // namespace

TAdmission AdmissionOf(TPeerKind kind, bool tokenIssued) {
  switch (kind) {
    case TPeerKind::Started: return TAdmission::Serve;
    case TPeerKind::User:
    case TPeerKind::OtherHost: return tokenIssued ? TAdmission::Prove : TAdmission::Serve;
    case TPeerKind::OtherUser:
    case TPeerKind::Unknown: return tokenIssued ? TAdmission::Prove : TAdmission::Refuse;
  }
  return TAdmission::Refuse;
}

bool HeldByProcessTree(std::uint64_t inode, const QList<qint64>& roots) {
  if (roots.isEmpty() || inode == 0) return false;
  // symLinkTarget resolves relative to the folder: "/proc/<pid>/fd/socket:[n]".
  const QByteArray link = "socket:[" + QByteArray::number(quint64(inode)) + ']';
  const QHash<qint64, qint64> parents = ParentsOfAll();
  QMultiHash<qint64, qint64> children;
  for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) children.insert(it.value(), it.key());
  QList<qint64> queue = roots;
  QSet<qint64> seen;
  for (qsizetype i = 0; i < queue.size() && seen.size() < kMaxTreeSize; ++i) {
    const qint64 pid = queue[i];
    if (pid <= 0 || seen.contains(pid)) continue;
    seen.insert(pid);
    if (HoldsSocket(pid, link)) return true;
    queue.append(children.values(pid));
  }
  return false;
}

TPeerIdentity IdentifyPeer(const QAbstractSocket& socket, const QList<qint64>& started, std::uint32_t self) {
  TPeerIdentity peer;
  const int fd = int(socket.socketDescriptor());
  const std::optional<proto::Endpoint> remote = fd >= 0 ? proto::socketEndpoint(fd, true) : std::nullopt;
  if (!remote) return peer;
  peer.Address = QString::fromStdString(proto::endpointText(*remote));
  const proto::PeerOwners owners = proto::peerOwnersOf(fd);
  if (!owners.socket) {
    // Not in this machine's tables: another host, unless it says it is this one.
    peer.Kind = proto::isLoopback(*remote) ? TPeerKind::Unknown : TPeerKind::OtherHost;
    return peer;
  }
  peer.Uid = owners.socket->uid;
  if (HeldByProcessTree(owners.socket->inode, started))
    peer.Kind = TPeerKind::Started;
  else
    peer.Kind = owners.socket->uid == self ? TPeerKind::User : TPeerKind::OtherUser;
  return peer;
}

QString UserText(std::uint32_t uid) {
  const QString name = QString::fromStdString(proto::userName(uid));
  return name.startsWith(QLatin1String("uid ")) ? name : QStringLiteral("%1 (uid %2)").arg(name).arg(uid);
}

QString PeerText(const TPeerIdentity& peer) {
  const QString address = peer.Address.isEmpty() ? QStringLiteral("an unknown address") : peer.Address;
  if (!peer.Uid || peer.Kind == TPeerKind::Started) return address;
  return QStringLiteral("%1 of user %2").arg(address, UserText(*peer.Uid));
}

QString RefusalReason(const TPeerIdentity& peer) {
  if (peer.Kind == TPeerKind::OtherUser && peer.Uid)
    return QStringLiteral("it belongs to user %1").arg(UserText(*peer.Uid));
  return QStringLiteral("whose it is cannot be told");
}
