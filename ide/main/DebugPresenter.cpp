#include "DebugPresenter.h"

#include <QTimer>
#include <exception>
#include <stdexcept>
#include <utility>

#include "BreakpointsWnd.h"
#include "CallStackWnd.h"
#include "DebugView.h"
#include "LocalVars.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "Protocol.h"
#include "ToolWindows.h"
#include "WatchesWnd.h"

TDebugPresenter::TDebugPresenter(TDebugView& view, TToolWindows& tools) : view_(view), tools_(tools) {}

TDebugPresenter::~TDebugPresenter() {
  if (engine_) engine_->ClearEvents();
}

void TDebugPresenter::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    view_.ReportError(QString::fromUtf8(e.what()));
  } catch (...) {
    view_.ReportError(QStringLiteral("Unknown error"));
  }
}

void TDebugPresenter::Install(TDebugEngine& d) {
  engine_ = &d;
  d.OnPhaseChanged = [this](TDebugPhase from, TDebugPhase to) {
    Guard([&] { DebugPhaseChanged(from, to); });
  };
  d.OnRefused = [this](const TDebugRefusal& refusal) { Guard([&] { DebugRefused(refusal); }); };
  d.OnFile = [this](std::uint32_t key, const QString& name) {
    Guard([&] { DebugFileAnnounced(key, name); });
  };
  d.OnStopAtLine = [this](int line) { Guard([&] { DebugStoppedAt(line); }); };
  d.OnHello = [this](const QString& server, const QString& php, const QString& monitor) {
    Guard([&] { DebugAttached(server, php, monitor); });
  };
  d.OnBeginAuto = [this] { Guard([&] { DebugBeginAuto(); }); };
  d.OnEndAuto = [this] { Guard([&] { DebugEndAuto(); }); };
  d.OnLocal = [this](const QString& e, const QString& v) { Guard([&] { DebugLocal(e, v); }); };
  d.OnAuto = [this](const QString& e, const QString& v) { Guard([&] { DebugAuto(e, v); }); };
  d.OnThis = [this](const QString& e, const QString& v) { Guard([&] { DebugThis(e, v); }); };
  d.OnVariable = [this](TVariableScope s, const TDebugValue& v) { Guard([&] { DebugVariable(s, v); }); };
  d.OnMembers = [this](const TValuePage& page) { Guard([&] { DebugMembers(page); }); };
  d.OnConnect = [this] { Guard([&] { DebugConnected(); }); };
  d.OnDisconnect = [this] { Guard([&] { DebugSessionEnded(); }); };
  d.OnError = [this](std::uint8_t kind, int line, const QString& text) {
    Guard([&] { DebugError(kind, line, text); });
  };
  d.OnGetBreakpoints = [this](const QString& name, QString& text) {
    Guard([&] { DebugGetBreakpoints(name, text); });
  };
  d.OnGetBreakpointFiles = [this](QList<TFileBreakpoints>& files) {
    Guard([&] { files = view_.BreakpointFiles(); });
  };
  d.OnSyntaxChecked = [this] { Guard([&] { DebugSyntaxOk(); }); };
  d.OnGetConditions = [this](const QString& name, QList<TBreakpointCondition>& out) {
    Guard([&] { out = view_.BreakpointConditionsFor(name); });
  };
  d.OnCallStack = [this](const QList<TStackFrame>& frames, int omitted) {
    Guard([&] { ShowCallStack(frames, omitted); });
  };
  d.OnFrameVariables = [this](int index) { Guard([&] { DebugFrameVariables(index); }); };
  d.OnConditionFailed = [this](int line, const QString& message) {
    Guard([&] { DebugConditionFailed(line, message); });
  };
  d.OnTimeout = [this] { Guard([&] { DebugTimedOut(); }); };
  d.OnBreakpointResolved = [this](const QString& file, int line, bool resolved, int at) {
    Guard([&] { DebugBreakpointResolved(file, line, resolved, at); });
  };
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
  // An evaluation (a watch, a hover) is too short to show: the actions keep
  // the state of the stop, and a key pressed meanwhile is refused by the
  // engine, which says why.
  const bool evaluation = (from == TDebugPhase::Stopped && to == TDebugPhase::Evaluating) ||
                          (from == TDebugPhase::Evaluating && to == TDebugPhase::Stopped);
  if (evaluation) return;
  view_.ShowDebugPhase(to);
  if (InSession(from) != InSession(to)) view_.EnableHoverHints(InSession(to));
  // A refusal is news of its phase only.
  if (!refusalShown_.isEmpty() && view_.DebugStatus() == refusalShown_) view_.SetDebugStatus(QString());
  refusalShown_.clear();
}

void TDebugPresenter::DebugRefused(const TDebugRefusal& refusal) {
  if (refusal.Unsupported) {
    if (tools_.Messages()) tools_.Messages()->AddMessageAndShow(refusal.Reason);
    return;
  }
  view_.SetDebugStatus(refusal.Reason);
  refusalShown_ = refusal.Reason;
}

void TDebugPresenter::DebugConnected() {
  view_.ForgetResolvedPaths();
  if (tools_.Breakpoints()) tools_.Breakpoints()->ClearResolutions();
  breakpointsNoted_.clear();
  breakpointsToNote_.clear();
  view_.SetDebugStatus(QString());
  view_.RepaintStatusBar();
}

void TDebugPresenter::DebugAttached(const QString& server, const QString& phpVersion,
                                    const QString& monitorVersion) {
  if (!tools_.Messages()) return;
  tools_.Messages()->AddMessage(QStringLiteral("[%1] PHP version (%2) Debugger version (%3) attached")
                                    .arg(server, phpVersion, monitorVersion));
}

