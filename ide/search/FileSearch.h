// Find in files: a pattern (SearchPattern.h) searched in folders and their
// subfolders and in single files, in a thread of its own.
//
// Contract:
// - What is read: regular files only. Symbolic links met in the folders are
//   not followed (as grep -r does); FIFOs, sockets and devices are passed
//   over without being opened; version control folders (.git, .svn, .hg)
//   are not entered. A file given by name is searched once, however often
//   it is named. A folder's entries are searched in the order of their
//   names, its files before its subfolders.
// - What is passed over and reported (TSkippedFile): a file larger than
//   SizeLimit, a file holding a NUL byte (binary), a file or folder that
//   cannot be opened or read (with the system's reason), anything that is
//   not a regular file. The first kMaxSkippedListed are listed, the others
//   only counted. Nothing blocks: files are opened without waiting
//   (O_NONBLOCK) and checked before a byte is read.
// - Texts given in Overrides (the open files' texts, by path) are searched
//   instead of the files on disk.
// - Lines end at "\n" (a "\r" before it is no part of the line); line and
//   column are 0-based, the column and the length in UTF-16 units of the
//   line, as the editor counts them. A match's excerpt is its line, cut to
//   kExcerptChars around the match on a longer line.
// - At most MatchLimit matches are given; the search then stops and says so.
// - A plain pattern with case, or one of ASCII characters without case, is
//   found in the bytes themselves (without case, ASCII letters match either
//   case of themselves only); the others run the pattern's expression over
//   each file's text.
// - Cost: one read of each file, one pass over its bytes; memory holds one
//   file at a time besides what is found.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

#include "SearchPattern.h"

struct TFileSearchOptions {
  static constexpr qint64 kDefaultSizeLimit = qint64(16) << 20;
  static constexpr int kDefaultMatchLimit = 20000;

  TSearchPattern Pattern;
  QStringList Folders;  // searched with their subfolders
  QStringList Files;    // searched as named
  // Wildcards ("*.php", "*.inc") a file name must match one of; none: every
  // file. Files named in Files are searched whatever their names.
  QStringList NamePatterns;
  QHash<QString, QByteArray> Overrides;
  qint64 SizeLimit = kDefaultSizeLimit;
  int MatchLimit = kDefaultMatchLimit;
  // With a replacement, each match comes with the text it would become.
  bool WithReplacements = false;
  QString Replacement;
};

struct TFileMatch {
  QString Path;
  int Line = 0;
  int Column = 0;
  int Length = 0;
  QString Excerpt;        // the line, or its part around the match
  int ExcerptColumn = 0;  // where the match begins in the excerpt
  QString Matched;        // the match's text
  QString Replacement;    // with WithReplacements
};

enum class TSkipReason { TooLarge, Binary, Unreadable, NotRegular };

struct TSkippedFile {
  QString Path;
  TSkipReason Reason = TSkipReason::Unreadable;
  QString Detail;  // the system's reason for Unreadable
};

// "larger than 16 MB", "binary file", "cannot be read: Permission denied",
// "not a regular file".
QString SkipText(const TSkippedFile& skipped, qint64 sizeLimit);

struct TFileSearchTotals {
  int FilesSearched = 0;
  int FilesMatched = 0;
  int Matches = 0;
  int Skipped = 0;
  bool Stopped = false;       // by Stop
  bool LimitReached = false;  // MatchLimit matches were found
};

Q_DECLARE_METATYPE(TFileSearchTotals)

// What a running search reports, on the searching thread.
class TFileSearchSink {
 public:
  static constexpr int kMaxSkippedListed = 1000;
  virtual ~TFileSearchSink() = default;
  virtual void Match(TFileMatch&& match) = 0;
  virtual void Skip(TSkippedFile&& skipped) = 0;
  // Now and then: the files searched so far and the one at hand.
  virtual void Progress(int filesSearched, const QString& path) = 0;
};

// Searches everything the options name on the calling thread; stop is read
// between files and between matches.
TFileSearchTotals SearchFiles(const TFileSearchOptions& options, const std::atomic<bool>& stop,
                              TFileSearchSink& sink);

// The matches of one text (a file's bytes), in order; false from onMatch
// ends the search. Path is left empty.
void SearchText(const QByteArray& bytes, const TFileSearchOptions& options,
                const std::function<bool(TFileMatch&&)>& onMatch);

// A search in a thread of its own that reports to the thread that made it:
// matches and skipped files come in batches (at most every kBatchInterval
// ms, and at the end), then Finished once. Deleting it stops the search
// and waits for its thread.
class TFileSearch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBatchInterval = 50;

  explicit TFileSearch(TFileSearchOptions options, QObject* parent = nullptr);
  ~TFileSearch() override;

  const TFileSearchOptions& Options() const { return options_; }
  void Start();
  // Asks the thread to stop; Finished follows with Stopped set.
  void Stop();
  bool IsRunning() const { return running_; }

 signals:
  void Found(const QList<TFileMatch>& matches);
  void Skipped(const QList<TSkippedFile>& skipped);
  void Progress(int filesSearched, const QString& path);
  void Finished(const TFileSearchTotals& totals);

 private:
  class TBatchingSink;
  TFileSearchOptions options_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::thread thread_;
};
