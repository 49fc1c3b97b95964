// Find in files over a real temporary tree: text files in folders, a binary
// file, a FIFO, a 50 MB file, a link loop, a version control folder, a file
// that cannot be read (as a user who is not root), texts of open files in
// place of the disk's; then the search on its own thread, stopped or not.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "FileSearch.h"

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}

namespace {

class TCollect : public TFileSearchSink {
 public:
  void Match(TFileMatch&& match) override { Matches.push_back(std::move(match)); }
  void Skip(TSkippedFile&& skipped) override { Skips.push_back(std::move(skipped)); }
  void Progress(int, const QString&) override {}
  std::vector<TFileMatch> Matches;
  std::vector<TSkippedFile> Skips;
};

class FileSearchTest : public ::testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // "relative/path:line:column" of each match, relative to the tree.
  QStringList Places(const std::vector<TFileMatch>& matches) const {
    QStringList places;
    for (const TFileMatch& m : matches)
      places << QStringLiteral("%1:%2:%3")
                    .arg(QDir(dir.path()).relativeFilePath(m.Path))
                    .arg(m.Line)
                    .arg(m.Column);
    return places;
  }
  QStringList Skips(const std::vector<TSkippedFile>& skips, qint64 limit) const {
    QStringList out;
    for (const TSkippedFile& s : skips)
      out << QDir(dir.path()).relativeFilePath(s.Path) + QStringLiteral(": ") + SkipText(s, limit);
    return out;
  }
  TFileSearchOptions Options(const char* text, bool regex = false, bool matchCase = true) {
    TFileSearchOptions options;
    options.Pattern = {QString::fromUtf8(text), regex, matchCase, false};
    options.Folders = {dir.path()};
    return options;
  }
  TFileSearchTotals Run(const TFileSearchOptions& options, TCollect& sink) {
    std::atomic<bool> stop{false};
    return SearchFiles(options, stop, sink);
  }

  QTemporaryDir dir;
};

// Whatever stands in the tree, the search reads the text files, passes over
// the rest with a reason, never blocks on the FIFO and never reads the big
// file.
TEST_F(FileSearchTest, SkipsReportsAndGoesOn) {
  Write("a/one.php", "<?php\n$needle = 1;\necho $needle;\n");
  Write("a/b/two.inc", "needle\n");
  Write("binary.bin", QByteArray("needle\0\x01\x02", 9));
  Write("z.txt", "x needle\n");
  Write(".git/config", "needle\n");
  ASSERT_EQ(mkfifo(dir.filePath("pipe.php").toLocal8Bit().constData(), 0600), 0);
  ASSERT_EQ(symlink(dir.path().toLocal8Bit().constData(), dir.filePath("a/loop").toLocal8Bit().constData()),
            0);
  {
    QFile big(dir.filePath("big.php"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(50) << 20));  // sparse: nothing of it is read
  }
  TCollect sink;
  const TFileSearchOptions options = Options("needle");
  const TFileSearchTotals totals = Run(options, sink);
  // A folder's files before its subfolders, each in the order of the names.
  EXPECT_EQ(Places(sink.Matches),
            (QStringList{"z.txt:0:2", "a/one.php:1:1", "a/one.php:2:6", "a/b/two.inc:0:0"}));
  EXPECT_EQ(
      Skips(sink.Skips, options.SizeLimit),
      (QStringList{"big.php: larger than 16 MB", "binary.bin: binary file", "pipe.php: not a regular file"}));
  EXPECT_EQ(totals.FilesSearched, 3);
  EXPECT_EQ(totals.FilesMatched, 3);
  EXPECT_EQ(totals.Matches, 4);
  EXPECT_EQ(totals.Skipped, 3);
  EXPECT_FALSE(totals.Stopped);
  EXPECT_FALSE(totals.LimitReached);
  ASSERT_FALSE(sink.Matches.empty());
  EXPECT_EQ(sink.Matches[2].Excerpt, "echo $needle;");
  EXPECT_EQ(sink.Matches[2].ExcerptColumn, 6);
  EXPECT_EQ(sink.Matches[2].Matched, "needle");

  // File name patterns choose the files; the FIFO and the big file are not
  // even looked at then.
  TCollect named;
  TFileSearchOptions phpOnly = options;
  phpOnly.NamePatterns = {"*.inc", " *.txt "};
  Run(phpOnly, named);
  EXPECT_EQ(Places(named.Matches), (QStringList{"z.txt:0:2", "a/b/two.inc:0:0"}));
  EXPECT_TRUE(named.Skips.empty());
}

