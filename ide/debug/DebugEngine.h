// TDebugEngine: a debugger as the IDE's windows know it, whatever protocol it
// speaks. The windows hold an engine, call its commands, ask its phase and
// capabilities and handle its events; the line protocol's controller
// (TdmdDebug, dmDebug.h) is one implementation.
//
// The phase. Every engine keeps one phase (DebugPhase.h) and moves it only
// through SetPhase, which logs each transition (category
// "kestrin.debug.phase", at info level) and warns about one outside the
// table; OnPhaseChanged follows. The commands below move it themselves once
// they are sent (Running after the ones that resume the script, Ending
// after Reset, Evaluating for the length of an evaluation); what the peer
// reports (connection, stop, end) the engine moves.
//
// The commands. Each asks Admits first: one that the phase does not allow,
// or that needs a capability the engine lacks now, is not sent, and
// OnRefused says why; the command then answers false (or an empty value).
// The engine's own implementations (the Do... functions) are reached only
// through them.
//
// The capabilities may change during a session (the line protocol learns
// at the opening whether its monitor has the fast path's debugger).
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

#include "DebugPhase.h"
#include "DebugValue.h"
#include "FileBreakpoints.h"
#include "ScriptProcess.h"
#include "SessionSecret.h"
#include "StackFrame.h"

struct TWebServerOptions;

// A command that was not sent, and why: the phase does not allow it
// (Unsupported false, the status bar's text) or the engine cannot do it
// (Unsupported true, "Step out needs a debugger that knows it").
struct TDebugRefusal {
  TDebugCommand Command = TDebugCommand::Launch;
  QString Reason;
  bool Unsupported = false;
};

class TDebugEngine : public QObject {
  Q_OBJECT

 public:
  explicit TDebugEngine(QObject* parent = nullptr);
  ~TDebugEngine() override;

  // ---- Events. An empty one is skipped. --------------------------------------
  std::function<void(TDebugPhase from, TDebugPhase to)> OnPhaseChanged;
  std::function<void(const TDebugRefusal& refusal)> OnRefused;
  // The script stands in another file; `key` is the peer's number for it
  // (0 when it has none).
  std::function<void(std::uint32_t key, const QString& fileName)> OnFile;
  std::function<void(int line)> OnStopAtLine;
  std::function<void(const QString& serverName, const QString& phpVersion, const QString& monitorVersion)>
      OnHello;
  // A stop's report: its variables come between the two.
  std::function<void()> OnBeginAuto;
  std::function<void()> OnEndAuto;
  std::function<void(const QString& expression, const QString& value)> OnThis;
  std::function<void(const QString& expression, const QString& value)> OnLocal;
  std::function<void(const QString& expression, const QString& value)> OnAuto;
  // An engine that gives values by pages (PagedValues) reports each
  // variable of a stop (and of a frame asked for) here instead, by its top
  // level: its members come with OnMembers once FetchMembers asks for them.
  std::function<void(TVariableScope scope, const TDebugValue& value)> OnVariable;
  std::function<void(const TValuePage& page)> OnMembers;
  std::function<void()> OnConnect;
  std::function<void()> OnDisconnect;
  std::function<void()> OnReady;
  // An answer line that no evaluation waits for.
  std::function<void(const QString& expression, const QString& value)> OnWatch;
  std::function<void(std::uint8_t kind, int line, const QString& text)> OnError;
  // Asked before the breakpoints of one file are sent: `text` comes in empty
  // and goes out as the file's enabled breakpoint lines, 1-based, separated
  // by single spaces.
  std::function<void(const QString& fileName, QString& text)> OnGetBreakpoints;
  // Asked after them: the conditions and hit counts of the file's enabled
  // breakpoints; `out` comes in empty.
  std::function<void(const QString& fileName, QList<TBreakpointCondition>& out)> OnGetConditions;
  // Asked by an engine that holds every file's breakpoints: `files` comes in
  // empty and goes out as every file that has breakpoints.
  std::function<void(QList<TFileBreakpoints>& files)> OnGetBreakpointFiles;
  // The stop's call stack, innermost first, and how many outer frames the
  // peer left out.
  std::function<void(const QList<TStackFrame>& frames, int omitted)> OnCallStack;
  // The answer to SelectFrame begins; the frame's variables follow as locals.
  std::function<void(int index)> OnFrameVariables;
  // The condition of the breakpoint on `line` did not compile or threw; the
  // script stopped there.
  std::function<void(int line, const QString& message)> OnConditionFailed;
  std::function<void()> OnSyntaxChecked;
  std::function<void()> OnTimeout;
  // What the user should know about the debug port: a listener that other
  // hosts can reach, a connection closed because it did not prove the
  // session secret.
  std::function<void(const QString& text)> OnNotice;
  // Where the debugger placed a breakpoint set on `line` of a file: on
  // `resolvedLine` (which may be another line: the next statement), or
  // nowhere yet (resolved false: the file is not compiled, or no statement
  // is there).
  std::function<void(const QString& fileName, int line, bool resolved, int resolvedLine)>
      OnBreakpointResolved;
  // The interpreters the engine starts: their command line, output and exit
  // status.
  TProcessOutput Output;
  // Unassigns every event and the output's reports (their handler goes).
  void ClearEvents();