void TDebugPresenter::DebugFileAnnounced(std::uint32_t key, const QString& name) {
  if (tools_.Messages()) {
    // A debugger that numbers no files (DBGp) gives no number.
    tools_.Messages()->AddMessage(
        QStringLiteral("[") + ServerName() + QStringLiteral("] File: ") + name +
        (key == 0 ? QString()
                  : QStringLiteral(" (") + QString::number(key, 16).toUpper() + QStringLiteral(")")));
  }
  ShowExecutionLine(-1);
}

void TDebugPresenter::DebugGetBreakpoints(const QString& fileName, QString& text) {
  // The enabled breakpoints of the named file, open or not.
  text = view_.BreakpointLinesFor(fileName);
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

void TDebugPresenter::DebugVariable(TVariableScope scope, const TDebugValue& value) {
  TfrmLocalVars* window = scope == TVariableScope::Auto ? tools_.AutoVariables() : tools_.LocalVariables();
  if (!window) return;
  // The window asks for members when the user opens a value.
  if (!window->OnMembersWanted) {
    window->OnMembersWanted = [this](const TDebugValue& v, int page) {
      return engine_ && engine_->FetchMembers(v, page);
    };
  }
  window->AddValue(value, scope == TVariableScope::This);
}

void TDebugPresenter::DebugMembers(const TValuePage& page) {
  if (tools_.LocalVariables()) tools_.LocalVariables()->AddMembers(page);
  if (tools_.AutoVariables()) tools_.AutoVariables()->AddMembers(page);
}

void TDebugPresenter::DebugError(std::uint8_t kind, int line, const QString& text) {
  ShowDebugFile();
  // The caret move's change notification comes now, not after the line is
  // coloured (it would clear the colour again).
  view_.GoToLine(line);
  const QString server = ServerName();
  const QString lineText = QString::number(line);
  QString message;
  switch (kind) {
    case 1:
    case 3:
      ClearErrorLine();
      errorLine_ = line;
      errorFile_ = view_.ShownFile();
      view_.SetErrorColours(errorFile_, line, true);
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
  view_.SetDebugStatus(QStringLiteral("Compiled with no errors"));
}

void TDebugPresenter::DebugTimedOut() {
  view_.SetDebugStatus(QStringLiteral("Debugger connection timed out"));
  view_.RepaintStatusBar();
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
  view_.RepaintStatusBar();
}

void TDebugPresenter::ShowExecutionLine(int line) {
  // The mark may have stayed in a file that is parked now.
  const TFileId shown = view_.ShownFile();
  if (executionFile_ && executionFile_ != shown) view_.SetExecutionMark(executionFile_, 0);
  executionFile_ = {};
  if (line == -1) {
    view_.SetExecutionMark(shown, 0);
    return;
  }
  view_.ShowLine(line);
  view_.SetExecutionMark(shown, line);
  executionFile_ = shown;
}

void TDebugPresenter::ShowDebugFile() {
  if (engine_) view_.ShowDebuggerFile(engine_->DebugFileName());
}

// ---- Watches ----------------------------------------------------------------------

void TDebugPresenter::ScheduleWatchUpdate() {
  if (watchUpdateScheduled_) return;
  watchUpdateScheduled_ = true;
  QTimer::singleShot(0, &context_, [this] {
    watchUpdateScheduled_ = false;
    Guard([this] { UpdateWatches(); });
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
  const TFileId file = view_.ShowFile(frame.FileName);
  if (!file)
    throw std::runtime_error((QStringLiteral("Can not open file:\r") + frame.FileName).toStdString());
  if (frame.Line < 1) return;
  view_.GoToLine(frame.Line);
  // The innermost frame stands where the execution mark is.
  if (index > 0) {
    view_.SetFrameMark(file, frame.Line);
    frameFile_ = file;
  }
  if (engine_) engine_->SelectFrame(index);
}

void TDebugPresenter::ScriptRunsOn() {
  ClearFrameMark();
  if (tools_.CallStack()) tools_.CallStack()->ClearFrames();
}

void TDebugPresenter::DebugBreakpointResolved(const QString& fileName, int line, bool resolved,
                                              int resolvedLine) {
  TfrmBreakpoints* window = tools_.Breakpoints();
  if (!window) return;
  QString text = QStringLiteral("not resolved yet");
  if (resolved)
    text = resolvedLine > 0 && resolvedLine != line ? QStringLiteral("resolved on line %1").arg(resolvedLine)
                                                    : QStringLiteral("resolved");
  window->SetResolution(fileName, line, text);
}

void TDebugPresenter::ClearFrameMark() {
  if (frameFile_) view_.SetFrameMark(frameFile_, 0);
  frameFile_ = {};
}

// ---- Error line ---------------------------------------------------------------------

void TDebugPresenter::ClearErrorLine() {
  if (errorLine_ == -1) return;
  // An error shown with no file shown left its colours in the editor as it was.
  view_.SetErrorColours(errorFile_, errorLine_, false);
  errorFile_ = {};
  errorLine_ = -1;
}

// ---- Session state --------------------------------------------------------------------

QString TDebugPresenter::ServerName() const { return engine_ ? engine_->ServerName() : QString(); }

bool TDebugPresenter::HoldsAllBreakpoints() const {
  return engine_ && engine_->Supports(TDebugCapability::AllBreakpointsPerFile);
}

TFileId TDebugPresenter::IfOpen(TFileId file) const { return view_.IsOpen(file) ? file : TFileId{}; }

TFileId TDebugPresenter::ErrorFile() const { return IfOpen(errorFile_); }

TFileId TDebugPresenter::ExecutionFile() const { return IfOpen(executionFile_); }

TFileId TDebugPresenter::FrameFile() const { return IfOpen(frameFile_); }