TEST_F(FileSearchTest, MatchesInATextByEveryKindOfPattern) {
  struct Case {
    const char* Text;
    TSearchPattern Pattern;
    const char* Expected;  // line:column:length per match, then the first excerpt
  };
  const Case cases[] = {
      {"a foo b\nfoo", {"foo", false, true, false}, "0:2:3 1:0:3|a foo b"},
      {"FOO foo", {"foo", false, true, false}, "0:4:3|FOO foo"},
      {"FOO foo", {"foo", false, false, false}, "0:0:3 0:4:3|FOO foo"},
      {"ÄRGER ärger", {"ärger", false, false, false}, "0:0:5 0:6:5|ÄRGER ärger"},
      // Columns count UTF-16 units of the line, as the editor does.
      {"été € 😀 foo", {"foo", false, true, false}, "0:9:3|été € 😀 foo"},
      {"été € 😀 foo", {"fo+", true, true, false}, "0:9:3|été € 😀 foo"},
      // CRLF lines: the "\r" is no part of the line, $ matches before it.
      {"x\r\nfoo\r\n", {"foo", false, true, false}, "1:0:3|foo"},
      {"x\r\nfoo\r\n", {"o$", true, true, false}, "1:2:1|foo"},
      // Whole words by the editor's word characters, in bytes and not.
      {"foo_x éfoo foo", {"foo", false, true, true}, "0:11:3|foo_x éfoo foo"},
      {"foo_x éfoo FOO", {"foo", false, false, true}, "0:11:3|foo_x éfoo FOO"},
      // None overlapping.
      {"aaaa", {"aa", false, true, false}, "0:0:2 0:2:2|aaaa"},
      // A match over lines is given at its first line.
      {"a\nfoo\nbar", {"foo\\nbar", true, true, false}, "1:0:7|foo"},
      // Empty matches give nothing to go to.
      {"abc", {"x*", true, true, false}, "|"},
      {"abc", {"", false, true, false}, "|"},
  };
  for (const Case& c : cases) {
    TFileSearchOptions options;
    options.Pattern = c.Pattern;
    QStringList got;
    QString excerpt;
    SearchText(QByteArray(c.Text), options, [&](TFileMatch&& m) {
      got << QStringLiteral("%1:%2:%3").arg(m.Line).arg(m.Column).arg(m.Length);
      if (excerpt.isNull()) excerpt = m.Excerpt;
      return true;
    });
    EXPECT_EQ(got.join(' ') + QStringLiteral("|") + excerpt, QString::fromUtf8(c.Expected))
        << c.Text << " / " << c.Pattern.Text;
  }
}

TEST_F(FileSearchTest, ALongLineGivesAnExcerptAroundTheMatchAndRightColumns) {
  const QByteArray line = QByteArray(100000, 'x') + "needle" + QByteArray(100000, 'y') + "needle";
  TFileSearchOptions options;
  options.Pattern = {"needle", false, true, false};
  std::vector<TFileMatch> matches;
  SearchText(line, options, [&](TFileMatch&& m) {
    matches.push_back(std::move(m));
    return true;
  });
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].Column, 100000);
  EXPECT_EQ(matches[1].Column, 200006);
  for (const TFileMatch& m : matches) {
    EXPECT_LE(m.Excerpt.size(), 1000);
    EXPECT_EQ(m.Excerpt.mid(m.ExcerptColumn, 6), "needle");
  }
}

TEST_F(FileSearchTest, ReplacementsTakeTheGroupsOfEachMatch) {
  TFileSearchOptions options;
  options.Pattern = {R"(\$(\w+) = (\d+))", true, true, false};
  options.WithReplacements = true;
  options.Replacement = "$2 => $1";
  QStringList got;
  SearchText("$a = 1;\n$bb = 22;\n", options, [&](TFileMatch&& m) {
    got << m.Matched + " -> " + m.Replacement;
    return true;
  });
  EXPECT_EQ(got, (QStringList{"$a = 1 -> 1 => a", "$bb = 22 -> 22 => bb"}));
}

TEST_F(FileSearchTest, OpenFilesTextsComeInsteadOfTheDisksAndNamedFilesOnce) {
  const QString one = Write("one.php", "needle on disk\n");
  const QString two = Write("sub/two.php", "nothing\n");
  TFileSearchOptions options = Options("needle");
  options.Folders.clear();
  options.Files = {one, two, one};
  options.Overrides.insert(two, "a needle in the editor\n");
  TCollect sink;
  const TFileSearchTotals totals = Run(options, sink);
  EXPECT_EQ(Places(sink.Matches), (QStringList{"one.php:0:0", "sub/two.php:0:2"}));
  EXPECT_EQ(totals.FilesSearched, 2);
  // A named file that is missing is reported.
  options.Files = {dir.filePath("gone.php")};
  TCollect missing;
  Run(options, missing);
  EXPECT_EQ(Skips(missing.Skips, options.SizeLimit),
            QStringList{"gone.php: cannot be read: No such file or directory"});
}