  // ---- Settings ----------------------------------------------------------------
  // The interpreter, the debugger extension it loads, and the address the
  // listener binds (empty or unparsable: 127.0.0.1).
  QString MonitorPath;
  QString InterpreterPath;
  QString ListenAddress;
  // Makes a web server started for debugging load this engine's debugger
  // (the options' interpreter and document root are set): the line
  // protocol's monitor with its configuration file (MonitorPath), unless an
  // engine says otherwise.
  virtual void PrepareWebServer(TWebServerOptions& options) const;
  // What the messages window says when listening is turned on, for an
  // engine whose debuggers prove no session secret; empty: the secret's
  // configuration line is shown.
  virtual QString ListeningNotice() const { return {}; }

  // ---- Phase and capabilities ------------------------------------------------
  TDebugPhase Phase() const { return phase_; }
  virtual bool Supports(TDebugCapability capability) const = 0;
  // Whether the command may be sent now; when not, OnRefused says why.
  bool Admits(TDebugCommand command);

  // ---- Commands ------------------------------------------------------------------
  // A debug run or a syntax check of a script; the interpreter starts in the
  // options' working directory, or in its own. A start that fails, or a
  // debug port that cannot be opened, throws std::runtime_error "Could not
  // launch debugger\rError %d: %s".
  bool Launch(const QString& scriptPath, const TLaunchOptions& options = {});
  bool CheckSyntax(const QString& scriptPath, const TLaunchOptions& options = {});
  bool Continue();
  bool StepOver();
  bool StepInto();
  bool StepOut();
  // Runs to a line of a file once; the breakpoints on the way still stop.
  bool RunToLine(const QString& fileName, int line);
  bool Reset();
  // The value of an expression where the script stands (empty when none
  // came within about a second), or every line of the answer: the
  // expression's own first, its elements after it.
  QString Evaluate(const QString& expression);
  QList<QPair<QString, QString>> EvaluateTree(const QString& expression);
  // Sets a variable (a name, an element, a member) to the value of a PHP
  // expression where the script stands (in the frame shown), and answers
  // its new value, or "Error: ..."; empty when nothing came, or when the
  // engine cannot (ModifyValues).
  QString Modify(const QString& expression, const QString& value);
  // Gives the variable, element or property that expression names (as the
  // variables windows name them) the value of a PHP expression where the
  // script stands, then reads it back: its lines as EvaluateTree gives
  // them, empty when it was not set (a value of more than one line, no
  // answer in time).
  QList<QPair<QString, QString>> SetValue(const QString& expression, const QString& value);
  // Asks for the variables of a frame of the stop's call stack (0 innermost).
  bool SelectFrame(int index);
  // Stops the running script where it is (an engine that reads commands
  // while the script runs).
  bool Pause();
  // Asks for page `page` (0 first) of the members of a value this session's
  // OnVariable or OnMembers gave; they come with OnMembers. False when
  // nothing was asked (the phase, or an engine without PagedValues).
  bool FetchMembers(const TDebugValue& value, int page);
  // The breakpoints changed: an engine that holds every file's breakpoints
  // sends the changes now (while the script stands or runs); the others
  // send a file's breakpoints when the script resumes or enters it.
  virtual void BreakpointsChanged() = 0;

  // ---- Listening and the session ---------------------------------------------
  // Listening for debuggers the IDE did not start (web requests): while on,
  // the listener stays open between sessions. Turning it on when the port
  // cannot be opened throws as a launch does and leaves it off.
  virtual void SetListenMode(bool on) = 0;
  virtual bool ListenMode() const = 0;
  // Who may connect: the tokens issued to the programs the IDE starts and
  // the one of the settings.
  virtual TSessionTokens& SessionTokens() = 0;
  // The server name the peer gave, empty between sessions; the file the
  // script stands in.
  virtual QString ServerName() const = 0;
  virtual QString DebugFileName() const = 0;

  // The kind of a PHP error type (E_ERROR and its like 1, warnings 2,
  // E_PARSE 3, notices 4, E_CORE_ERROR 5, E_CORE_WARNING 6, others 0) and
  // the kind's name ("Fatal", ...).
  static std::uint8_t ErrorKindOf(int phpErrorType);
  static QString ErrorKindName(int kind);

 protected:
  void SetPhase(TDebugPhase to);

  // The engine's commands, each reached once Admits let it through; true
  // when it was sent. A launch moves the phase itself.
  virtual void DoLaunch(const QString& scriptPath, const TLaunchOptions& options, bool syntaxCheck) = 0;
  virtual bool DoContinue() = 0;
  virtual bool DoStepOver() = 0;
  virtual bool DoStepInto() = 0;
  virtual bool DoStepOut() = 0;
  virtual bool DoRunToLine(const QString& fileName, int line) = 0;
  virtual bool DoReset() = 0;
  virtual QString DoEvaluate(const QString& expression) = 0;
  virtual QList<QPair<QString, QString>> DoEvaluateTree(const QString& expression) = 0;
  virtual QList<QPair<QString, QString>> DoSetValue(const QString& expression, const QString& value) = 0;
  virtual bool DoSelectFrame(int index) = 0;
  virtual bool DoPause() { return false; }
  virtual QString DoModify(const QString&, const QString&) { return {}; }
  virtual bool DoFetchMembers(const TDebugValue&, int) { return false; }

  template <typename... Args, typename... Values>
  static void Raise(const std::function<void(Args...)>& event, Values&&... values) {
    if (event) event(std::forward<Values>(values)...);
  }

 private:
  // A command that was sent moves the phase on.
  bool Sent(TDebugCommand command, bool sent);
  // The phase of an evaluation, given back when it ends.
  template <typename Result>
  Result Evaluating(TDebugCommand command, const std::function<Result()>& evaluate);

  TDebugPhase phase_ = TDebugPhase::Idle;
};
