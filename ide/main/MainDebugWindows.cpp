// The main window's side of the debugger windows: the breakpoints kept in
// the desktop and followed through the editor's markers, the breakpoints
// window and properties dialog, the watches evaluated at every stop, and the
// call stack window with its frame mark.
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "BreakpointDlg.h"
#include "EditorFns.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

QList<TBreakpointMark> MarksOf(const TSyntaxMemo& editor) {
  QList<TBreakpointMark> marks;
  for (const TBreakpoint& bp : editor.Breakpoints()) marks.append({bp.Id, bp.Line + 1, bp.Enabled});
  return marks;
}

bool SameFileOnDisk(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The number of lines of a file on disk as the editor counts them (line
// breaks "\r\n", "\n" or "\r", plus one); -1 when it cannot be read.
int LinesOnDisk(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  int lines = 1;
  char previous = 0;
  char buffer[65536];
  for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;) {
    for (qint64 i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\r' || (c == '\n' && previous != '\r')) ++lines;
      previous = c;
    }
  }
  return lines;
}

QString DroppedMessage(const QString& file, int line) {
  return QStringLiteral("Breakpoint on line %1 of %2 removed: the file has no such line any more")
      .arg(line)
      .arg(file);
}

}  // namespace

// ---- Wiring ---------------------------------------------------------------------

void TfrmMain::ConnectDebugWindows() {
  SetActionHandler(atnViewBreakpoints, [this] { ShowWindow(BreakpointsWindow); });
  SetActionHandler(atnViewWatches, [this] { ShowWindow(WatchesWindow); });
  SetActionHandler(atnViewCallStack, [this] { ShowWindow(CallStackWindow); });
  SetActionHandler(atnAddWatch, [this] { atnAddWatchExecute(); });
}

void TfrmMain::AttachDebugWindows() {
  TBreakpointList& list = desktop_->Breakpoints;
  list.OnChange = [this] {
    if (BreakpointsWindow) BreakpointsWindow->ShowBreakpoints(desktop_->Breakpoints);
  };
  DropVanishedBreakpoints();
  if (BreakpointsWindow) {
    BreakpointsWindow->SetCommands(this);
    BreakpointsWindow->ShowBreakpoints(list);
  }
  if (WatchesWindow) WatchesWindow->OnInsertWatch = [this] { Guard([this] { AskNewWatch(); }); };
  if (CallStackWindow) {
    CallStackWindow->OnFrameActivated = [this](int index, const TStackFrame& frame) {
      Guard([&] { ShowFrame(index, frame); });
    };
  }
}

// ---- Breakpoints and the editor's markers -------------------------------------------

void TfrmMain::FollowBreakpoints(TIDEFile* file) {
  if (!file || !desktop_) return;
  QList<TBreakpointMark> marks;
  if (!WithEditorOf(file, [&](TSyntaxMemo& editor) { marks = MarksOf(editor); })) return;
  desktop_->Breakpoints.Follow(file->FileName(), marks);
}

void TfrmMain::PlaceBreakpoints(TIDEFile* file) {
  if (!file || !desktop_) return;
  QList<int> dropped;
  WithEditorOf(file, [&](TSyntaxMemo& editor) {
    dropped = desktop_->Breakpoints.Place(file->FileName(), [&](int line, bool enabled) {
      return editor.AddBreakpoint(line - 1, enabled, line);
    });
  });
  for (int line : dropped)
    if (MessagesWindow) MessagesWindow->AddMessageAndShow(DroppedMessage(file->FileName(), line));
}

void TfrmMain::DropVanishedBreakpoints() {
  TBreakpointList& list = desktop_->Breakpoints;
  for (const QString& file : list.Files()) {
    // Files that are gone keep their breakpoints: they may come back.
    const int lines = QFileInfo(file).isFile() ? LinesOnDisk(file) : -1;
    if (lines < 0) continue;
    for (const TIDEBreakpoint& bp : list.Of(file)) {
      if (bp.Line <= lines) continue;
      list.Remove(file, bp.Line);
      if (MessagesWindow) MessagesWindow->AddMessageAndShow(DroppedMessage(file, bp.Line));
    }
  }
}

QString TfrmMain::BreakpointLinesFor(const QString& fileName) {
  FollowBreakpoints(currentFile_);
  const TBreakpointList& list = desktop_->Breakpoints;
  QString key;
  if (const TIDEFile* file = OpenFileNamed(fileName)) key = file->FileName();
  if (key.isEmpty() || list.Of(key).isEmpty()) key = list.FileNamed(fileName, SameFileOnDisk);
  return key.isEmpty() ? QString() : list.EnabledLines(key);
}

bool TfrmMain::SetBreakpointInEditor(const QString& file, TIDEBreakpoint& breakpoint) {
  TIDEFile* open = desktop_->Modules.FindByFileName(file);
  return WithEditorOf(open, [&](TSyntaxMemo& editor) {
    int id = editor.FindBreakpoint(breakpoint.Line - 1);
    if (id < 0) id = editor.AddBreakpoint(breakpoint.Line - 1, breakpoint.Enabled, breakpoint.Line);
    editor.SetBreakpointEnabled(id, breakpoint.Enabled);
    breakpoint.MarkerId = id;
  });
}

// ---- The breakpoints window's commands ------------------------------------------------

void TfrmMain::GotoBreakpoint(const QString& file, int line) {
  int tab = -1;
  if (TIDEFile* open = desktop_->Modules.FindByFileName(file)) tab = TabOfFile(open);
  if (tab < 0) tab = OpenInTab(file);
  if (tab < 0)
    throw std::runtime_error((QStringLiteral("Can not open file:\r") + file).toStdString());
  SelectTab(tab);
  GotoPosition(*memMain, memMain->LineIndex(line - 1), 0);
  memMain->setFocus();
}

