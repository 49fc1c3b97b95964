#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

#include "Breakpoints.h"
#include "IniFile.h"

namespace {

TIDEBreakpoint Bp(int line, bool enabled = true, const QString& condition = {}, int hits = 0,
                  bool every = false) {
  TIDEBreakpoint bp;
  bp.Line = line;
  bp.Enabled = enabled;
  bp.Condition = condition;
  bp.HitCount = hits;
  bp.EveryHit = every;
  return bp;
}

QList<int> Lines(const TBreakpointList& list, const QString& file) {
  QList<int> lines;
  for (const TIDEBreakpoint& bp : list.Of(file)) lines << bp.Line;
  return lines;
}

}  // namespace

TEST(BreakpointList, KeptInLineOrderOnePerLineAndEnabledLinesOnly) {
  TBreakpointList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  list.Set("/p/a.php", Bp(9));
  list.Set("/p/a.php", Bp(3, false));
  list.Set("/p/a.php", Bp(5, true, "$i\n== 5"));
  list.Set("/p/a.php", Bp(9, true, "$x"));  // replaces the one on line 9
  list.Set("/p/a.php", Bp(0));              // no line 0
  list.Set("", Bp(4));                      // no file
  EXPECT_EQ(Lines(list, "/p/a.php"), QList<int>({3, 5, 9}));
  EXPECT_EQ(list.Find("/p/a.php", 9)->Condition, "$x");
  EXPECT_EQ(list.Find("/p/a.php", 5)->Condition, "$i == 5");  // one line
  EXPECT_EQ(list.EnabledLines("/p/a.php"), "5 9");
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(list.Remove("/p/a.php", 5));
  EXPECT_FALSE(list.Remove("/p/a.php", 5));
  list.Remove("/p/a.php", 3);
  list.Remove("/p/a.php", 9);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(BreakpointList, HitCounts) {
  const struct {
    int hits;
    bool every;
    QString text;
    QList<int> stops;  // of passes 1..7
  } cases[] = {
      {0, false, "", {1, 2, 3, 4, 5, 6, 7}},
      {3, false, "3", {3}},
      {3, true, "every 3", {3, 6}},
      {1, true, "every 1", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    const TIDEBreakpoint bp = Bp(1, true, {}, c.hits, c.every);
    QList<int> stops;
    for (int pass = 1; pass <= 7; ++pass)
      if (bp.StopsAtPass(pass)) stops << pass;
    EXPECT_EQ(bp.HitCountText(), c.text);
    EXPECT_EQ(stops, c.stops) << c.hits << c.every;
  }
}

// The markers of an editor move with the lines; the breakpoints follow them
// and keep their conditions.
TEST(BreakpointList, PlaceAndFollowTheMarkers) {
  TBreakpointList list;
  list.Set("a.php", Bp(2, true, "$i > 1"));
  list.Set("a.php", Bp(4, false));
  list.Set("a.php", Bp(40));
  int nextId = 100;
  QList<TBreakpointMark> marks;
  const QList<int> dropped = list.Place("a.php", [&](int line, bool enabled) {
    if (line > 10) return -1;  // a text of 10 lines
    marks.append({nextId, line, enabled});
    return nextId++;
  });
  EXPECT_EQ(dropped, QList<int>({40}));
  EXPECT_EQ(Lines(list, "a.php"), QList<int>({2, 4}));

  // Two lines inserted above both, the second marker's line deleted, a new
  // marker toggled on line 8, the first disabled.
  marks = {{100, 4, false}, {7, 8, true}};
  EXPECT_TRUE(list.Follow("a.php", marks));
  ASSERT_EQ(Lines(list, "a.php"), QList<int>({4, 8}));
  EXPECT_EQ(list.Find("a.php", 4)->Condition, "$i > 1");
  EXPECT_FALSE(list.Find("a.php", 4)->Enabled);
  EXPECT_EQ(list.Find("a.php", 8)->Condition, "");
  EXPECT_FALSE(list.Follow("a.php", marks));  // nothing changed
  EXPECT_TRUE(list.Follow("a.php", {}));
  EXPECT_TRUE(list.IsEmpty());
}

TEST(BreakpointList, DesktopFileReadBackAndHostileSections) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.dsk");
  {
    TBreakpointList list;
    list.Set("/p/a b.php", Bp(3, false, "$a == \"x=1\"", 5, true));
    list.Set("/p/a b.php", Bp(7));
    list.Set("/p/lib.php", Bp(1, true, {}, 2));
    TIniFile ini(path, TIniFile::Buffered);
    list.Save(ini);
    ini.Flush();
  }
  TBreakpointList read;
  read.Load(TIniFile(path, TIniFile::Buffered));
  ASSERT_EQ(read.Files(), QStringList({"/p/a b.php", "/p/lib.php"}));
  const TIDEBreakpoint* bp = read.Find("/p/a b.php", 3);
  ASSERT_TRUE(bp);
  EXPECT_FALSE(bp->Enabled);
  EXPECT_EQ(bp->Condition, "$a == \"x=1\"");
  EXPECT_EQ(bp->HitCount, 5);
  EXPECT_TRUE(bp->EveryHit);
  EXPECT_EQ(read.Find("/p/lib.php", 1)->HitCount, 2);

  // Huge counts, bad lines, a duplicate line and a section without a file.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[Breakpoints]\nFileCount=2000000000\n[BreakpointFile0]\nFileName=x.php\nCount=2000000000\n"
        "Line0=4\nLine1=-3\nLine2=4\nLine3=zz\nLine4=6\nHitCount4=-5\n[BreakpointFile1]\nCount=1\nLine0=1\n");
  }
  read.Load(TIniFile(path, TIniFile::Buffered));
  const QString x = dir.filePath("x.php");  // a relative name: beside the desktop
  EXPECT_EQ(read.Files(), QStringList({x}));
  EXPECT_EQ(Lines(read, x), QList<int>({4, 6}));
  EXPECT_EQ(read.Find(x, 6)->HitCount, 0);
}

// Files below the desktop's folder are written relative to it, as the
// project names them, others by their full paths, never-saved ones not at
// all; both forms read back to the same files.
TEST(BreakpointList, DesktopNamesFilesAsTheProjectDoes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.dsk");
  const struct {
    QString file;
    QString written;  // empty: not written
  } cases[] = {
      {dir.filePath("index.php"), "index.php"},
      {dir.filePath("lib/a.php"), "lib/a.php"},
      {"/elsewhere/b.php", "/elsewhere/b.php"},
      {"untitled1.php", ""},
  };
  TBreakpointList list;
  for (const auto& c : cases) list.Set(c.file, Bp(2));
  {
    TIniFile ini(path, TIniFile::Buffered);
    list.Save(ini);
    ini.Flush();
  }
  const TIniFile ini(path, TIniFile::Buffered);
  QStringList written;
  for (int i = 0; i < ini.ReadInteger("Breakpoints", "FileCount", 0); ++i)
    written << ini.ReadString(QStringLiteral("BreakpointFile%1").arg(i), "FileName", "");
  QStringList expected, files;
  for (const auto& c : cases)
    if (!c.written.isEmpty()) {
      expected << c.written;
      files << c.file;
    }
  std::sort(expected.begin(), expected.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, expected);
  TBreakpointList read;
  read.Load(ini);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(read.Files(), files);
}
