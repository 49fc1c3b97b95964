#include "DebugPresenter.h"

#include <QPointer>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "CallStackWnd.h"
#include "DebugEngine.h"
#include "EditorFns.h"
#include "IDEDesktop.h"
#include "IDEFile.h"
#include "LocalVars.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "Protocol.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"
#include "WatchesWnd.h"

namespace {

constexpr int kErrorBackColour = 128;       // maroon
constexpr int kErrorTextColour = 16777215;  // white

}  // namespace

TDebugPresenter::TDebugPresenter(TfrmMain& window, TToolWindows& tools) : window_(window), tools_(tools) {}

void TDebugPresenter::Install(TDebugEngine& d) {
  engine_ = &d;
  d.OnPhaseChanged = [this](TDebugPhase from, TDebugPhase to) {
    TfrmMain::Guard([&] { DebugPhaseChanged(from, to); });
  };
  d.OnRefused = [this](const TDebugRefusal& refusal) { TfrmMain::Guard([&] { DebugRefused(refusal); }); };
  d.OnFile = [this](std::uint32_t key, const QString& name) {
    TfrmMain::Guard([&] { DebugFileAnnounced(key, name); });
  };
  d.OnStopAtLine = [this](int line) { TfrmMain::Guard([&] { DebugStoppedAt(line); }); };
  d.OnHello = [this](const QString& server, const QString& php, const QString& monitor) {
    TfrmMain::Guard([&] { DebugAttached(server, php, monitor); });
  };
  d.OnBeginAuto = [this] { TfrmMain::Guard([&] { DebugBeginAuto(); }); };
  d.OnEndAuto = [this] { TfrmMain::Guard([&] { DebugEndAuto(); }); };
  d.OnLocal = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugLocal(e, v); }); };
  d.OnAuto = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugAuto(e, v); }); };
  d.OnThis = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugThis(e, v); }); };
  d.OnConnect = [this] { TfrmMain::Guard([&] { DebugConnected(); }); };
  d.OnDisconnect = [this] { TfrmMain::Guard([&] { DebugSessionEnded(); }); };
  d.OnError = [this](std::uint8_t kind, int line, const QString& text) {
    TfrmMain::Guard([&] { DebugError(kind, line, text); });
  };
  d.OnGetBreakpoints = [this](const QString& name, QString& text) {
    TfrmMain::Guard([&] { DebugGetBreakpoints(name, text); });
  };
  d.OnGetBreakpointFiles = [this](QList<TFileBreakpoints>& files) {
    TfrmMain::Guard([&] { files = window_.BreakpointFiles(); });
  };
  d.OnSyntaxChecked = [this] { TfrmMain::Guard([&] { DebugSyntaxOk(); }); };
  d.OnGetConditions = [this](const QString& name, QList<TBreakpointCondition>& out) {
    TfrmMain::Guard([&] { out = window_.BreakpointConditionsFor(name); });
  };
  d.OnCallStack = [this](const QList<TStackFrame>& frames, int omitted) {
    TfrmMain::Guard([&] { ShowCallStack(frames, omitted); });
  };
  d.OnFrameVariables = [this](int index) { TfrmMain::Guard([&] { DebugFrameVariables(index); }); };
  d.OnConditionFailed = [this](int line, const QString& message) {
    TfrmMain::Guard([&] { DebugConditionFailed(line, message); });
  };
  d.OnTimeout = [this] { TfrmMain::Guard([&] { DebugTimedOut(); }); };
  d.OnNotice = [this](const QString& text) {
    if (tools_.Messages()) tools_.Messages()->AddMessage(text);
  };
  // OnReady and OnWatch stay unassigned.
  d.Output = OutputTo(false);
}

TProcessOutput TDebugPresenter::OutputTo(bool errorsAsText) {
  // The window is looked up at each report: the first desktop load makes it.
  TProcessOutput output;
  output.OnStarted = [this](const QString& commandLine) {
    TfrmOutput* window = tools_.Output();
    if (!window) return;
    window->BeginRun(commandLine);
    ShowToolWindow(window);
  };
  output.OnText = [this, errorsAsText](const QString& text, bool isError) {
    if (TfrmOutput* window = tools_.Output()) window->AddText(text, isError && !errorsAsText);
  };
  output.OnFinished = [this](int exitCode, bool crashed) {
    if (TfrmOutput* window = tools_.Output()) window->EndRun(exitCode, crashed);
  };
  return output;
}

