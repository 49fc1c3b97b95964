#include "FileSearch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExcerptChars = 400;      // of a long line, around the match
constexpr int kProgressInterval = 100;  // ms
constexpr const char* kSkippedFolders[] = {".git", ".svn", ".hg"};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// UTF-16 units of UTF-8 bytes.
int Utf16Length(const char* from, const char* to) {
  int units = 0;
  for (const char* p = from; p < to; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!IsContinuation(c)) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

char32_t DecodeAt(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra && p + i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
  return cp;
}

// The editor's word characters.
bool IsWordCodePoint(char32_t c) { return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c); }

// The matches of one file: its lines are found as the matches go forward,
// so a file costs one pass however many matches it has.
class TLineTracker {
 public:
  TLineTracker(const char* begin, const char* end) : begin_(begin), end_(end), lineStart_(begin) {}

  // Moves to the line that holds p (never backward).
  void MoveTo(const char* p) {
    for (const char* nl;
         (nl = static_cast<const char*>(std::memchr(scanned_, '\n', size_t(p - scanned_))));) {
      ++line_;
      lineStart_ = scanned_ = nl + 1;
      columnAt_ = lineStart_;
      column_ = 0;
    }
    scanned_ = p;
  }
  int Line() const { return line_; }
  // The UTF-16 column of p on the current line.
  int ColumnOf(const char* p) {
    column_ += Utf16Length(columnAt_, p);
    columnAt_ = p;
    return column_;
  }
  const char* LineStart() const { return lineStart_; }
  const char* LineEnd(const char* from) const {
    const auto* nl = static_cast<const char*>(std::memchr(from, '\n', size_t(end_ - from)));
    return nl ? nl : end_;
  }
  const char* Begin() const { return begin_; }

 private:
  const char* begin_;
  const char* end_;
  const char* lineStart_;
  const char* scanned_ = begin_;
  const char* columnAt_ = begin_;
  int line_ = 0;
  int column_ = 0;
};

// A byte position moved back (forward) to the start of a UTF-8 character.
const char* CharStartBefore(const char* p, const char* floor) {
  while (p > floor && IsContinuation(static_cast<unsigned char>(*p))) --p;
  return p;
}
const char* CharStartAfter(const char* p, const char* ceiling) {
  while (p < ceiling && IsContinuation(static_cast<unsigned char>(*p))) ++p;
  return p;
}