TEST_F(FileSearchTest, StopsAtTheMatchLimitAndWhenAsked) {
  QByteArray many;
  for (int i = 0; i < 50; ++i) many += "needle\n";
  Write("a.php", many);
  Write("b.php", many);
  TFileSearchOptions options = Options("needle");
  options.MatchLimit = 60;
  TCollect sink;
  TFileSearchTotals totals = Run(options, sink);
  EXPECT_EQ(sink.Matches.size(), 60u);
  EXPECT_TRUE(totals.LimitReached);
  EXPECT_FALSE(totals.Stopped);

  // Stop asked for at the third match (on the searching thread itself).
  class TStopAtThird : public TCollect {
   public:
    explicit TStopAtThird(std::atomic<bool>& stop) : stop_(stop) {}
    void Match(TFileMatch&& match) override {
      TCollect::Match(std::move(match));
      if (Matches.size() == 3) stop_ = true;
    }
    std::atomic<bool>& stop_;
  };
  std::atomic<bool> stop{false};
  TStopAtThird stopping(stop);
  options.MatchLimit = 1000;
  totals = SearchFiles(options, stop, stopping);
  EXPECT_EQ(stopping.Matches.size(), 3u);
  EXPECT_TRUE(totals.Stopped);
}

// The search on its own thread reports to this one and ends with Finished.
TEST_F(FileSearchTest, RunsOnItsOwnThreadAndReportsInBatches) {
  for (int i = 0; i < 20; ++i)
    Write(QStringLiteral("f%1.php").arg(i, 2, 10, QLatin1Char('0')), "needle\nneedle\n");
  Write("x.bin", QByteArray("\0", 1));
  TFileSearch search(Options("needle"));
  QSignalSpy finished(&search, &TFileSearch::Finished);
  QList<TFileMatch> matches;
  QList<TSkippedFile> skipped;
  QObject::connect(&search, &TFileSearch::Found, [&](const QList<TFileMatch>& batch) { matches += batch; });
  QObject::connect(&search, &TFileSearch::Skipped,
                   [&](const QList<TSkippedFile>& batch) { skipped += batch; });
  search.Start();
  EXPECT_TRUE(search.IsRunning());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_FALSE(search.IsRunning());
  EXPECT_EQ(matches.size(), 40);
  EXPECT_EQ(skipped.size(), 1);
  const auto totals = finished.at(0).at(0).value<TFileSearchTotals>();
  EXPECT_EQ(totals.Matches, 40);
  EXPECT_EQ(totals.FilesSearched, 20);

  // Stopped before it starts: it ends at once, saying so.
  TFileSearch stopped(Options("needle"));
  QSignalSpy stoppedFinished(&stopped, &TFileSearch::Finished);
  stopped.Stop();
  stopped.Start();
  ASSERT_TRUE(stoppedFinished.wait(60000));
  EXPECT_TRUE(stoppedFinished.at(0).at(0).value<TFileSearchTotals>().Stopped);

  // Deleted while it runs: the thread is stopped and waited for, and no
  // report reaches the deleted object.
  auto running = std::make_unique<TFileSearch>(Options("needle"));
  running->Start();
  running.reset();
  QCoreApplication::processEvents();
}

// A file that cannot be read, as a user who is not root (root reads every
// file): root runs this test again as nobody.
TEST_F(FileSearchTest, AFileThatCannotBeReadIsReported) {
  if (geteuid() == 0) {
    const QString runuser = QStringLiteral("/usr/sbin/runuser");
    ASSERT_TRUE(QFile::exists(runuser)) << "runuser (util-linux) is needed to run this test as another user";
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runuser, {"-u", "nobody", "--", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=FileSearchTest.AFileThatCannotBeReadIsReported"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
    return;
  }
  Write("open.php", "needle\n");
  const QString locked = Write("locked.php", "needle\n");
  Write("closed/inner.php", "needle\n");
  ASSERT_EQ(chmod(locked.toLocal8Bit().constData(), 0), 0);
  ASSERT_EQ(chmod(dir.filePath("closed").toLocal8Bit().constData(), 0), 0);
  TCollect sink;
  const TFileSearchOptions options = Options("needle");
  const TFileSearchTotals totals = Run(options, sink);
  chmod(dir.filePath("closed").toLocal8Bit().constData(), 0700);
  EXPECT_EQ(Places(sink.Matches), QStringList{"open.php:0:0"});
  EXPECT_EQ(Skips(sink.Skips, options.SizeLimit),
            (QStringList{"locked.php: cannot be read: Permission denied",
                         "closed: cannot be read: Permission denied"}));
  EXPECT_EQ(totals.Skipped, 2);
}

}  // namespace
