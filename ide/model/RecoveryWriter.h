// Writes recovery copies (RecoveryStore.h) on a thread of its own, so that
// a large buffer never holds up typing. Copies of one key are written in
// the order given, and only the newest one waiting is written at all; a
// Remove drops what waits for its key and removes the copy after any write
// of it already under way. Written and Failed come back on the thread that
// made the writer.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <memory>

#include "RecoveryStore.h"

class TRecoveryWriter : public QObject {
  Q_OBJECT

 public:
  // store must outlive the writer (the thread ends with the writer).
  explicit TRecoveryWriter(const TRecoveryStore& store, QObject* parent = nullptr);
  ~TRecoveryWriter() override;

  void Queue(int key, TRecoveryCopy copy);
  void Remove(int key);
  // Waits until everything queued so far is done (the session's end).
  void Finish();

 signals:
  void Written(int key);
  void Failed(const QString& reason);

 private:
  void WriteWaiting(int key);

  const TRecoveryStore& store_;
  QThread thread_;
  std::unique_ptr<QObject> worker_;  // lives on thread_
  QMutex mutex_;
  QHash<int, TRecoveryCopy> waiting_;
};
