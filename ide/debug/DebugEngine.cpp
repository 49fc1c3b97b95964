#include "DebugEngine.h"

#include <QLoggingCategory>

#include "WebServer.h"

Q_LOGGING_CATEGORY(lcDebugPhase, "kestrin.debug.phase", QtWarningMsg)

TDebugEngine::TDebugEngine(QObject* parent) : QObject(parent) {}

TDebugEngine::~TDebugEngine() = default;

void TDebugEngine::ClearEvents() {
  OnPhaseChanged = nullptr;
  OnRefused = nullptr;
  OnFile = nullptr;
  OnStopAtLine = nullptr;
  OnHello = nullptr;
  OnBeginAuto = nullptr;
  OnEndAuto = nullptr;
  OnThis = nullptr;
  OnLocal = nullptr;
  OnAuto = nullptr;
  OnConnect = nullptr;
  OnDisconnect = nullptr;
  OnReady = nullptr;
  OnWatch = nullptr;
  OnError = nullptr;
  OnGetBreakpoints = nullptr;
  OnGetConditions = nullptr;
  OnGetBreakpointFiles = nullptr;
  OnCallStack = nullptr;
  OnFrameVariables = nullptr;
  OnConditionFailed = nullptr;
  OnSyntaxChecked = nullptr;
  OnTimeout = nullptr;
  OnNotice = nullptr;
  OnBreakpointResolved = nullptr;
  OnVariable = nullptr;
  OnMembers = nullptr;
  Output = {};
}

void TDebugEngine::PrepareWebServer(TWebServerOptions& options) const { options.MonitorPath = MonitorPath; }

void TDebugEngine::SetPhase(TDebugPhase to) {
  if (to == phase_) return;
  const TDebugPhase from = phase_;
  phase_ = to;
  if (IsAllowedTransition(from, to)) {
    qCInfo(lcDebugPhase, "%s -> %s", qUtf8Printable(PhaseName(from)), qUtf8Printable(PhaseName(to)));
  } else {
    qCWarning(lcDebugPhase, "%s -> %s is no allowed transition", qUtf8Printable(PhaseName(from)),
              qUtf8Printable(PhaseName(to)));
  }
  Raise(OnPhaseChanged, from, to);
}

bool TDebugEngine::Admits(TDebugCommand command) {
  TDebugRefusal refusal{command, CommandRefusal(command, phase_), false};
  if (refusal.Reason.isEmpty()) {
    const std::optional<TDebugCapability> needs = CapabilityFor(command);
    if (!needs || Supports(*needs)) return true;
    refusal.Reason = UnsupportedText(command);
    refusal.Unsupported = true;
  }
  qCInfo(lcDebugPhase, "in %s: %s", qUtf8Printable(PhaseName(phase_)), qUtf8Printable(refusal.Reason));
  Raise(OnRefused, refusal);
  return false;
}

bool TDebugEngine::Sent(TDebugCommand command, bool sent) {
  if (sent) SetPhase(PhaseAfter(command, phase_));
  return sent;
}

// ---- Commands --------------------------------------------------------------------

bool TDebugEngine::Launch(const QString& scriptPath, const TLaunchOptions& options) {
  if (!Admits(TDebugCommand::Launch)) return false;
  DoLaunch(scriptPath, options, false);
  return true;
}

bool TDebugEngine::CheckSyntax(const QString& scriptPath, const TLaunchOptions& options) {
  if (!Admits(TDebugCommand::Launch)) return false;
  DoLaunch(scriptPath, options, true);
  return true;
}

bool TDebugEngine::Continue() {
  return Admits(TDebugCommand::Continue) && Sent(TDebugCommand::Continue, DoContinue());
}

bool TDebugEngine::StepOver() {
  return Admits(TDebugCommand::StepOver) && Sent(TDebugCommand::StepOver, DoStepOver());
}

bool TDebugEngine::StepInto() {
  return Admits(TDebugCommand::StepInto) && Sent(TDebugCommand::StepInto, DoStepInto());
}

bool TDebugEngine::StepOut() {
  return Admits(TDebugCommand::StepOut) && Sent(TDebugCommand::StepOut, DoStepOut());
}

