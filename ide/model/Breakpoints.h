// The breakpoints of the workspace: every breakpoint of every file, open or
// not, with its line, enabled state, condition and hit count.
//
// Files are named by the IDE's file names (full paths; the bare name of a
// never-saved file). Lines are 1-based; a file holds at most one breakpoint
// per line, and a file's list is kept in line order.
//
// Open files carry their breakpoints as editor markers, which move with the
// lines as the text is edited and vanish with a deleted line. The list
// follows them through marks: Place puts a file's breakpoints into a fresh
// text store (the first showing of a file) and answers the lines that no
// longer exist, which are dropped; Follow takes the markers' lines and
// enabled states back after edits or toggles. Between the two, a breakpoint
// is tied to its marker by the marker's id.
//
// Conditions and hit counts live here; a monitor that only knows plain
// breakpoint lines gets the lines of the enabled breakpoints (EnabledLines).
//
// Desktop file (Load/Save):
//   [Breakpoints]        FileCount
//   [BreakpointFile<i>]  FileName Count, and for each breakpoint j:
//                        Line<j> Enabled<j> Condition<j> HitCount<j> EveryHit<j>
// A file below the desktop file's folder is named relative to it (as the
// project and the open files are), any other by its full path; both forms
// are read. Never-saved files are not written.
// Sections the older readers do not know; they skip them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class TIniFile;

struct TIDEBreakpoint {
  int Line = 1;
  bool Enabled = true;
  // A PHP expression; the breakpoint stops only when it is true. Empty: none.
  QString Condition;
  // 0: every pass stops. N > 0: the Nth pass stops, or with EveryHit every
  // Nth pass (N, 2N, ...).
  int HitCount = 0;
  bool EveryHit = false;
  // The editor marker that carries it; -1 while it is in no text store.
  int MarkerId = -1;

  // "" for 0; "5" (the 5th pass) or "every 5" (every 5th pass).
  QString HitCountText() const;
  // Whether the pass'th pass (1-based) of the line stops, by HitCount and
  // EveryHit only (the condition is not considered).
  bool StopsAtPass(int pass) const;
  bool SameSettings(const TIDEBreakpoint& other) const;
};

// A breakpoint marker of an editor: its id, 1-based line and state.
struct TBreakpointMark {
  int Id = -1;
  int Line = 1;
  bool Enabled = true;
};

class TBreakpointList {
 public:
  // The files that have breakpoints, in file name order.
  QStringList Files() const;
  // A file's breakpoints in line order; empty when it has none.
  QList<TIDEBreakpoint> Of(const QString& file) const;
  // The breakpoint on a line, or nullptr.
  const TIDEBreakpoint* Find(const QString& file, int line) const;
  int Count() const;
  bool IsEmpty() const { return files_.empty(); }

  // Adds the breakpoint, or replaces the one on its line (keeping its
  // marker). A line below 1 or an empty file name is ignored.
  void Set(const QString& file, const TIDEBreakpoint& breakpoint);
  // Removes the breakpoint on a line; false when there was none.
  bool Remove(const QString& file, int line);
  void Clear();
  // The breakpoints of oldName move to newName (a file saved under another
  // name); breakpoints newName had are replaced.
  void Rename(const QString& oldName, const QString& newName);

  // The 1-based lines of the enabled breakpoints, ascending, one space apart.
  QString EnabledLines(const QString& file) const;
  // The file name the list holds that names the same file as name, as
  // same(held, name) decides; name itself when it holds that, empty when none.
  QString FileNamed(const QString& name,
                    const std::function<bool(const QString&, const QString&)>& same) const;

  // Puts the file's breakpoints into a fresh text store: add(line, enabled)
  // makes a marker and answers its id, or -1 when the line does not exist.
  // Breakpoints whose line does not exist are dropped; their lines are the
  // answer, ascending.
  QList<int> Place(const QString& file, const std::function<int(int line, bool enabled)>& add);
  // Takes the markers of the file's text store: a breakpoint follows its
  // marker's line and state, one whose marker is gone (its line was deleted,
  // or the marker removed) goes, and a marker without a breakpoint becomes
  // one with no condition. False when nothing changed.
  bool Follow(const QString& file, const QList<TBreakpointMark>& marks);
  // The file's breakpoints are in no text store any more (the file closed).
  void Unplace(const QString& file);

  // Replaces the list with the desktop file's; sections that do not parse
  // give no breakpoints, lines below 1 are skipped.
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;

  // Raised after every change.
  std::function<void()> OnChange;

 private:
  void Changed() const;
  std::map<QString, QList<TIDEBreakpoint>> files_;
};
