// A file's breakpoints as the fast path of the debug protocol sends them.
#pragma once

#include <QList>
#include <QString>

// A breakpoint's condition and hit count as the monitor takes them.
struct TBreakpointCondition {
  int Line = 1;
  QString Condition;  // empty: none
  int HitCount = 0;   // 0: every pass
  bool EveryHit = false;
  friend bool operator==(const TBreakpointCondition&, const TBreakpointCondition&) = default;
};

struct TFileBreakpoints {
  // The file's absolute path, as the IDE knows it.
  QString Path;
  // Its enabled breakpoint lines, 1-based.
  QList<int> Lines;
  // The conditions and hit counts of those breakpoints that have one (a
  // plain breakpoint has none here).
  QList<TBreakpointCondition> Conditions = {};
};
