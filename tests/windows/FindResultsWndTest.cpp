// The Find results window as the one list of places: the places find usages
// gives stand grouped under their files and go through their own commands,
// and a search that still reports after them is stopped and dropped.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include "FindResultsWnd.h"

namespace {

struct TRecorder : TFindResultsCommands, TLocationCommands {
  QStringList Calls;
  void GotoMatch(const TFileMatch& m) override {
    Calls << QStringLiteral("match %1:%2").arg(m.Path).arg(m.Line);
  }
  void StopFileSearch() override { Calls << QStringLiteral("stop"); }
  void ReplaceCheckedMatches() override { Calls << QStringLiteral("replace"); }
  void GotoLocation(const QString& path, int line, int column) override {
    Calls << QStringLiteral("location %1:%2:%3").arg(path).arg(line).arg(column);
  }
};

TFileMatch Match(const QString& path, int line, const QString& text) {
  TFileMatch m;
  m.Path = path;
  m.Line = line;
  m.Excerpt = text;
  m.Length = 1;
  return m;
}

TEST(FindResultsWnd, PlacesStandUnderTheirFilesAndGoThroughTheirCommands) {
  TfrmFindResults window;
  TRecorder search;
  TRecorder usages;
  window.SetCommands(&search);
  // The files' places come apart: they are put together, in the order the
  // files first come, each file's places in their order.
  window.ShowPlaces(
      "Usages of f: 3",
      {{"/p/a.php", 4, 0, "f();"}, {"/p/b.php", 1, 11, "$x = 'é'; f();"}, {"/p/a.php", 9, 2, "  f();"}},
      &usages);
  EXPECT_EQ(window.Title(), "Usages of f: 3");
  EXPECT_EQ(window.Summary(), "3 places in 2 files");
  EXPECT_EQ(window.Rows(), (QStringList{"/p/a.php (2)", "  5: f();", "  10:   f();", "/p/b.php (1)",
                                        "  2: $x = 'é'; f();"}));
  // Columns: the editor's units in the rows, the bytes given to the commands.
  EXPECT_EQ(window.Matches()[2].Column, 10);
  window.GotoMatchAt(2);
  window.GotoMatchAt(1);
  EXPECT_EQ(usages.Calls, (QStringList{"location /p/b.php:1:11", "location /p/a.php:9:2"}));
  EXPECT_TRUE(search.Calls.isEmpty());
  EXPECT_FALSE(window.IsReplacing());

  // A search afterwards goes to its matches through the window's commands.
  window.BeginSearch("'x' in /p", false, 1 << 20);
  window.AddMatches({Match("/p/c.php", 0, "x")});
  window.EndSearch(TFileSearchTotals{3, 1, 1, 0, false, false});
  EXPECT_EQ(window.Summary(), "1 match in 1 file (3 files searched)");
  window.GotoMatchAt(0);
  EXPECT_EQ(search.Calls, QStringList{"match /p/c.php:0"});
  EXPECT_EQ(usages.Calls.size(), 2);
}

TEST(FindResultsWnd, PlacesShownDuringASearchStopItAndDropWhatItStillReports) {
  TfrmFindResults window;
  TRecorder search;
  TRecorder usages;
  window.SetCommands(&search);
  window.BeginSearch("'f' in /p", true, 1 << 20);
  window.AddMatches({Match("/p/a.php", 0, "f")});
  window.ShowPlaces("Usages of f: 1", {{"/p/b.php", 2, 0, "f();"}}, &usages);
  EXPECT_EQ(search.Calls, QStringList{"stop"});
  // What the stopped search still sends comes after the places: dropped.
  window.AddMatches({Match("/p/a.php", 5, "f")});
  window.AddSkipped({TSkippedFile{"/p/big.php", TSkipReason::TooLarge, {}}});
  window.ShowProgress(7, "/p/z.php");
  window.EndSearch(TFileSearchTotals{7, 1, 2, 1, true, false});
  EXPECT_EQ(window.Rows(), (QStringList{"/p/b.php (1)", "  3: f();"}));
  EXPECT_EQ(window.Summary(), "1 place in 1 file");
  EXPECT_FALSE(window.IsSearching());
  EXPECT_FALSE(window.IsReplacing());
  EXPECT_FALSE(window.btnStop->isEnabled());
  EXPECT_TRUE(window.CheckedMatches().isEmpty());
}

TEST(FindResultsWnd, TheNeighbourMatchGoesRound) {
  TfrmFindResults window;
  EXPECT_EQ(window.NeighbourMatch(1), -1);  // nothing listed
  window.BeginSearch("'x' in /p", false, 1 << 20);
  window.AddMatches({Match("/p/a.php", 0, "x"), Match("/p/a.php", 1, "x"), Match("/p/b.php", 0, "x")});
  struct Case {
    int Current;  // -1: no current row
    int Step;
    int Expected;
  };
  const Case cases[] = {{-1, 1, 0}, {-1, -1, 2}, {0, 1, 1}, {1, 1, 2}, {2, 1, 0}, {0, -1, 2}, {2, -1, 1}};
  for (const Case& c : cases) {
    window.tvwResults->setCurrentItem(nullptr);
    if (c.Current >= 0) window.GotoMatchAt(c.Current);
    EXPECT_EQ(window.NeighbourMatch(c.Step), c.Expected) << c.Current << " " << c.Step;
  }
  // A file's row is no match: the first match comes next.
  window.tvwResults->setCurrentItem(window.tvwResults->topLevelItem(0));
  EXPECT_EQ(window.CurrentMatch(), -1);
  EXPECT_EQ(window.NeighbourMatch(1), 0);
}

}  // namespace
