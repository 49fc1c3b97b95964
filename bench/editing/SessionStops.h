// The IDE's CPU per stop in a real debug session: the main window runs a
// script under the real interpreter and monitor and traces into the
// statements of a loop again and again; the CPU of this process (the IDE: the wire,
// the variables windows, the editor's execution line, the repaints; the
// interpreter is another process) is measured over the steps.
#pragma once

#include <QString>

struct TSessionStops {
  double CpuSecondsPerStop = 0;
  double LinesPerStop = 0;  // variable lines the report of a stop carried
  QString Error;            // why the session could not be measured
};

// Steps `stops` times in script (after a first stop that is not counted).
TSessionStops MeasureSessionStops(const QString& script, int stops);
