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
#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>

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
  // kMaxHeld are held already.
  bool Hold(QTcpSocket* connection);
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
  };
  // No longer held: what Hold attached to the connection goes.
  void Release(std::deque<THeld>::iterator it);

  std::deque<THeld> held_;
  int waitMs_ = kWaitMs;
};