// ---- Event handlers ---------------------------------------------------------------

void TDebugPresenter::DebugPhaseChanged(TDebugPhase from, TDebugPhase to) {
  window_.ShowDebugPhase(to);
  if (InSession(from) != InSession(to)) window_.EnableHoverHints(InSession(to));
  // A refusal is news of its phase only.
  if (!refusalShown_.isEmpty() && window_.PanelText(3) == refusalShown_) window_.SetDebugStatus(QString());
  refusalShown_.clear();
}

void TDebugPresenter::DebugRefused(const TDebugRefusal& refusal) {
  if (refusal.Unsupported) {
    if (tools_.Messages()) tools_.Messages()->AddMessageAndShow(refusal.Reason);
    return;
  }
  window_.SetDebugStatus(refusal.Reason);
  refusalShown_ = refusal.Reason;
}

void TDebugPresenter::DebugConnected() {
  window_.ForgetResolvedPaths();
  breakpointsNoted_.clear();
  breakpointsToNote_.clear();
  window_.SetDebugStatus(QString());
  window_.RepaintStatusBar();
}

void TDebugPresenter::DebugAttached(const QString& server, const QString& phpVersion,
                                    const QString& monitorVersion) {
  if (!tools_.Messages()) return;
  tools_.Messages()->AddMessage(QStringLiteral("[%1] PHP version (%2) Debugger version (%3) attached")
                                    .arg(server, phpVersion, monitorVersion));
}

void TDebugPresenter::DebugFileAnnounced(std::uint32_t key, const QString& name) {
  if (tools_.Messages()) {
    tools_.Messages()->AddMessage(QStringLiteral("[") + ServerName() + QStringLiteral("] File: ") + name +
                                  QStringLiteral(" (") + QString::number(key, 16).toUpper() +
                                  QStringLiteral(")"));
  }
  ShowExecutionLine(-1);
}

void TDebugPresenter::DebugGetBreakpoints(const QString& fileName, QString& text) {
  // The enabled breakpoints of the named file, open or not.
  text = window_.BreakpointLinesFor(fileName);
  // Whether the monitor holds only 20 is known once it has answered the
  // offer of the fast path or not: at the next stop or the session's end.
  if (!HoldsAllBreakpoints()) breakpointsToNote_.insert(fileName, text);
}

void TDebugPresenter::NoteBreakpointsSent() {
  const QHash<QString, QString> sent = std::exchange(breakpointsToNote_, {});
  if (HoldsAllBreakpoints()) return;
  for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
    NoteBreakpointsBeyondLimit(it.key(), it.value());
}

void TDebugPresenter::NoteBreakpointsBeyondLimit(const QString& fileName, const QString& lines) {
  const QStringList all = lines.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const auto limit = qsizetype(proto::kMaxBreakpoints);
  const QString beyond = all.size() > limit ? all.mid(limit).join(QStringLiteral(", ")) : QString();
  if (beyond == breakpointsNoted_.value(fileName)) return;
  breakpointsNoted_.insert(fileName, beyond);
  if (beyond.isEmpty() || !tools_.Messages()) return;
  tools_.Messages()->AddMessage(
      QStringLiteral("[%1] Breakpoints beyond the %2th of %3 are not set by a debugger that "
                     "holds only %2 per file: lines %4")
          .arg(ServerName())
          .arg(limit)
          .arg(fileName, beyond));
}

void TDebugPresenter::DebugStoppedAt(int line) {
  NoteBreakpointsSent();
  ShowDebugFile();
  ShowExecutionLine(line);
  ClearFrameMark();
  ScheduleWatchUpdate();
}

// A stop's report replaces what the variables windows show; what did not
// change since the last stop stays as it is.
void TDebugPresenter::DebugBeginAuto() {
  if (tools_.LocalVariables()) tools_.LocalVariables()->BeginVariables();
  if (tools_.AutoVariables()) tools_.AutoVariables()->BeginVariables();
}

void TDebugPresenter::DebugEndAuto() {
  if (tools_.LocalVariables()) tools_.LocalVariables()->EndVariables();
  if (tools_.AutoVariables()) tools_.AutoVariables()->EndVariables();
}

void TDebugPresenter::DebugLocal(const QString& expression, const QString& value) {
  if (tools_.LocalVariables()) tools_.LocalVariables()->AddVariable(expression, value);
}

void TDebugPresenter::DebugAuto(const QString& expression, const QString& value) {
  if (tools_.AutoVariables()) tools_.AutoVariables()->AddVariable(expression, value);
}

