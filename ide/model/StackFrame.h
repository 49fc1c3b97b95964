// One frame of the call stack of a stopped script.
#pragma once

#include <QString>

struct TStackFrame {
  // "Class::method", "function", "{closure}" or "{main}".
  QString Function;
  // The file the frame stands in (the monitor's path) and its 1-based line.
  QString FileName;
  int Line = 0;
  friend bool operator==(const TStackFrame&, const TStackFrame&) = default;
};
