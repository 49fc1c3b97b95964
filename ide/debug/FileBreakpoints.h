// A file's breakpoints as the fast path of the debug protocol sends them.
#pragma once

#include <QList>
#include <QString>

struct TFileBreakpoints {
  // The file's absolute path, as the IDE knows it.
  QString Path;
  // Its enabled breakpoint lines, 1-based.
  QList<int> Lines;
};
