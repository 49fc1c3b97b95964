// What the main window shows of a debug session: the handlers of the debug
// session controller's events (messages, the execution mark, the variables
// windows, the watches, the call stack and its frame mark, the highlighted
// error line, the status texts, the interpreters' output) and the session
// state they keep.
//
// State, owned here and nowhere else:
//   ErrorLine / ErrorFile   the line highlighted after a fatal or parse
//                           error and the open file it is in; -1 / none.
//   ExecutionFile           the open file that holds the execution mark.
//   FrameFile               the open file that holds the frame mark of a
//                           caller's frame being looked at.
//   BreakpointsNoted        per file, the breakpoint lines beyond the 20 a
//                           debugger of the original protocol holds that the
//                           messages window has named; cleared per session.
//                           A monitor in the fast path holds them all: the
//                           lines sent are noted at the next stop (or the
//                           session's end), when it is known which it is.
// A file closed meanwhile is never touched: ErrorFile and ExecutionFile
// answer none for a file no longer open.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "DebugEngine.h"
#include "ScriptProcess.h"
#include "StackFrame.h"

class TfrmMain;
class TIDEFile;
class TToolWindows;

class TDebugPresenter {
 public:
  // window shows the files and the status; tools are the windows it fills.
  TDebugPresenter(TfrmMain& window, TToolWindows& tools);

  // Assigns the handlers below on the controller's events; each handler shows
  // its own errors, so the lines after the one that failed are still
  // dispatched. OnReady and OnWatch stay unassigned. The interpreters'
  // output goes to OutputTo(false).
  void Install(TDebugEngine& debug);

  // Where a started program's output goes: the Output window, shown when
  // the program starts. errorsAsText shows standard error as plain text
  // (the web server's access log comes there).
  TProcessOutput OutputTo(bool errorsAsText);

  // Handlers of the engine's events. A phase change enables the debugger
  // actions as the phase allows, hover hints while a session is open, and
  // takes a refusal's text off the status bar; a refusal of the phase is
  // said in the status bar, one of a command the engine cannot do in the
  // messages window.
  void DebugPhaseChanged(TDebugPhase from, TDebugPhase to);
  void DebugRefused(const TDebugRefusal& refusal);
  void DebugFileAnnounced(std::uint32_t key, const QString& name);
  void DebugStoppedAt(int line);
  void DebugAttached(const QString& server, const QString& phpVersion, const QString& monitorVersion);
  void DebugBeginAuto();
  void DebugEndAuto();
  void DebugLocal(const QString& expression, const QString& value);
  void DebugAuto(const QString& expression, const QString& value);
  void DebugThis(const QString& expression, const QString& value);
  void DebugConnected();
  void DebugSessionEnded();
  void DebugError(std::uint8_t kind, int line, const QString& text);
  void DebugGetBreakpoints(const QString& fileName, QString& text);
  void DebugSyntaxOk();
  // Fast path: a frame's variables come (the local variables window is
  // emptied for them); a breakpoint's condition failed in the monitor.
  void DebugFrameVariables(int index);
  void DebugConditionFailed(int line, const QString& message);
  void DebugTimedOut();

  // 1-based; -1 clears the mark (also one left in a file now parked).
  void ShowExecutionLine(int line);
  // Selects the tab of the controller's DebugFileName, opening it when it
  // exists on disk and is not open yet.
  void ShowDebugFile();
  // The highlighted error line gets the editor's colours back.
  void ClearErrorLine();

  // The watches are evaluated again once the current report is handled (the
  // evaluation waits for an answer the monitor gives only once it is ready
  // for commands).
  void ScheduleWatchUpdate();
  // Evaluates every watch now; without a connection the values are cleared.
  void UpdateWatches();
  // Fills the call stack window (innermost frame first).
  void ShowCallStack(const QList<TStackFrame>& frames, int omitted = 0);
  // A frame's file at its line with the frame mark (none for the innermost
  // frame, which holds the execution mark); in the fast path the local
  // variables window then shows that frame's locals and $this.
  void ShowFrame(int index, const TStackFrame& frame);
  void ClearFrameMark();
  // The script runs on (Run, Step out, Run to cursor): the call stack and
  // its frame mark go until the next stop.
  void ScriptRunsOn();

  int ErrorLine() const { return errorLine_; }
  TIDEFile* ErrorFile() const;
  TIDEFile* ExecutionFile() const;
  TIDEFile* FrameFile() const;

 private:
  // A debugger of the original protocol keeps 20 breakpoints per file: the
  // messages window names the lines beyond them, once per file and list.
  void NoteBreakpointsBeyondLimit(const QString& fileName, const QString& lines);
  // Notes the lines sent since the last stop, unless the session is in the
  // fast path.
  void NoteBreakpointsSent();
  QString ServerName() const;
  // The engine keeps any number of breakpoints per file.
  bool HoldsAllBreakpoints() const;

  TfrmMain& window_;
  TToolWindows& tools_;
  QPointer<TDebugEngine> engine_;
  QString refusalShown_;  // the status bar's text of the last refusal
  int errorLine_ = -1;
  TIDEFile* errorFile_ = nullptr;
  TIDEFile* executionFile_ = nullptr;
  QHash<QString, QString> breakpointsNoted_;   // per file: the lines beyond the limit named
  QHash<QString, QString> breakpointsToNote_;  // per file: the lines sent, not noted yet
  TIDEFile* frameFile_ = nullptr;
  bool watchUpdateScheduled_ = false;
};