QString TrimmedLine(QString text) {
  if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

// The excerpt of a match of [p, q) on a line [lineStart, lineEnd) of bytes.
void SetExcerpt(TFileMatch& match, const char* lineStart, const char* lineEnd, const char* p, const char* q) {
  const char* from = lineStart;
  const char* to = lineEnd;
  if (to - from > kExcerptChars * 2) {
    from = CharStartBefore(std::max(lineStart, p - kExcerptChars / 2), lineStart);
    to = CharStartAfter(std::min(lineEnd, std::max(q, p + kExcerptChars / 2) + kExcerptChars / 2), lineEnd);
  }
  match.Excerpt = TrimmedLine(QString::fromUtf8(from, to - from));
  match.ExcerptColumn = Utf16Length(from, p);
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The next occurrence of an ASCII needle, letters of either case: the
// first byte's two cases are found with memchr, the rest compared folded.
const char* FindFolded(const char* p, const char* end, const QByteArray& lowerNeedle) {
  const size_t n = size_t(lowerNeedle.size());
  const char first = lowerNeedle[0];
  const char other = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
  const char* nextFirst = nullptr;
  const char* nextOther = nullptr;
  while (size_t(end - p) >= n) {
    if (!nextFirst || nextFirst < p) {
      nextFirst = static_cast<const char*>(std::memchr(p, first, size_t(end - p)));
      if (!nextFirst) nextFirst = end;
    }
    if (!nextOther || nextOther < p) {
      nextOther = other == first ? end : static_cast<const char*>(std::memchr(p, other, size_t(end - p)));
      if (!nextOther) nextOther = end;
    }
    const char* at = std::min(nextFirst, nextOther);
    if (size_t(end - at) < n) return nullptr;
    size_t i = 1;
    while (i < n && AsciiLower(at[i]) == lowerNeedle[qsizetype(i)]) ++i;
    if (i == n) return at;
    p = at + 1;
  }
  return nullptr;
}

// A plain pattern, found in the bytes: with case, or an ASCII text without.
void SearchBytes(const QByteArray& bytes, const TFileSearchOptions& options,
                 const std::function<bool(TFileMatch&&)>& onMatch) {
  const bool folded = !options.Pattern.MatchCase;
  const QByteArray needle = folded ? options.Pattern.Text.toLower().toUtf8() : options.Pattern.Text.toUtf8();
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  TLineTracker lines(begin, end);
  auto next = [&](const char* from) {
    return folded ? FindFolded(from, end, needle)
                  : static_cast<const char*>(
                        memmem(from, size_t(end - from), needle.constData(), size_t(needle.size())));
  };
  for (const char* p = begin; p < end && (p = next(p)); ++p) {
    const char* q = p + needle.size();
    if (options.Pattern.WholeWord) {
      const char* before = p > begin ? CharStartBefore(p - 1, begin) : nullptr;
      if ((before && IsWordCodePoint(DecodeAt(before, end))) ||
          (q < end && IsWordCodePoint(DecodeAt(q, end))))
        continue;
    }
    lines.MoveTo(p);
    TFileMatch match;
    match.Line = lines.Line();
    match.Column = lines.ColumnOf(p);
    match.Length = int(needle.size());
    match.Matched = QString::fromUtf8(p, q - p);
    if (options.WithReplacements) match.Replacement = options.Replacement;
    SetExcerpt(match, lines.LineStart(), lines.LineEnd(p), p, std::min(q, lines.LineEnd(p)));
    if (!onMatch(std::move(match))) return;
    p = q - 1;  // none overlapping, as the editor's Replace All
  }
}

// Any other pattern: its expression over the file's text, line breaks as "\n".
void SearchExpression(const QByteArray& bytes, const TFileSearchOptions& options,
                      const std::function<bool(TFileMatch&&)>& onMatch) {
  const QRegularExpression expression = PatternExpression(options.Pattern);
  if (!expression.isValid()) return;
  QString text = QString::fromUtf8(bytes);
  if (text.contains(QLatin1Char('\r'))) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  int line = 0;
  qsizetype lineStart = 0;
  qsizetype scanned = 0;
  QRegularExpressionMatchIterator it = expression.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() == 0) continue;  // nothing to show or go to
    const qsizetype start = m.capturedStart();
    for (qsizetype nl; (nl = text.indexOf(QLatin1Char('\n'), scanned)) >= 0 && nl < start;) {
      ++line;
      lineStart = scanned = nl + 1;
    }
    scanned = start;
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), start);
    if (lineEnd < 0) lineEnd = text.size();
    TFileMatch match;
    match.Line = line;
    match.Column = int(start - lineStart);
    match.Length = int(m.capturedLength());
    match.Matched = m.captured();
    if (options.WithReplacements) match.Replacement = ReplacementFor(options.Pattern, options.Replacement, m);
    qsizetype from = lineStart;
    qsizetype to = lineEnd;
    if (to - from > kExcerptChars * 2) {
      from = std::max(lineStart, start - kExcerptChars / 2);
      to = std::min(lineEnd, std::max(m.capturedEnd(), start + kExcerptChars / 2) + kExcerptChars / 2);
    }
    match.Excerpt = text.mid(from, to - from);
    match.ExcerptColumn = int(start - from);
    if (!onMatch(std::move(match))) return;
  }
}

// Plain texts with case, and ASCII ones without (letters outside ASCII
// fold in ways bytes do not show), are found in the bytes.
bool FoundInBytes(const TSearchPattern& pattern) {
  return !pattern.Regex && (pattern.MatchCase || IsAscii(pattern.Text));
}

// The walk over folders and files: one folder open at a time, a file read
// whole into one buffer that every file reuses.
class TSearchRun {
 public:
  TSearchRun(const TFileSearchOptions& options, const std::atomic<bool>& stop, TFileSearchSink& sink)
      : options_(options), stop_(stop), sink_(sink) {
    for (const QString& pattern : options.NamePatterns)
      if (!pattern.trimmed().isEmpty())
        namePatterns_.push_back(QFile::encodeName(pattern.trimmed()).toStdString());
    progressClock_.start();
  }

  TFileSearchTotals Run() {
    QSet<QString> named;
    for (const QString& file : options_.Files) {
      if (Done()) break;
      if (named.contains(file)) continue;
      named.insert(file);
      SearchFile(AT_FDCWD, QFile::encodeName(file).toStdString(), file, true);
    }
    for (const QString& folder : options_.Folders) {
      if (Done()) break;
      Walk(QFile::encodeName(folder).toStdString());
    }
    totals_.Stopped = stop_.load() && !totals_.LimitReached;
    return totals_;
  }