void TDebugPresenter::DebugThis(const QString& expression, const QString& value) {
  if (tools_.LocalVariables()) tools_.LocalVariables()->AddThisVariable(expression, value);
}

void TDebugPresenter::DebugError(std::uint8_t kind, int line, const QString& text) {
  ShowDebugFile();
  GotoPosition(*window_.memMain, window_.memMain->LineIndex(line - 1), 0);
  // The caret move's change notification comes now, not after the line is
  // coloured (it would clear the colour again).
  window_.FlushEditorChange();
  const QString server = ServerName();
  const QString lineText = QString::number(line);
  QString message;
  switch (kind) {
    case 1:
    case 3:
      ClearErrorLine();
      errorLine_ = line;
      errorFile_ = window_.CurrentFile();
      window_.memMain->SetLineColors(line - 1, TSyntaxMemo::ColorFromValue(kErrorBackColour),
                                     TSyntaxMemo::ColorFromValue(kErrorTextColour));
      message = QStringLiteral("[") + server + QStringLiteral("] ") + TDebugEngine::ErrorKindName(kind) +
                QStringLiteral(" error on line ") + lineText + QStringLiteral(": ") + text;
      break;
    case 2:
      message = QStringLiteral("[") + server + QStringLiteral("] Warning on line ") + lineText +
                QStringLiteral(": ") + text;
      break;
    case 4:
      message = QStringLiteral("[") + server + QStringLiteral("] Notice on line ") + lineText +
                QStringLiteral(": ") + text;
      break;
    case 5:
    case 6:
      message = QStringLiteral("PHP core (") + QString::number(kind) + QStringLiteral("): on line ") +
                lineText + QStringLiteral(": ") + text;
      break;
    default: return;
  }
  if (tools_.Messages()) tools_.Messages()->AddMessageAndShow(message);
}

void TDebugPresenter::DebugFrameVariables(int) {
  if (tools_.LocalVariables()) tools_.LocalVariables()->ClearVariables();
}

void TDebugPresenter::DebugConditionFailed(int line, const QString& message) {
  if (!tools_.Messages() || !engine_) return;
  tools_.Messages()->AddMessageAndShow(QStringLiteral("[%1] Breakpoint on line %2 of %3: %4")
                                           .arg(ServerName())
                                           .arg(line)
                                           .arg(engine_->DebugFileName(), message));
}

void TDebugPresenter::DebugSyntaxOk() {
  ClearErrorLine();
  window_.SetDebugStatus(QStringLiteral("Compiled with no errors"));
}

void TDebugPresenter::DebugTimedOut() {
  window_.SetDebugStatus(QStringLiteral("Debugger connection timed out"));
  window_.RepaintStatusBar();
}

void TDebugPresenter::DebugSessionEnded() {
  NoteBreakpointsSent();
  ShowExecutionLine(-1);
  if (tools_.Messages()) {
    tools_.Messages()->AddMessage(QStringLiteral("[") + ServerName() +
                                  QStringLiteral("] ***** Debug session ends *****"));
  }
  if (tools_.LocalVariables()) tools_.LocalVariables()->ClearVariables();
  if (tools_.AutoVariables()) tools_.AutoVariables()->ClearVariables();
  ClearFrameMark();
  if (tools_.CallStack()) tools_.CallStack()->ClearFrames();
  if (tools_.Watches()) tools_.Watches()->ClearValues();
  window_.RepaintStatusBar();
}

void TDebugPresenter::ShowExecutionLine(int line) {
  // The mark may have stayed in a file that is parked now.
  if (executionFile_ && executionFile_ != window_.CurrentFile())
    window_.WithEditorOf(executionFile_, [](TSyntaxMemo& editor) { editor.ClearExecutionLine(); });
  executionFile_ = nullptr;
  if (line == -1) {
    window_.memMain->ClearExecutionLine();
    return;
  }
  window_.memMain->SetCaretLine(line);
  window_.memMain->ensureCursorVisible();
  window_.memMain->SetExecutionLine(line - 1);
  executionFile_ = window_.CurrentFile();
}

