// The Find results window: what a find in files found, one row per file
// with its matches under it (line and the line's text), and under a last
// row the files that were passed over and why. While the search runs, a
// busy bar, the files searched so far and Stop; at its end, a summary.
//
// Replace in files shows the same rows with a check box on each match and
// the line as the replacement would make it; Replace hands the checked
// matches to the commands. Double-click (or Enter) on a match goes there.
//
// The places another command finds (the usages Find usages lists) are shown
// in the same rows without a search behind them (ShowPlaces); a double-click
// on one of them goes there through the commands that gave them.
#pragma once

#include <QList>
#include <QString>

#include "DockFrmBase.h"
#include "FileSearch.h"
#include "LocationCommands.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the window asks of the IDE.
class TFindResultsCommands {
 public:
  virtual ~TFindResultsCommands() = default;
  // Shows a file with the match selected (0-based line, UTF-16 column).
  virtual void GotoMatch(const TFileMatch& match) = 0;
  virtual void StopFileSearch() = 0;
  // Replaces the matches checked in the window.
  virtual void ReplaceCheckedMatches() = 0;
};

class TfrmFindResults : public TDockableFormBase {
  Q_OBJECT

 public:
  enum Column { colPlace, colText, colReplacement, colCount };

  explicit TfrmFindResults(QWidget* parent = nullptr);

  void SetCommands(TFindResultsCommands* commands) { commands_ = commands; }

  // A search begins: the rows go; title says what is looked for where.
  void BeginSearch(const QString& title, bool replacing, qint64 sizeLimit);
  // Places found without a search: the rows go (a search still running is
  // stopped and what it still reports is dropped), the places are listed
  // under their files in the order given, and a double-click goes to one
  // through `go`. Summary: "3 places in 2 files".
  void ShowPlaces(const QString& title, const QList<TUsageRow>& places, TLocationCommands* go);
  // What a search found (dropped when no search runs).
  void AddMatches(const QList<TFileMatch>& matches);
  void AddSkipped(const QList<TSkippedFile>& skipped);
  void ShowProgress(int filesSearched, const QString& path);
  // The summary: "12 matches in 3 files (120 files searched, 2 passed
  // over)", and whether the search was stopped or reached its limit.
  void EndSearch(const TFileSearchTotals& totals);
  bool IsSearching() const { return searching_; }
  bool IsReplacing() const { return replacing_; }
  // After a replacement: the rows describe the files as they were.
  void MarkReplaced(const QString& summary);

  // The matches found (or the places shown), in order, and those whose
  // boxes are checked.
  const QList<TFileMatch>& Matches() const { return matches_; }
  QList<TFileMatch> CheckedMatches() const;
  void SetMatchChecked(int match, bool checked);
  // Goes to a match (double-click and Enter).
  void GotoMatchAt(int match);
  // The match of the current row; -1 when the row is none or no match.
  int CurrentMatch() const;
  // The match step places after the current one (before it for a negative
  // step), round from the last to the first; the first (last) without a
  // current one. -1 without matches.
  int NeighbourMatch(int step) const;
  // The files passed over, as listed.
  const QList<TSkippedFile>& SkippedFiles() const { return skipped_; }
  QString Summary() const;
  QString Title() const;
  // The rows as text, children indented by two spaces: "path (2)",
  // "  3: the line", "Passed over (1)", "  path: binary file".
  QStringList Rows() const;

  QTreeWidget* tvwResults = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblSummary = nullptr;
  QProgressBar* barProgress = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnReplace = nullptr;
  QMenu* pumResults = nullptr;
  QAction* mniDockable = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Clear();
  QTreeWidgetItem* FileItem(const QString& path);
  void AddRows(const QList<TFileMatch>& matches);
  int MatchOf(const QTreeWidgetItem* item) const;
  void UpdateSkippedRow();

  TFindResultsCommands* commands_ = nullptr;
  // With places shown: where a double-click on one goes, and the places.
  TLocationCommands* placeCommands_ = nullptr;
  QList<TUsageRow> places_;
  QList<TFileMatch> matches_;
  QList<QTreeWidgetItem*> matchItems_;
  QList<TSkippedFile> skipped_;
  QTreeWidgetItem* lastFile_ = nullptr;
  QString lastPath_;
  QTreeWidgetItem* skippedRow_ = nullptr;
  int skippedCount_ = 0;
  qint64 sizeLimit_ = 0;
  bool searching_ = false;
  bool replacing_ = false;
};
