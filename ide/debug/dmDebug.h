// TdmdDebug: the line protocol's debug engine (DebugEngine.h). It starts
// the PHP interpreter with the monitor for a script, listens for the
// monitor's connection, splits and dispatches the incoming lines into the
// engine's events and sends the debugger commands. No window, no widgets:
// QtCore and QtNetwork.
//
// The phase: Starting from a launch until the monitor connects (or the
// time-out), Running from the connection and after every command that
// resumes the script, Stopped from each STMT, Ending once STOP went (Reset,
// the end of a syntax check), Ended when the connection closes, and then
// Idle, Listening or Starting after what the listener and the timer do.
// The Send... functions below are the wire commands: they send whatever the
// phase (the protocol's tests drive them so); the windows use the engine's
// commands, which ask the phase first.
//
// The fast path. On the session's first HELO the controller offers it
// (FAST); a monitor that answers FAST puts the session in the fast path,
// one that never answers keeps the original conversation, line for line
// (an original monitor drops the offer as an unknown line). In the fast
// path the controller keeps the monitor's breakpoints of every file by
// path: right after the answer it sends BRKF for every file that
// OnGetBreakpointFiles names, and SendBreakpointChanges sends BRKF for
// each file whose enabled lines (or their conditions and hit counts, BRKC
// after the BRKF) differ from the ones last sent (a file no longer named
// gets "none"), while the script stands or runs. GO and OVER
// then go without the SETB before them, and FILE, which the monitor sends
// only when it stops in another file, is answered with SETB as before. A
// syntax check offers the fast path too but never sends breakpoints.
//
// The debugger of the fast path (only once the monitor answered FAST): the
// call stack of every stop comes with OnCallStack once its report block is
// complete; SendStepOut, SendRunTo and RequestFrameVariables send their
// commands (the frame's LOCL and THIS lines come through OnLocal and OnThis
// after OnFrameVariables); after the breakpoints of a file the conditions
// and hit counts of its enabled breakpoints follow (OnGetConditions), and a
// condition that failed in the monitor comes with OnConditionFailed. These
// are the capabilities StepOut, RunToLine, FrameVariables,
// AllBreakpointsPerFile, BreakpointConditions and BreakpointsWhileRunning;
// the protocol has no pause and no value changes. The controller offers its version of the fast
// path (4) and speaks the lower of that and the monitor's: from version 2 a
// stop's variables come by their top level with OnVariable, and
// FetchMembers asks for a page of a value's members (MEMB), which come with
// OnMembers (PagedValues); from version 3 a stop's block says SAME for the
// lines of the last stop's that came again, and the controller dispatches
// them as if they had come; from version 4 an evaluation that failed
// answers with why (WTCF), which is its value (WatchFailures).
#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DebugEngine.h"
#include "DebugPort.h"
#include "HeldConnections.h"
#include "Lines.h"
#include "Protocol.h"

class QEventLoop;
class QProcess;
class QTcpServer;
class QTcpSocket;
class QTimer;

class TdmdDebug : public TDebugEngine {
  Q_OBJECT

 public:
  explicit TdmdDebug(QObject* parent = nullptr);
  ~TdmdDebug() override;

  // The wire commands. Without a connection they send nothing; each answers
  // whether its line went.
  // Both start "InterpreterPath [-d key=value ...] -z MonitorPath scriptPath
  // [arguments]" and wait for the monitor; without a working directory in
  // the options the interpreter starts in its own directory. A start that
  // fails, or a debug port that cannot be opened, throws std::runtime_error
  // "Could not launch debugger\rError %d: %s".
  void StartDebugRun(const QString& scriptPath, const TLaunchOptions& options = {});
  void StartSyntaxCheck(const QString& scriptPath, const TLaunchOptions& options = {});
  bool SendGo();
  bool SendStepOver();
  bool SendTraceInto();
  bool SendStop();
  bool SendWatchRequest(const QString& expression);
  // Fast path only (otherwise nothing is sent; false): step out, run to a
  // line of a file once, the locals and $this of a frame (0 innermost).
  bool SendStepOut();
  bool SendRunTo(const QString& fileName, int line);
  bool RequestFrameVariables(int index);
  // Fast path: BRKF for every file whose breakpoints changed since they
  // were last sent. Outside it, and in a syntax check, nothing.
  void SendBreakpointChanges();
  // Sends SETW and handles events until the answer for the expression or the
  // ENDW closing an answer arrives, at most about one second. Returns the
  // value text, or an empty string: at once when nothing could be sent (no
  // connection, a line too long for the monitor) or when called from inside
  // another evaluation's wait.
  QString EvaluateExpression(const QString& expression);
  // The same wait for the whole answer, up to its ENDW: every WTCH line of
  // it (expression and value), the expression's own first and its elements
  // after it. Empty when nothing came or nothing could be sent.
  QList<QPair<QString, QString>> EvaluateWatch(const QString& expression);

