#include "FileWatcher.h"

#include <QFileInfo>
#include <QMetaObject>

TFileWatcher::TFileWatcher(QObject* parent) : QObject(parent) {
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TFileWatcher::FileNotice);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TFileWatcher::FolderNotice);
}

QString TFileWatcher::FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

void TFileWatcher::Watch(const QString& path) {
  if (path.isEmpty()) return;
  if (count_[path]++ > 0) return;
  const QString folder = FolderOf(path);
  QSet<QString>& names = byFolder_[folder];
  if (names.isEmpty()) watcher_.addPath(folder);
  names.insert(path);
  // A missing file is seen through its folder when it comes back.
  if (QFileInfo::exists(path)) watcher_.addPath(path);
}

void TFileWatcher::Unwatch(const QString& path) {
  const auto it = count_.find(path);
  if (it == count_.end()) return;
  if (--*it > 0) return;
  count_.erase(it);
  watcher_.removePath(path);
  const QString folder = FolderOf(path);
  QSet<QString>& names = byFolder_[folder];
  names.remove(path);
  if (names.isEmpty()) {
    byFolder_.remove(folder);
    watcher_.removePath(folder);
  }
  pending_.remove(path);
}

void TFileWatcher::WatchOnly(const QStringList& paths) {
  const QSet<QString> wanted(paths.begin(), paths.end());
  for (const QString& path : count_.keys()) {
    if (!wanted.contains(path)) {
      count_[path] = 1;
      Unwatch(path);
    }
  }
  for (const QString& path : wanted)
    if (!count_.contains(path)) Watch(path);
}

void TFileWatcher::FileNotice(const QString& path) {
  if (!count_.contains(path)) return;
  // The watch goes with a file that was deleted or renamed over: the name
  // is watched again for the file that stands there now.
  if (!watcher_.files().contains(path) && QFileInfo::exists(path)) watcher_.addPath(path);
  pending_.insert(path);
  if (!scheduled_) {
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &TFileWatcher::Deliver, Qt::QueuedConnection);
  }
}

void TFileWatcher::FolderNotice(const QString& folder) {
  const auto it = byFolder_.constFind(folder);
  if (it == byFolder_.constEnd()) return;
  for (const QString& path : *it) FileNotice(path);
}

void TFileWatcher::Deliver() {
  scheduled_ = false;
  if (pending_.isEmpty()) return;
  QStringList paths(pending_.begin(), pending_.end());
  pending_.clear();
  paths.sort();
  emit Changed(paths);
}