 private:
  bool Done() const { return stop_.load() || totals_.LimitReached; }

  void Skip(const std::string& path, TSkipReason reason, const QString& detail = QString()) {
    ++totals_.Skipped;
    if (totals_.Skipped <= TFileSearchSink::kMaxSkippedListed)
      sink_.Skip({QFile::decodeName(path.c_str()), reason, detail});
  }

  bool NameMatches(const char* name) const {
    if (namePatterns_.empty()) return true;
    return std::any_of(namePatterns_.begin(), namePatterns_.end(),
                       [name](const std::string& p) { return fnmatch(p.c_str(), name, 0) == 0; });
  }

  struct TEntry {
    std::string Name;
    unsigned char Type;
  };

  // Depth first, in the order of the names, with an explicit stack.
  void Walk(const std::string& root) {
    std::vector<std::string> folders{root};
    while (!folders.empty() && !Done()) {
      const std::string folder = std::move(folders.back());
      folders.pop_back();
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) {
        Skip(folder, TSkipReason::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
        continue;
      }
      DIR* dir = fdopendir(fd);
      if (!dir) {
        close(fd);
        Skip(folder, TSkipReason::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
        continue;
      }
      std::vector<TEntry> entries;
      while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        entries.push_back({e->d_name, e->d_type});
      }
      std::sort(entries.begin(), entries.end(),
                [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
      std::vector<std::string> subfolders;
      const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
      for (TEntry& e : entries) {
        if (Done()) break;
        unsigned char type = e.Type;
        if (type == DT_UNKNOWN) {
          struct stat st {};
          if (fstatat(dirfd(dir), e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Skip(prefix + e.Name, TSkipReason::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
            continue;
          }
          type = S_ISDIR(st.st_mode)   ? DT_DIR
                 : S_ISREG(st.st_mode) ? DT_REG
                 : S_ISLNK(st.st_mode) ? DT_LNK
                                       : DT_FIFO;
        }
        if (type == DT_LNK) continue;  // not followed
        if (type == DT_DIR) {
          if (std::none_of(std::begin(kSkippedFolders), std::end(kSkippedFolders),
                           [&](const char* skipped) { return e.Name == skipped; }))
            subfolders.push_back(prefix + e.Name);
          continue;
        }
        if (!NameMatches(e.Name.c_str())) continue;
        if (type != DT_REG) {
          Skip(prefix + e.Name, TSkipReason::NotRegular);
          continue;
        }
        SearchFile(dirfd(dir), e.Name, QString(), false, prefix);
      }
      closedir(dir);
      for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) folders.push_back(std::move(*it));
    }
  }

  // One file, by a name relative to a folder's descriptor (or a path).
  void SearchFile(int at, const std::string& name, QString path, bool followLinks,
                  const std::string& prefix = {}) {
    const std::string full = prefix + name;
    if (path.isEmpty()) path = QFile::decodeName(full.c_str());
    if (progressClock_.elapsed() >= kProgressInterval) {
      sink_.Progress(totals_.FilesSearched, path);
      progressClock_.restart();
    }
    const auto override = options_.Overrides.constFind(path);
    if (override != options_.Overrides.cend()) {
      Search(*override, path);
      return;
    }
    const int fd =
        openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      if (errno == ELOOP) return;  // a link that appeared since the folder was read
      Skip(full, TSkipReason::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      Skip(full, TSkipReason::NotRegular);
      return;
    }
    if (st.st_size > options_.SizeLimit) {
      close(fd);
      Skip(full, TSkipReason::TooLarge);
      return;
    }
    // One more byte than the size: a file that grows is read as far as
    // the size it had, plus the sign that it grew.
    const qsizetype size = qsizetype(st.st_size);
    buffer_.resize(size + 1);
    qsizetype got = 0;
    while (got < buffer_.size()) {
      const ssize_t n = read(fd, buffer_.data() + got, size_t(buffer_.size() - got));
      if (n < 0) {
        if (errno == EINTR) continue;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        close(fd);
        Skip(full, TSkipReason::Unreadable, reason);
        return;
      }
      if (n == 0) break;
      got += n;
    }
    close(fd);
    buffer_.resize(std::min(got, size));
    Search(buffer_, path, full);
  }

  void Search(const QByteArray& bytes, const QString& path, const std::string& full = {}) {
    if (std::memchr(bytes.constData(), 0, size_t(bytes.size()))) {
      Skip(full.empty() ? QFile::encodeName(path).toStdString() : full, TSkipReason::Binary);
      return;
    }
    ++totals_.FilesSearched;
    bool matched = false;
    SearchText(bytes, options_, [&](TFileMatch&& match) {
      if (stop_.load()) return false;
      match.Path = path;
      matched = true;
      sink_.Match(std::move(match));
      if (++totals_.Matches >= options_.MatchLimit) {
        totals_.LimitReached = true;
        return false;
      }
      return true;
    });
    if (matched) ++totals_.FilesMatched;
  }

  const TFileSearchOptions& options_;
  const std::atomic<bool>& stop_;
  TFileSearchSink& sink_;
  std::vector<std::string> namePatterns_;
  TFileSearchTotals totals_;
  QByteArray buffer_;
  QElapsedTimer progressClock_;
};

}  // namespace

QString SkipText(const TSkippedFile& skipped, qint64 sizeLimit) {
  switch (skipped.Reason) {
    case TSkipReason::TooLarge:
      return QStringLiteral("larger than %1 MB").arg(std::max<qint64>(1, sizeLimit >> 20));
    case TSkipReason::Binary: return QStringLiteral("binary file");
    case TSkipReason::Unreadable: return QStringLiteral("cannot be read: ") + skipped.Detail;
    case TSkipReason::NotRegular: return QStringLiteral("not a regular file");
  }
  return QString();
}

void SearchText(const QByteArray& bytes, const TFileSearchOptions& options,
                const std::function<bool(TFileMatch&&)>& onMatch) {
  if (options.Pattern.Text.isEmpty()) return;
  if (FoundInBytes(options.Pattern))
    SearchBytes(bytes, options, onMatch);
  else
    SearchExpression(bytes, options, onMatch);
}

TFileSearchTotals SearchFiles(const TFileSearchOptions& options, const std::atomic<bool>& stop,
                              TFileSearchSink& sink) {
  return TSearchRun(options, stop, sink).Run();
}

// ---- TFileSearch ------------------------------------------------------------------

// Collects what the thread finds and hands it to the search's thread in
// batches, through queued calls that die with the search object.
class TFileSearch::TBatchingSink : public TFileSearchSink {
 public:
  explicit TBatchingSink(TFileSearch* owner) : owner_(owner) { clock_.start(); }

  void Match(TFileMatch&& match) override {
    matches_.append(std::move(match));
    FlushIfDue();
  }
  void Skip(TSkippedFile&& skipped) override {
    skipped_.append(std::move(skipped));
    FlushIfDue();
  }
  void Progress(int filesSearched, const QString& path) override {
    QMetaObject::invokeMethod(
        owner_, [o = owner_, filesSearched, path] { emit o->Progress(filesSearched, path); },
        Qt::QueuedConnection);
    FlushIfDue();
  }
  void Flush() {
    if (!matches_.isEmpty()) {
      QMetaObject::invokeMethod(
          owner_, [o = owner_, m = std::move(matches_)] { emit o->Found(m); }, Qt::QueuedConnection);
      matches_.clear();
    }
    if (!skipped_.isEmpty()) {
      QMetaObject::invokeMethod(
          owner_, [o = owner_, s = std::move(skipped_)] { emit o->Skipped(s); }, Qt::QueuedConnection);
      skipped_.clear();
    }
    clock_.restart();
  }

 private:
  void FlushIfDue() {
    if (clock_.elapsed() >= kBatchInterval) Flush();
  }

  TFileSearch* owner_;
  QList<TFileMatch> matches_;
  QList<TSkippedFile> skipped_;
  QElapsedTimer clock_;
};

TFileSearch::TFileSearch(TFileSearchOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

TFileSearch::~TFileSearch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TFileSearch::Start() {
  if (running_ || thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread([this] {
    TBatchingSink sink(this);
    const TFileSearchTotals totals = SearchFiles(options_, stop_, sink);
    sink.Flush();
    QMetaObject::invokeMethod(
        this,
        [this, totals] {
          if (thread_.joinable()) thread_.join();
          running_ = false;
          emit Finished(totals);
        },
        Qt::QueuedConnection);
  });
}

void TFileSearch::Stop() { stop_ = true; }