void TfrmMain::RemoveBreakpoint(const QString& file, int line) {
  FollowBreakpoints(desktop_->Modules.FindByFileName(file));
  TIDEFile* open = desktop_->Modules.FindByFileName(file);
  WithEditorOf(open, [&](TSyntaxMemo& editor) {
    const int id = editor.FindBreakpoint(line - 1);
    if (id >= 0) editor.RemoveBreakpoint(id);
  });
  desktop_->Breakpoints.Remove(file, line);
}

void TfrmMain::SetBreakpointEnabled(const QString& file, int line, bool enabled) {
  FollowBreakpoints(desktop_->Modules.FindByFileName(file));
  const TIDEBreakpoint* held = desktop_->Breakpoints.Find(file, line);
  if (!held) return;
  TIDEBreakpoint bp = *held;
  bp.Enabled = enabled;
  SetBreakpointInEditor(file, bp);
  desktop_->Breakpoints.Set(file, bp);
}

void TfrmMain::EditBreakpoint(const QString& file, int line) {
  if (file.isEmpty() || line < 1) return;
  FollowBreakpoints(desktop_->Modules.FindByFileName(file));
  TIDEBreakpoint bp;
  bp.Line = line;
  if (const TIDEBreakpoint* held = desktop_->Breakpoints.Find(file, line)) bp = *held;
  if (!EditBreakpointProperties(this, file, bp)) return;
  SetBreakpointInEditor(file, bp);
  desktop_->Breakpoints.Set(file, bp);
}

bool TfrmMain::memMainGutterContextMenu(const QPoint& pos) {
  int gutter = 0;
  for (int i = 0; i < memMain->margins(); ++i) gutter += memMain->marginWidth(i);
  if (!currentFile_ || pos.x() >= gutter) return false;
  const long offset = memMain->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                             static_cast<unsigned long>(gutter), long(pos.y()));
  const int line = int(memMain->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, offset));
  if (line < 0 || line >= memMain->LineCount()) return true;
  Guard([&] { EditBreakpoint(currentFile_->FileName(), line + 1); });
  return true;
}

// ---- Watches --------------------------------------------------------------------------

void TfrmMain::atnAddWatchExecute() {
  QString expression;
  if (currentFile_) {
    expression = memMain->SelText();
    if (expression.isEmpty() || expression.contains(QLatin1Char('\n')))
      expression = WordAtCaret(*memMain).Text;
  }
  expression = expression.trimmed();
  if (expression.isEmpty()) {
    AskNewWatch();
    return;
  }
  if (!WatchesWindow) return;
  WatchesWindow->AddWatch(expression);
  ShowWindow(WatchesWindow);
  UpdateWatches();
}

void TfrmMain::AskNewWatch() {
  if (!WatchesWindow) return;
  QString expression;
  if (!IDEDialogs().InputQuery(QStringLiteral("Add watch"), QStringLiteral("Expression:"), expression))
    return;
  if (WatchesWindow->AddWatch(expression)) UpdateWatches();
}

void TfrmMain::ScheduleWatchUpdate() {
  if (watchUpdateScheduled_) return;
  watchUpdateScheduled_ = true;
  // After the lines of the stop's report: the evaluation waits for its
  // answer, which the monitor gives once it is ready for commands.
  QTimer::singleShot(0, this, [this] {
    watchUpdateScheduled_ = false;
    Guard([this] { UpdateWatches(); });
  });
}

void TfrmMain::UpdateWatches() {
  if (!WatchesWindow || WatchesWindow->Expressions().isEmpty()) return;
  if (!debug_ || !debug_->IsConnected()) {
    WatchesWindow->ClearValues();
    return;
  }
  WatchesWindow->ShowValues([this](const QString& expression) {
    return debug_ && debug_->IsConnected() ? debug_->EvaluateWatch(expression)
                                           : TfrmWatches::TWatchLines();
  });
}

// ---- Call stack ------------------------------------------------------------------------

void TfrmMain::ShowCallStack(const QList<TStackFrame>& frames, int omitted) {
  if (CallStackWindow) CallStackWindow->SetFrames(frames, omitted);
}

void TfrmMain::ShowFrame(int index, const TStackFrame& frame) {
  ClearFrameMark();
  int tab = -1;
  if (TIDEFile* open = OpenFileNamed(frame.FileName)) {
    tab = TabOfFile(open);
    if (tab < 0) tab = OpenInTab(open->FileName());
  }
  if (tab < 0) tab = OpenInTab(frame.FileName);
  if (tab < 0)
    throw std::runtime_error((QStringLiteral("Can not open file:\r") + frame.FileName).toStdString());
  SelectTab(tab);
  if (frame.Line < 1) return;
  GotoPosition(*memMain, memMain->LineIndex(frame.Line - 1), 0);
  // The innermost frame stands where the execution mark is.
  if (index > 0) {
    memMain->SetFrameLine(frame.Line - 1);
    frameFile_ = currentFile_;
  }
}

void TfrmMain::ClearFrameMark() {
  if (TIDEFile* file = FrameFile())
    WithEditorOf(file, [](TSyntaxMemo& editor) { editor.ClearFrameLine(); });
  frameFile_ = nullptr;
}

TIDEFile* TfrmMain::FrameFile() const { return IsOpenFile(frameFile_) ? frameFile_ : nullptr; }

// ---- Stops and the end of a session -------------------------------------------------

void TfrmMain::DebugWindowsStopped() {
  ClearFrameMark();
  ScheduleWatchUpdate();
}

void TfrmMain::DebugWindowsEnded() {
  ClearFrameMark();
  if (CallStackWindow) CallStackWindow->ClearFrames();
  if (WatchesWindow) WatchesWindow->ClearValues();
}
