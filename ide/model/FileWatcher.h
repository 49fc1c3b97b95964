// Tells when open files may have been changed on disk by another program.
//
// A file is watched by its name and through its folder: a program that
// saves by writing a new file and renaming it over the old one (most
// editors, git, sed -i) leaves the old file's watch behind, and one that
// deletes and writes anew makes the file come back, so both are seen in the
// folder; the file's own watch is renewed after each change. Notices of one
// turn of the event loop come out together, once per name, in Changed: the
// receiver compares each file with what it remembers (FileIO's Identify and
// Compare), so a notice never says what changed, only where to look.
// Names are counted: Watch twice, Unwatch twice.
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class TFileWatcher : public QObject {
  Q_OBJECT

 public:
  explicit TFileWatcher(QObject* parent = nullptr);

  void Watch(const QString& path);
  void Unwatch(const QString& path);
  // Exactly these names are watched afterwards (each once).
  void WatchOnly(const QStringList& paths);
  QStringList Watched() const { return count_.keys(); }

 signals:
  // Names whose file or folder had a notice since the last Changed.
  void Changed(const QStringList& paths);

 private:
  void FileNotice(const QString& path);
  void FolderNotice(const QString& folder);
  void Deliver();
  static QString FolderOf(const QString& path);

  QFileSystemWatcher watcher_;
  QHash<QString, int> count_;               // watched name -> times watched
  QHash<QString, QSet<QString>> byFolder_;  // folder -> watched names in it
  QSet<QString> pending_;
  bool scheduled_ = false;
};
