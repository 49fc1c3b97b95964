// TDebugView: what the debug presenter needs of the window that shows a
// session, and nothing more: the open files by identity, the debugger's
// marks in their editors, the debugger actions, the status bar, and the
// breakpoints to send. The main window is the view; the presenter's tests
// implement it with a fake.
//
// Files are named by identity (FileId.h), never by address: a mark set in a
// file that has been closed since is nowhere, and a file opened afterwards
// is never taken for it. The empty identity stands for the editor as it is
// when no file is shown. Lines are 1-based.
#pragma once

#include <QList>
#include <QString>

#include "DebugPhase.h"
#include "FileBreakpoints.h"
#include "FileId.h"

class TDebugView {
 public:
  virtual ~TDebugView() = default;

  // ---- Files ----------------------------------------------------------------
  // The file the editor shows; empty when no tab is selected.
  virtual TFileId ShownFile() const = 0;
  // The file is one of the open files.
  virtual bool IsOpen(TFileId file) const = 0;
  // The file the debugger names (a stop's, an error's): shown when it is the
  // file shown already, else its tab selected, else opened in a new tab when
  // it may be opened for the debugger (a regular file within the size
  // limit, or one the user agrees to open; a refusal is said in the messages
  // window). The identity of the file shown for the path; empty when none
  // could be shown (the editor shows what it showed).
  virtual TFileId ShowDebuggerFile(const QString& path) = 0;
  // A file the user asked for (a frame of the call stack): its tab selected
  // or the file opened from disk in a new one. Empty when it cannot be opened.
  virtual TFileId ShowFile(const QString& path) = 0;
  // The caret to the start of a line of the file shown, the line in the
  // middle of the view; the editor's change notification of the move is
  // delivered before it returns.
  virtual void GoToLine(int line) = 0;
  // The caret to a line of the file shown, scrolled into view.
  virtual void ShowLine(int line) = 0;

  // ---- Marks (a file shown or parked; a file not open is left alone) --------
  // The execution mark and the frame mark on a line; 0 or less takes it away.
  virtual void SetExecutionMark(TFileId file, int line) = 0;
  virtual void SetFrameMark(TFileId file, int line) = 0;
  // A line in the colours of a fatal or parse error, or in the editor's own.
  virtual void SetErrorColours(TFileId file, int line, bool on) = 0;

  // ---- The session -----------------------------------------------------------
  // The debugger actions enabled as the phase allows.
  virtual void ShowDebugPhase(TDebugPhase phase) = 0;
  virtual void EnableHoverHints(bool enabled) = 0;
  // The debugger's status text (the status bar's panel 3).
  virtual QString DebugStatus() const = 0;
  virtual void SetDebugStatus(const QString& text) = 0;
  virtual void RepaintStatusBar() = 0;
  // A session begins: paths resolved for the last one are looked up again.
  virtual void ForgetResolvedPaths() = 0;
  // An error raised by a handler of the engine's events.
  virtual void ReportError(const QString& message) = 0;

  // ---- Breakpoints -------------------------------------------------------------
  // The enabled breakpoint lines of the file the debugger names, separated by
  // single spaces; their conditions and hit counts; every file that has
  // breakpoints, by its absolute path.
  virtual QString BreakpointLinesFor(const QString& fileName) = 0;
  virtual QList<TBreakpointCondition> BreakpointConditionsFor(const QString& fileName) = 0;
  virtual QList<TFileBreakpoints> BreakpointFiles() const = 0;
};
