#include "HeldConnections.h"

#include <algorithm>
#include <string>

#include "Lines.h"
#include "ProvingConnection.h"

THeldConnections::~THeldConnections() { CloseAll(); }

bool THeldConnections::Hold(QTcpSocket* connection) {
  if (!connection || Count() >= limit_) return false;
  BoundReads(*connection);
  auto* wait = new QTimer(this);
  wait->setSingleShot(true);
  wait->setInterval(waitMs_);
  connect(wait, &QTimer::timeout, this, [this, wait] {
    const auto it =
        std::find_if(held_.begin(), held_.end(), [wait](const THeld& h) { return h.Wait == wait; });
    if (it == held_.end()) return;
    const QPointer<QTcpSocket> waited = it->Connection;
    Release(it);
    Changed();
    if (!waited) return;
    if (OnWaitedTooLong) OnWaitedTooLong(*waited);
    waited->abort();
    waited->deleteLater();
  });
  wait->start();
  TWaitingSession session;
  session.Id = ++lastId_;
  session.Peer = connection->peerAddress().toString() + u':' + QString::number(connection->peerPort());
  held_.push_back({connection, wait, session});
  connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
    if (connection->bytesAvailable() > 0) return;  // its lines are still served
    const auto it = std::find_if(held_.begin(), held_.end(),
                                 [connection](const THeld& h) { return h.Connection == connection; });
    if (it != held_.end()) Release(it);
    connection->deleteLater();
    Changed();
  });
  const quint64 id = session.Id;
  connect(connection, &QTcpSocket::readyRead, this, [this, id] { Look(id); });
  Look(id);
  Changed();
  return true;
}

QList<TWaitingSession> THeldConnections::Sessions() const {
  QList<TWaitingSession> out;
  for (const THeld& h : held_) out.append(h.Session);
  return out;
}

bool THeldConnections::MoveToFront(quint64 id) {
  const auto it = Find(id);
  if (it == held_.end()) return false;
  std::rotate(held_.begin(), it, std::next(it));
  Changed();
  return true;
}

QTcpSocket* THeldConnections::Take(quint64 id) {
  const auto it = Find(id);
  if (it == held_.end()) return nullptr;
  QTcpSocket* connection = it->Connection;
  Release(it);
  Changed();
  return connection;
}

std::deque<THeldConnections::THeld>::iterator THeldConnections::Find(quint64 id) {
  return std::find_if(held_.begin(), held_.end(), [id](const THeld& h) { return h.Session.Id == id; });
}

void THeldConnections::Look(quint64 id) {
  const auto it = Find(id);
  if (it == held_.end() || !it->Connection) return;
  QTcpSocket& connection = *it->Connection;
  TWaitingSession& session = it->Session;
  // A monitor that proved its token gave its HELO to the proof, and the
  // bytes after its FAST are kept there.
  QByteArray seen;
  if (const auto* proved = connection.findChild<TProvingConnection*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (session.Server.isEmpty()) session.Server = QString::fromStdString(proved->Hello().serverName);
    seen = proved->Rest();
  }
  // Looked at, not taken: the session reads them when its turn comes.
  seen += connection.peek(kReadBytes);
  bool grew = false;
  qsizetype from = 0;
  for (qsizetype lf = seen.indexOf('\n'); lf >= 0 && session.Script.isEmpty();
       lf = seen.indexOf('\n', from)) {
    std::string line = seen.mid(from, lf - from).toStdString();
    from = lf + 1;
    proto::unescapeInPlace(line);
    const proto::MonitorLine m = proto::readMonitorLine(line);
    if (m.kind == proto::MonitorLine::Kind::Hello && session.Server.isEmpty()) {
      session.Server = QString::fromStdString(m.serverName);
      grew = true;
    } else if (m.kind == proto::MonitorLine::Kind::File) {
      session.Script = QString::fromStdString(m.path);
      grew = true;
    }
  }
  if (grew) Changed();
}

void THeldConnections::Changed() const {
  if (OnChanged) OnChanged();
}

QTcpSocket* THeldConnections::TakeNext() {
  while (!held_.empty()) {
    const QPointer<QTcpSocket> next = held_.front().Connection;
    Release(held_.begin());
    Changed();
    if (!next) continue;
    if (next->state() != QAbstractSocket::ConnectedState && next->bytesAvailable() == 0) {
      next->deleteLater();
      continue;
    }
    next->setReadBufferSize(0);
    return next;
  }
  return nullptr;
}

void THeldConnections::CloseAll() {
  while (!held_.empty()) {
    const QPointer<QTcpSocket> connection = held_.front().Connection;
    Release(held_.begin());
    if (!connection) continue;
    connection->abort();
    delete connection.data();
  }
}

void THeldConnections::Release(std::deque<THeld>::iterator it) {
  if (it->Wait) it->Wait->deleteLater();
  if (it->Connection) it->Connection->disconnect(this);
  held_.erase(it);
}
