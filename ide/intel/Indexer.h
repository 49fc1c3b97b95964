// TIndexer keeps a TProjectIndex up to date: it indexes the project's files
// and folders in worker threads, follows changes on disk, and takes the
// texts of open files from the editor.
//
// Threads. SetSources starts a full indexing job on a thread of its own,
// which parses with a few more (one parser each) and puts every file into
// the index as soon as it is read: lookups work, and see more files, while
// the job runs. Progress and Finished are queued to the indexer's thread
// (the window's). A new SetSources (or the destructor) cancels a job that
// runs and waits for it; nothing else blocks the window's thread.
//
// Sources. The files given, and under each folder given every file whose
// name ends in .php, .inc, .phtml or .module (without regard to case),
// following no symbolic links to folders, skipping folders named .git,
// .svn, .hg and node_modules. Files larger than kMaxFileBytes are left out
// (a generated blob is no source anyone jumps into).
//
// Disk. The folders and files indexed are watched (from a thread of the
// watcher's own, set up before Finished is reported): a file written,
// added, removed or renamed by another program is indexed again (or
// dropped) on the worker. A path the editor has lent its text for (UseEditorText)
// follows the editor instead until ReleaseEditorText.
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "PhpTree.h"
#include "ProjectIndex.h"

class TIndexer : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxFileBytes = qint64(32) << 20;

  explicit TIndexer(TProjectIndex& index, QObject* parent = nullptr);
  ~TIndexer() override;

  TProjectIndex& Index() const { return index_; }

  // Replaces what is indexed: the index is emptied (the editor's texts
  // stay) and a job indexes the sources.
  void SetSources(const QStringList& files, const QStringList& folders);
  bool IsRunning() const { return running_; }

  // The text of an open file, parsed by the editor's tree (a copy of it):
  // indexed on the worker thread; FileIndexed follows. Texts given faster
  // than they are indexed are taken together: only the latest is indexed.
  // A path that is no file's ("unsaved:..." of a file never saved) is kept
  // as it is.
  void UseEditorText(const QString& path, TPhpTree tree, const QByteArray& text);
  // The file is closed or no longer edited: its text on disk counts again.
  void ReleaseEditorText(const QString& path);

  // Indexes one file from disk now, on the calling thread (tests, and
  // files opened that no source covers).
  void IndexFileNow(const QString& path);

  // Whether a path is a PHP source by its name.
  static bool IsSourceName(const QString& fileName);
  // The files a folder holds by the rules above, in no set order.
  static QStringList SourceFiles(const QString& folder, const std::atomic<bool>* cancel = nullptr);

 signals:
  void Progress(int done, int total);
  // A job ended (not when it was cancelled): files indexed, milliseconds.
  void Finished(int files, qint64 milliseconds);
  // One file's index changed (from disk or from the editor).
  void FileIndexed(const QString& path);

 private:
  void Cancel();
  void RunJob(QStringList files, QStringList folders, int generation);
  // Runs fn on the watcher's thread; with wait, returns when it has run.
  void OnWatcher(std::function<void()> fn, bool wait = false);
  void WatchAll(const QStringList& files, const QStringList& folders);
  void DirectoryChanged(const QString& folder);
  void FileChanged(const QString& path);
  // Posts work for the worker thread of single updates.
  void Post(std::function<void(TPhpParser&)> work);
  void WorkerLoop();
  bool IndexFromDisk(TPhpParser& parser, const QString& path);

  TProjectIndex& index_;
  // The watcher lives on a thread of its own, so that watching thousands
  // of files costs the window nothing; its signals are handled there.
  QThread watchThread_;
  QFileSystemWatcher* watcher_ = nullptr;
  std::mutex rootsMutex_;
  QSet<QString> roots_;  // the folders given
  std::thread job_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  int generation_ = 0;  // the window's thread's; a job gets its own copy

  std::mutex editorMutex_;
  QSet<QString> editorPaths_;  // following the editor
  struct TPendingText {
    std::shared_ptr<TPhpTree> Tree;
    QByteArray Text;
  };
  QHash<QString, TPendingText> pendingTexts_;  // the latest of each path, not yet indexed

  // The worker of single updates: one thread, a queue.
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::vector<std::function<void(TPhpParser&)>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};