bool TDebugEngine::RunToLine(const QString& fileName, int line) {
  return Admits(TDebugCommand::RunToLine) && Sent(TDebugCommand::RunToLine, DoRunToLine(fileName, line));
}

bool TDebugEngine::Reset() { return Admits(TDebugCommand::Reset) && Sent(TDebugCommand::Reset, DoReset()); }

bool TDebugEngine::FetchMembers(const TDebugValue& value, int page) {
  return page >= 0 && Admits(TDebugCommand::FetchMembers) && DoFetchMembers(value, page);
}

bool TDebugEngine::SelectFrame(int index) {
  return Admits(TDebugCommand::SelectFrame) && DoSelectFrame(index);
}

bool TDebugEngine::Pause() { return Admits(TDebugCommand::Pause) && DoPause(); }

template <typename Result>
Result TDebugEngine::Evaluating(TDebugCommand command, const std::function<Result()>& evaluate) {
  if (!Admits(command)) return {};
  SetPhase(TDebugPhase::Evaluating);
  // The wait handles events: the session may end or the script be reset
  // meanwhile, and that phase stays.
  struct Back {
    TDebugEngine& engine;
    ~Back() {
      if (engine.phase_ == TDebugPhase::Evaluating) engine.SetPhase(TDebugPhase::Stopped);
    }
  } back{*this};
  return evaluate();
}

QString TDebugEngine::Evaluate(const QString& expression) {
  return Evaluating<QString>(TDebugCommand::Evaluate, [&] { return DoEvaluate(expression); });
}

QString TDebugEngine::Modify(const QString& expression, const QString& value) {
  if (!Supports(TDebugCapability::ModifyValues)) return {};
  return Evaluating<QString>(TDebugCommand::SetValue, [&] { return DoModify(expression, value); });
}

QList<QPair<QString, QString>> TDebugEngine::EvaluateTree(const QString& expression) {
  return Evaluating<QList<QPair<QString, QString>>>(TDebugCommand::Evaluate,
                                                    [&] { return DoEvaluateTree(expression); });
}

QList<QPair<QString, QString>> TDebugEngine::SetValue(const QString& expression, const QString& value) {
  // A line protocol would take a line break as the end of the command.
  if (expression.trimmed().isEmpty() || value.trimmed().isEmpty() || value.contains(QLatin1Char('\n')) ||
      value.contains(QLatin1Char('\r')))
    return {};
  return Evaluating<QList<QPair<QString, QString>>>(TDebugCommand::SetValue,
                                                    [&] { return DoSetValue(expression, value.trimmed()); });
}

// ---- Error kinds -------------------------------------------------------------------

std::uint8_t TDebugEngine::ErrorKindOf(int phpErrorType) {
  switch (phpErrorType) {
    case 1: return 1;      // E_ERROR
    case 2: return 2;      // E_WARNING
    case 4: return 3;      // E_PARSE
    case 8: return 4;      // E_NOTICE
    case 16: return 5;     // E_CORE_ERROR
    case 32: return 6;     // E_CORE_WARNING
    case 64: return 1;     // E_COMPILE_ERROR
    case 256: return 1;    // E_USER_ERROR
    case 4096: return 1;   // E_RECOVERABLE_ERROR
    case 128: return 2;    // E_COMPILE_WARNING
    case 512: return 2;    // E_USER_WARNING
    case 1024: return 4;   // E_USER_NOTICE
    case 2048: return 4;   // E_STRICT
    case 8192: return 4;   // E_DEPRECATED
    case 16384: return 4;  // E_USER_DEPRECATED
    default: return 0;
  }
}

QString TDebugEngine::ErrorKindName(int kind) {
  switch (kind) {
    case 1: return QStringLiteral("Fatal");
    case 2: return QStringLiteral("Warning");
    case 3: return QStringLiteral("Parse");
    case 4: return QStringLiteral("Notice");
    case 5: return QStringLiteral("Core Error");
    case 6: return QStringLiteral("Core Warning");
    default: return {};
  }
}
