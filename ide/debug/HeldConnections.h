// Monitors that connected while a session was open, waiting their turn.
// They are held, not closed (a closed connection would end that request's
// script), and each becomes the session in its turn, oldest first. Holding
// costs a bounded amount whatever a peer does:
// - nothing is read from a held connection beyond kReadBytes (the socket
//   takes no more: the rest waits in the kernel, and a sender that does not
//   stop is held up by TCP itself);
// - at most kMaxHeld are held; a further one is refused;
// - one that waits longer than the wait limit (kWaitMs unless set) is
//   closed, with OnWaitedTooLong first.
// One that closes while it waits, having sent nothing, is forgotten; one
// whose lines wait is served them when its turn comes.
// Each held connection is a waiting session the user sees (TWaitingSession:
// where it came from, and from the lines it sent so far, read without being
// taken, its server name and its script by the monitor's path) and may
// move to the front or take out of the queue.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>

#include "DebugEngine.h"

class THeldConnections : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxHeld = 64;
  static constexpr qint64 kReadBytes = 4096;
  static constexpr int kWaitMs = 5 * 60 * 1000;

  explicit THeldConnections(QObject* parent = nullptr) : QObject(parent) {}
  ~THeldConnections() override;

  // Bounds what a connection that is not served yet reads: call at once on
  // every new connection, before the event loop runs again.
  static void BoundReads(QTcpSocket& connection) { connection.setReadBufferSize(kReadBytes); }

  // Holds `connection` (not taking ownership: it is deleted when its wait
  // ends here, or by whoever takes it); false, and nothing held, when
  // Limit() are held already.
  bool Hold(QTcpSocket* connection);
  // At most this many are held (0 up to kMaxHeld).
  void SetLimit(int limit) { limit_ = std::clamp(limit, 0, kMaxHeld); }
  int Limit() const { return limit_; }
  // The held connections as sessions, oldest first; Script is the server's
  // path as the monitor named it.
  QList<TWaitingSession> Sessions() const;
  // Moves one to the front of the queue; false when none has that id.
  bool MoveToFront(quint64 id);
  // Takes one out of the queue, no longer held (its reads still bounded);
  // null when none has that id.
  QTcpSocket* Take(quint64 id);
  // Raised when one is held or no longer held, and when what is known of
  // one grows.
  std::function<void()> OnChanged;
  // The oldest held connection that is still open or has lines to serve,
  // no longer held (its reads unbounded again); the closed ones before it
  // are deleted. Null when none is left.
  QTcpSocket* TakeNext();
  int Count() const { return int(held_.size()); }
  bool IsEmpty() const { return held_.empty(); }
  // Closes and deletes every held connection.
  void CloseAll();

  void SetWaitLimit(int ms) { waitMs_ = ms; }
  int WaitLimit() const { return waitMs_; }
  // A connection is about to be closed for waiting too long.
  std::function<void(QTcpSocket& connection)> OnWaitedTooLong;

 private:
  struct THeld {
    QPointer<QTcpSocket> Connection;
    QPointer<QTimer> Wait;
    TWaitingSession Session;
  };
  // No longer held: what Hold attached to the connection goes.
  void Release(std::deque<THeld>::iterator it);
  std::deque<THeld>::iterator Find(quint64 id);
  // Reads the server name and the script from what the connection sent.
  void Look(quint64 id);
  void Changed() const;

  std::deque<THeld> held_;
  int waitMs_ = kWaitMs;
  int limit_ = kMaxHeld;
  quint64 lastId_ = 0;
};
