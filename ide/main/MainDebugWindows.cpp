// The main window's side of the debugger windows: the breakpoints kept in
// the desktop and followed through the editor's markers, the breakpoints
// window and properties dialog, and the watches the user adds. What a stop
// shows in the watches and call stack windows is TDebugPresenter's.
#include <QFile>
#include <QFileInfo>

#include "BreakpointDlg.h"
#include "DebugEngine.h"
#include "DebugPresenter.h"
#include "EditorFns.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"

namespace {

QList<TBreakpointMark> MarksOf(const TEditorDocument& document) {
  QList<TBreakpointMark> marks;
  for (const TBreakpoint& bp : document.Breakpoints()) marks.append({bp.Id, bp.Line + 1, bp.Enabled});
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

void TfrmMain::AttachDebugWindows() {
  TBreakpointList& list = desktop_->Breakpoints;
  list.OnChange = [this] {
    if (TfrmBreakpoints* window = toolWindows_->Breakpoints()) window->ShowBreakpoints(desktop_->Breakpoints);
    // An engine that holds every file's breakpoints gets the change at once.
    if (debug_) debug_->BreakpointsChanged();
  };
  DropVanishedBreakpoints();
  if (TfrmBreakpoints* window = toolWindows_->Breakpoints()) {
    window->SetCommands(this);
    window->ShowBreakpoints(list);
  }
  auto setValue = [this](const QString& expression, const QString& value) {
    Guard([&] { SetVariableValue(expression, value); });
  };
  if (TfrmWatches* window = toolWindows_->Watches()) {
    window->OnInsertWatch = [this] { Guard([this] { AskNewWatch(); }); };
    window->OnSetValue = setValue;
  }
  for (TfrmLocalVars* window : {toolWindows_->LocalVariables(), toolWindows_->AutoVariables()})
    if (window) window->OnSetValue = setValue;
  if (TfrmCallStack* window = toolWindows_->CallStack()) {
    window->OnFrameActivated = [this](int index, const TStackFrame& frame) {
      Guard([&] { debugPresenter_->ShowFrame(index, frame); });
    };
  }
}

// ---- Values set from the variables windows --------------------------------------------

void TfrmMain::SetVariableValue(const QString& expression, const QString& value) {
  if (!debug_) return;
  const QList<QPair<QString, QString>> lines = debug_->SetValue(expression, value);
  if (lines.isEmpty()) {
    // A refusal of the phase has said why already.
    if (debug_->Phase() == TDebugPhase::Stopped)
      SetDebugStatus(QStringLiteral("%1 was not set: the debugger gave no answer").arg(expression));
    return;
  }
  for (TfrmLocalVars* window : {toolWindows_->LocalVariables(), toolWindows_->AutoVariables()})
    if (window) window->ReplaceValue(expression, lines);
  debugPresenter_->UpdateWatches();
  const QString shown =
      lines.first().second == QLatin1String("Array") ? QStringLiteral("(array)") : lines.first().second;
  SetDebugStatus(expression + QStringLiteral(" = ") + shown);
}

// ---- Breakpoints and the editor's markers -------------------------------------------

void TfrmMain::FollowBreakpoints(TIDEFile* file) {
  if (!file || !desktop_) return;
  QList<TBreakpointMark> marks;
  if (!WithDocumentOf(file, [&](TEditorDocument& document) { marks = MarksOf(document); })) return;
  desktop_->Breakpoints.Follow(file->FileName(), marks);
}

void TfrmMain::PlaceBreakpoints(TIDEFile* file) {
  if (!file || !desktop_) return;
  QList<int> dropped;
  WithDocumentOf(file, [&](TEditorDocument& document) {
    dropped = desktop_->Breakpoints.Place(file->FileName(), [&](int line, bool enabled) {
      return document.AddBreakpoint(line - 1, enabled, line);
    });
  });
  for (int line : dropped)
    if (TfrmMessages* messages = toolWindows_->Messages())
      messages->AddMessageAndShow(DroppedMessage(file->FileName(), line));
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
      if (TfrmMessages* messages = toolWindows_->Messages())
        messages->AddMessageAndShow(DroppedMessage(file, bp.Line));
    }
  }
}