  // The engine.
  bool Supports(TDebugCapability capability) const override;
  void BreakpointsChanged() override { SendBreakpointChanges(); }

  // Listening for monitors that the IDE did not start (web requests): while
  // on, the listener stays open between sessions and no time-out closes it.
  // Turning it on when the port cannot be opened throws as a launch does
  // and leaves it off. Turning it off closes the listener unless a launch
  // waits for its monitor or a session is open or held; a held session goes on.
  void SetListenMode(bool on) override;
  bool ListenMode() const override { return m_listenMode; }
  // Who may connect: every connection is judged as it is accepted
  // (PeerAdmission.h). One that has to prove a session token is not served
  // before it has (TProvingConnection); at most kMaxProving prove at once.
  // Monitors that connect while a session is open are held, bounded, and
  // each becomes the session in its turn, oldest first (HeldConnections.h).
  // A connection refused or closed is said through OnNotice, with why.
  // The user sees them as waiting sessions and picks one to debug next,
  // lets one run (DTCH for a monitor in the fast path; closed before the
  // IDE's first command for the others) or ends one (STOP); at most
  // SessionLimit wait.
  int HeldConnectionCount() const { return m_held->Count(); }
  QList<TWaitingSession> WaitingSessions() const override;
  bool ActOnWaitingSession(quint64 id, TWaitingAction action) override;
  int ProvingConnectionCount() const { return int(m_proving.size()); }
  static constexpr int kMaxProving = 16;
  // How long a monitor has for its proof (TSessionOpening::kProofWaitMs).
  void SetProofWait(int ms) { m_proofWaitMs = ms; }
  // How long a held monitor may wait for its turn (THeldConnections::kWaitMs).
  void SetHeldWaitLimit(int ms) { m_held->SetWaitLimit(ms); }

  // The session secret: every interpreter this controller starts gets a
  // token of its own in its environment (KESTRIN_SESSION_TOKEN); other
  // programs that start the monitor (the web server) are issued theirs
  // here, and listen mode accepts the token of the settings as well. While
  // any token is accepted, the fast path's offer carries a challenge, and a
  // monitor that answers it without the right proof within a second is
  // closed; one that never answers FAST keeps the original conversation.
  TSessionTokens& SessionTokens() override { return m_tokens; }

  // State.
  bool IsListening() const;
  bool IsConnected() const { return !MonitorSocket.isNull(); }
  std::uint32_t DebugFileKey() const { return m_debugFileKey; }
  QString DebugFileName() const override { return m_debugFileName; }
  bool IsSyntaxCheck() const { return m_isSyntaxCheck; }
  // The monitor answered the offer of the fast path.
  bool IsFastPath() const { return m_fastPath; }
  QString PendingWatch() const { return m_pendingWatch; }
  QString WatchResult() const { return m_watchResult; }
  QString ServerName() const override { return m_serverName; }

  // Interval of the connection time-out in milliseconds (10000).
  int TimeoutInterval() const;
  void SetTimeoutInterval(int ms);

 protected:
  void DoLaunch(const QString& scriptPath, const TLaunchOptions& options, bool syntaxCheck) override;
  quint16 DefaultPort() const override { return proto::kPort; }
  void PathMapChanged() override;
  bool DoContinue() override { return SendGo(); }
  bool DoStepOver() override { return SendStepOver(); }
  bool DoStepInto() override { return SendTraceInto(); }
  bool DoStepOut() override { return SendStepOut(); }
  bool DoRunToLine(const QString& fileName, int line) override { return SendRunTo(fileName, line); }
  bool DoReset() override { return SendStop(); }
  QString DoEvaluate(const QString& expression) override { return EvaluateExpression(expression); }
  QList<QPair<QString, QString>> DoEvaluateTree(const QString& expression) override {
    return EvaluateWatch(expression);
  }
  bool DoSelectFrame(int index) override { return RequestFrameVariables(index); }
  bool DoFetchMembers(const TDebugValue& value, int page) override;
  // The assignment is an evaluation of "expression = value", as Evaluate's
  // "$x = ..." is; then the expression is read back.
  QList<QPair<QString, QString>> DoSetValue(const QString& expression, const QString& value) override;