void TDebugPresenter::ShowDebugFile() {
  if (!engine_) return;
  const QString name = engine_->DebugFileName();
  if (window_.CurrentFile() && TfrmMain::IsFileAt(window_.CurrentFile(), name)) return;
  int tab = -1;
  if (TIDEFile* file = window_.OpenFileNamed(name)) {
    tab = window_.TabOfFile(file);
    if (tab < 0) tab = window_.OpenInTab(file->FileName());
  }
  qint64 sizeLimit = 0;
  if (tab < 0 && window_.MayOpenForDebugger(name, sizeLimit)) {
    tab = window_.OpenInTab(name);
    if (tab >= 0) window_.EditorForTab(tab)->SetSizeLimit(sizeLimit);
  }
  if (tab >= 0) window_.SelectTab(tab);
}

// ---- Watches ----------------------------------------------------------------------

void TDebugPresenter::ScheduleWatchUpdate() {
  if (watchUpdateScheduled_) return;
  watchUpdateScheduled_ = true;
  QTimer::singleShot(0, &window_, [this] {
    watchUpdateScheduled_ = false;
    TfrmMain::Guard([this] { UpdateWatches(); });
  });
}

void TDebugPresenter::UpdateWatches() {
  TfrmWatches* watches = tools_.Watches();
  if (!watches || watches->Expressions().isEmpty()) return;
  if (!engine_ || !InSession(engine_->Phase())) {
    watches->ClearValues();
    return;
  }
  // A running script answers nothing: the values of the last stop stay
  // until the next one.
  if (!PhaseAllows(engine_->Phase(), TDebugCommand::Evaluate)) return;
  watches->ShowValues([engine = engine_](const QString& expression) {
    return engine && PhaseAllows(engine->Phase(), TDebugCommand::Evaluate) ? engine->EvaluateTree(expression)
                                                                           : TfrmWatches::TWatchLines();
  });
}

// ---- Call stack ---------------------------------------------------------------------

void TDebugPresenter::ShowCallStack(const QList<TStackFrame>& frames, int omitted) {
  if (tools_.CallStack()) tools_.CallStack()->SetFrames(frames, omitted);
}

void TDebugPresenter::ShowFrame(int index, const TStackFrame& frame) {
  ClearFrameMark();
  int tab = -1;
  if (TIDEFile* open = window_.OpenFileNamed(frame.FileName)) {
    tab = window_.TabOfFile(open);
    if (tab < 0) tab = window_.OpenInTab(open->FileName());
  }
  if (tab < 0) tab = window_.OpenInTab(frame.FileName);
  if (tab < 0)
    throw std::runtime_error((QStringLiteral("Can not open file:\r") + frame.FileName).toStdString());
  window_.SelectTab(tab);
  if (frame.Line < 1) return;
  TSyntaxMemo& editor = *window_.memMain;
  GotoPosition(editor, editor.LineIndex(frame.Line - 1), 0);
  // The innermost frame stands where the execution mark is.
  if (index > 0) {
    editor.SetFrameLine(frame.Line - 1);
    frameFile_ = window_.CurrentFile();
  }
  if (engine_) engine_->SelectFrame(index);
}

void TDebugPresenter::ScriptRunsOn() {
  ClearFrameMark();
  if (tools_.CallStack()) tools_.CallStack()->ClearFrames();
}

void TDebugPresenter::ClearFrameMark() {
  if (TIDEFile* file = FrameFile())
    window_.WithEditorOf(file, [](TSyntaxMemo& editor) { editor.ClearFrameLine(); });
  frameFile_ = nullptr;
}

TIDEFile* TDebugPresenter::FrameFile() const { return window_.IsOpenFile(frameFile_) ? frameFile_ : nullptr; }

// ---- Error line ---------------------------------------------------------------------

void TDebugPresenter::ClearErrorLine() {
  if (errorLine_ == -1) return;
  const int line = errorLine_;
  auto reset = [line](TSyntaxMemo& editor) { editor.SetLineColors(line - 1, QColor(), QColor()); };
  if (errorFile_)
    window_.WithEditorOf(errorFile_, reset);
  else
    reset(*window_.memMain);
  errorFile_ = nullptr;
  errorLine_ = -1;
}

QString TDebugPresenter::ServerName() const { return engine_ ? engine_->ServerName() : QString(); }

bool TDebugPresenter::HoldsAllBreakpoints() const {
  return engine_ && engine_->Supports(TDebugCapability::AllBreakpointsPerFile);
}

TIDEFile* TDebugPresenter::ErrorFile() const { return window_.IsOpenFile(errorFile_) ? errorFile_ : nullptr; }

TIDEFile* TDebugPresenter::ExecutionFile() const {
  return window_.IsOpenFile(executionFile_) ? executionFile_ : nullptr;
}
