#include "Indexer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>

#include "SymbolExtractor.h"

namespace {

// How many files a progress report stands for.
constexpr int kProgressStep = 64;

// The indexing threads yield to the window's: they run at the lowest
// priority (a thread's nice value on Linux).
void LowerPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19); }

bool SkippedFolder(const QString& name) {
  return name == QLatin1String(".git") || name == QLatin1String(".svn") || name == QLatin1String(".hg") ||
         name == QLatin1String("node_modules");
}

// A name that is no path (a file never saved, "unsaved:...") stays as it is.
QString Absolute(const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) && path.contains(QLatin1Char(':'))) return path;
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

TFileIndexPtr IndexText(TPhpParser& parser, const QString& path, const QByteArray& text, qint64 modified) {
  const TPhpTree tree = parser.Parse(text);
  auto index = std::make_shared<TFileIndex>(ExtractFileIndex(tree, text, path));
  index->Modified = modified;
  return index;
}

}  // namespace

TIndexer::TIndexer(TProjectIndex& index, QObject* parent) : QObject(parent), index_(index) {
  watcher_ = new QFileSystemWatcher();
  watcher_->moveToThread(&watchThread_);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, watcher_,
          [this](const QString& folder) { DirectoryChanged(folder); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, watcher_,
          [this](const QString& path) { FileChanged(path); });
  watchThread_.setObjectName(QStringLiteral("IndexWatcher"));
  watchThread_.start();
  worker_ = std::thread([this] { WorkerLoop(); });
}

TIndexer::~TIndexer() {
  Cancel();
  // The worker first: its work may wait for the watcher's thread.
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueWake_.notify_all();
  worker_.join();
  OnWatcher([this] { delete watcher_; }, true);
  watchThread_.quit();
  watchThread_.wait();
}

bool TIndexer::IsSourceName(const QString& fileName) {
  return fileName.endsWith(QLatin1String(".php"), Qt::CaseInsensitive) ||
         fileName.endsWith(QLatin1String(".inc"), Qt::CaseInsensitive) ||
         fileName.endsWith(QLatin1String(".phtml"), Qt::CaseInsensitive) ||
         fileName.endsWith(QLatin1String(".module"), Qt::CaseInsensitive);
}

QStringList TIndexer::SourceFiles(const QString& folder, const std::atomic<bool>* cancel) {
  QStringList files;
  QStringList pending{Absolute(folder)};
  QSet<QString> seen;
  while (!pending.isEmpty() && !(cancel && *cancel)) {
    const QString dir = pending.takeLast();
    if (seen.contains(dir)) continue;
    seen.insert(dir);
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      if (info.isDir()) {
        if (!info.isSymLink() && !SkippedFolder(info.fileName())) pending << info.absoluteFilePath();
      } else if (IsSourceName(info.fileName()) && info.isFile() && info.size() <= kMaxFileBytes) {
        files << info.absoluteFilePath();
      }
    }
  }
  return files;
}

