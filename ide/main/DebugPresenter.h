// What the IDE shows of a debug session: the handlers of the debug engine's
// events (messages, the execution mark, the variables windows, the watches,
// the call stack and its frame mark, the highlighted error line, the status
// texts, the debugger actions as the phase allows, the interpreters'
// output) and the session state they keep. It sees the window only through
// TDebugView (DebugView.h), the tool windows through TToolWindows.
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
//   The refusal shown       the status text of the last command the phase
//                           did not allow; it goes at the next phase.
// Files are held by identity: a file closed meanwhile is never touched, and
// ErrorFile, ExecutionFile and FrameFile answer none for it, whatever file
// is opened afterwards.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "DebugEngine.h"
#include "FileId.h"
#include "ScriptProcess.h"
#include "StackFrame.h"

class TDebugView;
class TToolWindows;

class TDebugPresenter {
 public:
  // view shows the files and the status; tools are the windows it fills.
  TDebugPresenter(TDebugView& view, TToolWindows& tools);
  // The engine's events come no more.
  ~TDebugPresenter();
  TDebugPresenter(const TDebugPresenter&) = delete;
  TDebugPresenter& operator=(const TDebugPresenter&) = delete;

  // Assigns the handlers below on the engine's events; each handler shows
  // its own errors (TDebugView::ReportError), so the lines after the one
  // that failed are still dispatched. OnReady and OnWatch stay unassigned.
  // The interpreters' output goes to OutputTo(false).
  void Install(TDebugEngine& engine);

  // Where a started program's output goes: the Output window, shown when
  // the program starts. errorsAsText shows standard error as plain text
  // (the web server's access log comes there).
  TProcessOutput OutputTo(bool errorsAsText);

  // Handlers of the engine's events. A phase change enables the debugger
  // actions as the phase allows (an evaluation leaves them as the stop
  // had them), hover hints while a session is open, and takes a refusal's
  // text off the status bar; a refusal of the phase is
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
  // An engine with values by pages: a stop's top-level value, a page of
  // members a variables window asked for.
  void DebugVariable(TVariableScope scope, const TDebugValue& value);
  void DebugMembers(const TValuePage& page);
  void DebugConnected();
  void DebugSessionEnded();
  void DebugError(std::uint8_t kind, int line, const QString& text);
  void DebugGetBreakpoints(const QString& fileName, QString& text);
  void DebugSyntaxOk();
  // A frame's variables come (the local variables window is emptied for
  // them); a breakpoint's condition failed in the monitor.
  void DebugFrameVariables(int index);
  void DebugConditionFailed(int line, const QString& message);
  void DebugTimedOut();

  // 1-based; -1 clears the mark (also one left in a file now parked).
  void ShowExecutionLine(int line);
  // Shows the file the engine's DebugFileName names (TDebugView::ShowDebuggerFile).
  void ShowDebugFile();
  // The highlighted error line gets the editor's colours back.
  void ClearErrorLine();

  // The watches are evaluated again once the current report is handled (the
  // evaluation waits for an answer the monitor gives only once it is ready
  // for commands).
  void ScheduleWatchUpdate();
  // Evaluates every watch now while the script stands; without a session
  // the values are cleared, while it runs they stay as the last stop left them.
  void UpdateWatches();
  // Fills the call stack window (innermost frame first).
  void ShowCallStack(const QList<TStackFrame>& frames, int omitted = 0);
  // A frame's file at its line with the frame mark (none for the innermost
  // frame, which holds the execution mark); the local variables window then
  // shows that frame's locals and $this where the engine can. A file that
  // cannot be opened is an error "Can not open file:\r<path>".
  void ShowFrame(int index, const TStackFrame& frame);
  void ClearFrameMark();
  // The script runs on (Run, Step out, Run to cursor): the call stack and
  // its frame mark go until the next stop.
  void ScriptRunsOn();
  // Where the debugger placed a breakpoint, in the Breakpoints window.
  void DebugBreakpointResolved(const QString& fileName, int line, bool resolved, int resolvedLine);

  int ErrorLine() const { return errorLine_; }
  TFileId ErrorFile() const;
  TFileId ExecutionFile() const;
  TFileId FrameFile() const;

 private:
  // Runs a handler; an error it raises goes to the view.
  void Guard(const std::function<void()>& handler);
  // A debugger of the original protocol keeps 20 breakpoints per file: the
  // messages window names the lines beyond them, once per file and list.
  void NoteBreakpointsBeyondLimit(const QString& fileName, const QString& lines);
  // Notes the lines sent since the last stop, unless the session is in the
  // fast path.
  void NoteBreakpointsSent();
  QString ServerName() const;
  // The engine keeps any number of breakpoints per file.
  bool HoldsAllBreakpoints() const;
  // The file, when it is still open.
  TFileId IfOpen(TFileId file) const;

  TDebugView& view_;
  TToolWindows& tools_;
  QPointer<TDebugEngine> engine_;
  QObject context_;  // of the scheduled watch update: it goes with the presenter
  int errorLine_ = -1;
  TFileId errorFile_;
  TFileId executionFile_;
  TFileId frameFile_;
  QHash<QString, QString> breakpointsNoted_;   // per file: the lines beyond the limit named
  QHash<QString, QString> breakpointsToNote_;  // per file: the lines sent, not noted yet
  QString refusalShown_;                       // the status text of the last refusal
  bool watchUpdateScheduled_ = false;
};
