#include "RecoveryWriter.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QSemaphore>

TRecoveryWriter::TRecoveryWriter(const TRecoveryStore& store, QObject* parent)
    : QObject(parent), store_(store), worker_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("recovery copies"));
  worker_->moveToThread(&thread_);
  thread_.start(QThread::LowPriority);
}

TRecoveryWriter::~TRecoveryWriter() {
  thread_.quit();
  thread_.wait();
}

void TRecoveryWriter::Queue(int key, TRecoveryCopy copy) {
  bool scheduled = false;
  {
    QMutexLocker lock(&mutex_);
    scheduled = waiting_.contains(key);
    waiting_[key] = std::move(copy);
  }
  if (!scheduled)
    QMetaObject::invokeMethod(
        worker_.get(), [this, key] { WriteWaiting(key); }, Qt::QueuedConnection);
}

void TRecoveryWriter::WriteWaiting(int key) {
  TRecoveryCopy copy;
  {
    QMutexLocker lock(&mutex_);
    const auto it = waiting_.find(key);
    if (it == waiting_.end()) return;  // removed meanwhile
    copy = std::move(*it);
    waiting_.erase(it);
  }
  const QString error = store_.Write(key, copy);
  if (error.isEmpty())
    QMetaObject::invokeMethod(
        this, [this, key] { emit Written(key); }, Qt::QueuedConnection);
  else
    QMetaObject::invokeMethod(
        this, [this, error] { emit Failed(error); }, Qt::QueuedConnection);
}

void TRecoveryWriter::Remove(int key) {
  {
    QMutexLocker lock(&mutex_);
    waiting_.remove(key);
  }
  QMetaObject::invokeMethod(
      worker_.get(), [this, key] { store_.Remove(key); }, Qt::QueuedConnection);
}

void TRecoveryWriter::Finish() {
  QSemaphore done;
  QMetaObject::invokeMethod(
      worker_.get(), [&done] { done.release(); }, Qt::QueuedConnection);
  done.acquire();
}