void TIndexer::OnWatcher(std::function<void()> fn, bool wait) {
  QMetaObject::invokeMethod(watcher_, std::move(fn),
                            wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void TIndexer::Cancel() {
  if (job_.joinable()) {
    cancel_ = true;
    job_.join();
  }
  cancel_ = false;
  running_ = false;
}

void TIndexer::SetSources(const QStringList& files, const QStringList& folders) {
  Cancel();
  ++generation_;
  // The editor's texts stay; everything else goes.
  QSet<QString> editor;
  {
    std::lock_guard lock(editorMutex_);
    editor = editorPaths_;
  }
  for (const QString& path : index_.Paths())
    if (!editor.contains(path)) index_.Remove(path);
  OnWatcher([watcher = watcher_] {
    if (!watcher->files().isEmpty()) watcher->removePaths(watcher->files());
    if (!watcher->directories().isEmpty()) watcher->removePaths(watcher->directories());
  });
  running_ = true;
  job_ =
      std::thread([this, files, folders, generation = generation_] { RunJob(files, folders, generation); });
}

void TIndexer::RunJob(QStringList files, QStringList folders, int generation) {
  LowerPriority();
  QElapsedTimer clock;
  clock.start();
  for (QString& file : files) file = Absolute(file);
  for (QString& folder : folders) folder = Absolute(folder);
  {
    std::lock_guard lock(rootsMutex_);
    roots_ = QSet<QString>(folders.begin(), folders.end());
  }
  for (const QString& folder : folders) files << SourceFiles(folder, &cancel_);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  const int total = int(files.size());
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  auto report = [this, generation, total](int count) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, count, total] {
          if (generation == generation_) emit Progress(count, total);
        },
        Qt::QueuedConnection);
  };
  report(0);
  auto work = [&] {
    LowerPriority();
    TPhpParser parser;
    for (;;) {
      if (cancel_) return;
      const int i = next++;
      if (i >= total) return;
      IndexFromDisk(parser, files[i]);
      const int count = ++done;
      if (count % kProgressStep == 0 && count < total) report(count);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (cancel_) return;
  const qint64 ms = clock.elapsed();
  // Watched before Finished: a change made after it is seen.
  OnWatcher([this, &files, &folders] { WatchAll(files, folders); }, true);
  QMetaObject::invokeMethod(
      this,
      [this, generation, total, ms] {
        if (generation != generation_) return;
        if (job_.joinable()) job_.join();
        running_ = false;
        emit Progress(total, total);
        emit Finished(total, ms);
      },
      Qt::QueuedConnection);
}

void TIndexer::WatchAll(const QStringList& files, const QStringList& folders) {
  QSet<QString> dirs;
  for (const QString& folder : folders) dirs.insert(folder);
  for (const QString& file : files) dirs.insert(QFileInfo(file).absolutePath());
  QStringList paths = files;
  paths << QStringList(dirs.begin(), dirs.end());
  // A system that watches fewer paths than asked still indexes; changes to
  // the rest are seen at the next opening of the project.
  if (!paths.isEmpty()) watcher_->addPaths(paths);
}

bool TIndexer::IndexFromDisk(TPhpParser& parser, const QString& path) {
  {
    std::lock_guard lock(editorMutex_);
    if (editorPaths_.contains(path)) return false;
  }
  QFile file(path);
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
    index_.Remove(path);
    return false;
  }
  const QByteArray text = file.read(kMaxFileBytes + 1);
  if (text.size() > kMaxFileBytes) {
    index_.Remove(path);
    return false;
  }
  index_.Put(IndexText(parser, path, text, info.lastModified().toMSecsSinceEpoch()));
  return true;
}

void TIndexer::IndexFileNow(const QString& path) {
  TPhpParser parser;
  const QString absolute = Absolute(path);
  IndexFromDisk(parser, absolute);
  emit FileIndexed(absolute);
}

void TIndexer::UseEditorText(const QString& path, TPhpTree tree, const QByteArray& text) {
  const QString absolute = Absolute(path);
  bool posted = false;
  {
    std::lock_guard lock(editorMutex_);
    editorPaths_.insert(absolute);
    // Only the latest text of a path waits: keys typed faster than a large
    // file is indexed are taken together.
    posted = pendingTexts_.contains(absolute);
    pendingTexts_.insert(absolute, {std::make_shared<TPhpTree>(std::move(tree)), text});
  }
  if (posted) return;
  Post([this, absolute](TPhpParser&) {
    TPendingText pending;
    {
      std::lock_guard lock(editorMutex_);
      pending = pendingTexts_.take(absolute);
      if (!editorPaths_.contains(absolute) || !pending.Tree) return;  // released meanwhile
    }
    auto index = std::make_shared<TFileIndex>(ExtractFileIndex(*pending.Tree, pending.Text, absolute));
    index->Modified = QDateTime::currentMSecsSinceEpoch();
    {
      // Released while it was extracted: the disk's text counts.
      std::lock_guard lock(editorMutex_);
      if (!editorPaths_.contains(absolute)) return;
    }
    index_.Put(index);
    QMetaObject::invokeMethod(
        this, [this, absolute] { emit FileIndexed(absolute); }, Qt::QueuedConnection);
  });
}