QString TfrmMain::BreakpointKeyFor(const QString& fileName) {
  FollowBreakpoints(currentFile_);
  const TBreakpointList& list = desktop_->Breakpoints;
  QString key;
  if (const TIDEFile* file = OpenFileNamed(fileName)) key = file->FileName();
  if (key.isEmpty() || list.Of(key).isEmpty()) key = list.FileNamed(fileName, SameFileOnDisk);
  return key;
}

QString TfrmMain::BreakpointLinesFor(const QString& fileName) {
  const QString key = BreakpointKeyFor(fileName);
  return key.isEmpty() ? QString() : desktop_->Breakpoints.EnabledLines(key);
}

QList<TBreakpointCondition> TfrmMain::BreakpointConditionsFor(const QString& fileName) {
  const QString key = BreakpointKeyFor(fileName);
  QList<TBreakpointCondition> out;
  if (key.isEmpty()) return out;
  for (const TIDEBreakpoint& b : desktop_->Breakpoints.Of(key)) {
    if (b.Enabled && (!b.Condition.isEmpty() || b.HitCount > 0))
      out.append(TBreakpointCondition{b.Line, b.Condition, b.HitCount, b.EveryHit});
  }
  return out;
}

QList<TFileBreakpoints> TfrmMain::BreakpointFiles() const {
  QList<TFileBreakpoints> files;
  const TBreakpointList& list = desktop_->Breakpoints;
  for (const QString& name : list.Files()) {
    const TIDEFile* open = desktop_->Modules.FindByFileName(name);
    if (open && open->IsNew()) continue;
    TFileBreakpoints file;
    // Relative names (a project's entries) are relative to the IDE's own
    // directory, as the IDE opens them; the interpreter runs elsewhere.
    file.Path = QFileInfo(name).absoluteFilePath();
    for (const TIDEBreakpoint& bp : list.Of(name)) {
      if (!bp.Enabled) continue;
      file.Lines.append(bp.Line);
      if (!bp.Condition.isEmpty() || bp.HitCount > 0)
        file.Conditions.append(TBreakpointCondition{bp.Line, bp.Condition, bp.HitCount, bp.EveryHit});
    }
    files.append(file);
  }
  return files;
}

bool TfrmMain::SetBreakpointInEditor(const QString& file, TIDEBreakpoint& breakpoint) {
  TIDEFile* open = desktop_->Modules.FindByFileName(file);
  return WithDocumentOf(open, [&](TEditorDocument& document) {
    int id = document.FindBreakpoint(breakpoint.Line - 1);
    if (id < 0) id = document.AddBreakpoint(breakpoint.Line - 1, breakpoint.Enabled, breakpoint.Line);
    document.SetBreakpointEnabled(id, breakpoint.Enabled);
    breakpoint.MarkerId = id;
  });
}

// ---- The breakpoints window's commands ------------------------------------------------

void TfrmMain::GotoBreakpoint(const QString& file, int line) {
  int tab = -1;
  if (TIDEFile* open = desktop_->Modules.FindByFileName(file)) tab = TabOfFile(open);
  if (tab < 0) tab = OpenInTab(file);
  if (tab < 0) throw std::runtime_error((QStringLiteral("Can not open file:\r") + file).toStdString());
  SelectTab(tab);
  GotoPosition(*memMain, memMain->Document().LineIndex(line - 1), 0);
  memMain->setFocus();
}

void TfrmMain::RemoveBreakpoint(const QString& file, int line) {
  FollowBreakpoints(desktop_->Modules.FindByFileName(file));
  TIDEFile* open = desktop_->Modules.FindByFileName(file);
  WithDocumentOf(open, [&](TEditorDocument& document) {
    const int id = document.FindBreakpoint(line - 1);
    if (id >= 0) document.RemoveBreakpoint(id);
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
  if (line < 0 || line >= memMain->Document().LineCount()) return true;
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
  TfrmWatches* watches = toolWindows_->Watches();
  if (!watches) return;
  watches->AddWatch(expression);
  ShowWindow(watches);
  debugPresenter_->UpdateWatches();
}

void TfrmMain::AskNewWatch() {
  TfrmWatches* watches = toolWindows_->Watches();
  if (!watches) return;
  QString expression;
  if (!IDEDialogs().InputQuery(QStringLiteral("Add watch"), QStringLiteral("Expression:"), expression))
    return;
  if (watches->AddWatch(expression)) debugPresenter_->UpdateWatches();
}
