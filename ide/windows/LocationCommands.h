// Places in files that tool windows list and go to: a window hands the
// place of a row to the IDE through TLocationCommands.
#pragma once

#include <QString>

// What the windows that list places ask of the IDE.
class TLocationCommands {
 public:
  virtual ~TLocationCommands() = default;
  // Shows a file at a 0-based line and byte column.
  virtual void GotoLocation(const QString& path, int line, int column) = 0;
};

// One place found.
struct TUsageRow {
  QString Path;
  int Line = 0;    // 0-based
  int Column = 0;  // bytes
  QString Text;    // the line's text
};