void TIndexer::ReleaseEditorText(const QString& path) {
  const QString absolute = Absolute(path);
  {
    std::lock_guard lock(editorMutex_);
    pendingTexts_.remove(absolute);
    if (!editorPaths_.remove(absolute)) return;
  }
  Post([this, absolute](TPhpParser& parser) {
    if (QFileInfo(absolute).isFile()) {
      IndexFromDisk(parser, absolute);
    } else {
      index_.Remove(absolute);
    }
    QMetaObject::invokeMethod(
        this, [this, absolute] { emit FileIndexed(absolute); }, Qt::QueuedConnection);
  });
}

void TIndexer::DirectoryChanged(const QString& folder) {
  // New, removed and renamed files of the folder; new folders under it
  // when it is (under) a folder given.
  bool underRoot = false;
  {
    std::lock_guard lock(rootsMutex_);
    for (const QString& root : roots_)
      if (folder == root || folder.startsWith(root + QLatin1Char('/'))) underRoot = true;
  }
  const QStringList indexed = index_.Paths();
  Post([this, folder, underRoot, indexed](TPhpParser& parser) {
    QStringList present;
    if (underRoot) {
      present = SourceFiles(folder);
    } else {
      // A project's own file in a folder that is not indexed as a whole.
      for (const QString& path : indexed)
        if (QFileInfo(path).absolutePath() == folder && QFileInfo(path).isFile()) present << path;
    }
    const QSet<QString> now(present.begin(), present.end());
    QStringList changed;
    for (const QString& path : indexed) {
      if (!path.startsWith(folder + QLatin1Char('/'))) continue;
      if (!underRoot && QFileInfo(path).absolutePath() != folder) continue;
      if (!now.contains(path)) {
        {
          std::lock_guard lock(editorMutex_);
          if (editorPaths_.contains(path)) continue;
        }
        index_.Remove(path);
        changed << path;
      }
    }
    for (const QString& path : present) {
      const TFileIndexPtr old = index_.File(path);
      const QFileInfo info(path);
      if (old && old->Modified == info.lastModified().toMSecsSinceEpoch() && old->Size == info.size())
        continue;
      if (IndexFromDisk(parser, path)) changed << path;
    }
    if (changed.isEmpty()) return;
    // New files and folders are watched too, before they are reported.
    OnWatcher(
        [this, changed] {
          QStringList watch;
          for (const QString& path : changed)
            if (QFileInfo(path).isFile()) watch << path << QFileInfo(path).absolutePath();
          watch.removeDuplicates();
          const QStringList watched = watcher_->files() + watcher_->directories();
          watch.removeIf([&watched](const QString& p) { return watched.contains(p); });
          if (!watch.isEmpty()) watcher_->addPaths(watch);
        },
        true);
    QMetaObject::invokeMethod(
        this,
        [this, changed] {
          for (const QString& path : changed) emit FileIndexed(path);
        },
        Qt::QueuedConnection);
  });
}

void TIndexer::FileChanged(const QString& path) {
  Post([this, path](TPhpParser& parser) {
    if (!QFileInfo(path).isFile()) {
      {
        std::lock_guard lock(editorMutex_);
        if (editorPaths_.contains(path)) return;
      }
      index_.Remove(path);
    } else if (!IndexFromDisk(parser, path)) {
      return;
    }
    // A file replaced by a rename is no longer watched.
    OnWatcher(
        [this, path] {
          if (QFileInfo(path).isFile() && !watcher_->files().contains(path)) watcher_->addPath(path);
        },
        true);
    QMetaObject::invokeMethod(
        this, [this, path] { emit FileIndexed(path); }, Qt::QueuedConnection);
  });
}

void TIndexer::Post(std::function<void(TPhpParser&)> work) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
  }
  queueWake_.notify_one();
}

void TIndexer::WorkerLoop() {
  LowerPriority();
  TPhpParser parser;
  for (;;) {
    std::vector<std::function<void(TPhpParser&)>> batch;
    {
      std::unique_lock lock(queueMutex_);
      queueWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      batch.swap(queue_);
    }
    for (auto& work : batch) work(parser);
  }
}
