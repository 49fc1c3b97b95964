#include "HeldConnections.h"

#include <algorithm>

THeldConnections::~THeldConnections() { CloseAll(); }

bool THeldConnections::Hold(QTcpSocket* connection) {
  if (!connection || Count() >= kMaxHeld) return false;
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
    if (!waited) return;
    if (OnWaitedTooLong) OnWaitedTooLong(*waited);
    waited->abort();
    waited->deleteLater();
  });
  wait->start();
  held_.push_back({connection, wait});
  connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
    if (connection->bytesAvailable() > 0) return;  // its lines are still served
    const auto it = std::find_if(held_.begin(), held_.end(),
                                 [connection](const THeld& h) { return h.Connection == connection; });
    if (it != held_.end()) Release(it);
    connection->deleteLater();
  });
  return true;
}

QTcpSocket* THeldConnections::TakeNext() {
  while (!held_.empty()) {
    const QPointer<QTcpSocket> next = held_.front().Connection;
    Release(held_.begin());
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