 private:
  void LaunchInterpreter(const QString& scriptPath, const TLaunchOptions& options);
  // A new connection, judged: served, made to prove a token, or closed.
  void Admit(QTcpSocket* connection);
  void Prove(QTcpSocket* connection, const QString& peer, const QList<QByteArray>& tokens);
  // An admitted connection: the session, or held until its turn.
  void Serve(QTcpSocket* connection);
  // Closes a connection that is no session, saying why.
  void CloseUnserved(QTcpSocket* connection, const QString& notice);
  // A connection that proved its token (TProvingConnection) begins with
  // its opening done.
  void BeginSession(QTcpSocket* connection);
  void ServeNextHeld();
  void OpenListener();
  void CloseListener();
  // Closes the listener unless listening is on, a launch waits for its
  // monitor, or a session is open or held.
  void CloseListenerIfUnused();
  // Outside a session: Starting while a launch waits, Listening while the
  // listener is open, else Idle.
  void SettlePhase();
  bool SendCommand(const std::string& line);  // false when nothing was sent
  void SendBreakpoints();
  // Fast path: BRKC for each condition; false when one could not be sent.
  bool SendConditions(const QList<TBreakpointCondition>& conditions);
  // The fast path's opening: the offer sent on HELO, and the check of the
  // monitor's answer (true: the session is in the fast path; a monitor
  // that did not prove the secret is closed).
  std::string FastOffer();
  bool FastAnswerAccepted(const proto::MonitorLine& answer);
  void Refuse(QTcpSocket* connection);
  void ResetFastPath();
  void DispatchLine(std::string line);
  void DispatchOne(std::string line);
  // One line of an evaluation's answer (WTCH, or WTCF with its message as
  // the value): taken by the evaluation that waits for it, else OnWatch.
  void TakeWatchLine(const QString& expression, const QString& value);
  void PostDisconnect(QTcpSocket* connection);
  void EndSession(QTcpSocket* connection);
  void ReadMonitor();
  void DispatchPending();
  void DropEndlessLine();
  bool PagedValues() const { return m_fastPath && m_fastVersion >= proto::kPagedValuesVersion; }
  bool WatchFailures() const { return m_fastPath && m_fastVersion >= proto::kWatchFailuresVersion; }
  static TDebugValue ValueOf(const proto::MonitorLine& line, int frame);
  void RaiseVariable(TVariableScope scope, const proto::MonitorLine& line);

  void tmrDebugTimeoutTimer();
  void sockDebugAccept();

  QTimer* tmrDebugTimeout;
  QTcpServer* sockDebug;
  QPointer<QTcpSocket> MonitorSocket;
  THeldConnections* m_held;               // waiting their turn, oldest first
  QList<QPointer<QTcpSocket>> m_proving;  // proving a token, not served yet
  int m_proofWaitMs = TSessionOpening::kProofWaitMs;
  bool m_listenMode = false;
  proto::LineSplitter RecvBuffer;
  bool m_discardingLine = false;  // inside a line too long to keep

  std::uint32_t m_debugFileKey = 0;
  QString m_debugFileName;    // as the windows know it
  QString m_debugServerFile;  // as the monitor named it
  bool m_isSyntaxCheck = false;
  bool m_fastPath = false;         // and answered
  std::int32_t m_fastVersion = 0;  // the version both speak
  bool m_sessionStarted = false;   // the session's monitor is a process the IDE started
  // Values by pages (fast path version 2): the frame the locals now coming
  // were read in, and the page of members coming in.
  int m_valuesFrame = 0;
  bool m_pageOpen = false;
  TValuePage m_page;
  // Changed-only reports (version 3): the last stop's block as it came
  // (escaped), and the one coming in.
  struct TStopBlock {
    bool Open = false;
    std::vector<std::string> Last;
    std::vector<std::string> Current;
  } m_stopBlock;
  QList<TStackFrame> m_frames;  // the stop's call stack, while its block comes in
  int m_omittedFrames = 0;
  // Fast path: per server path, the lines of the last BRKF sent (sorted, unique)
  // and the conditions sent after it.
  struct TSentBreakpoints {
    QList<int> Lines;
    QList<TBreakpointCondition> Conditions;
    bool operator==(const TSentBreakpoints&) const = default;
  };
  std::map<QString, TSentBreakpoints> m_sentBreakpoints;
  TSessionTokens m_tokens;
  TSessionOpening m_opening;
  bool m_sendingChanges = false;    // SendBreakpointChanges runs
  bool m_changedMeanwhile = false;  // and was asked again from inside
  QString m_pendingWatch;
  QString m_watchResult;
  QString m_serverName;
  bool m_watchAwaited = false;  // an evaluation waits for its answer
  bool m_watchAnswered = false;
  bool m_watchCollecting = false;  // EvaluateWatch takes every line
  QList<QPair<QString, QString>> m_watchLines;
  QEventLoop* m_evalLoop = nullptr;  // the running evaluation's wait
};
