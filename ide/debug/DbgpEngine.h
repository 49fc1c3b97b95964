// TDbgpEngine: the debug engine (DebugEngine.h) that speaks DBGp, with
// Xdebug 3 as its peer. It starts the interpreter with Xdebug for a script
// (or listens for scripts started elsewhere), reads the engine's packets
// (DbgpWire.h, DbgpMessage.h) into the engine's events, and sends the
// commands. QtCore and QtNetwork; no widgets.
//
// The session. The listener is Xdebug's own port (Port, 9003 unless set;
// 0 takes any free port, ListenPort() says which). On the init packet the
// engine sets its features (max_children one page, max_depth 2, the
// notifications of errors and resolved breakpoints; the script's output
// copied for a script the IDE did not start, whose output it cannot read
// otherwise), sends every file's breakpoints and steps into the first
// statement, where the script stops as it does under Vantrel. At each stop
// it asks for the stack and the locals, reads the automatic watches (the
// variables of the statement about to run and of the one just run) with
// property_get, which runs no user code, and then gives the stop's report
// as the line protocol's engine does: OnFile when the file changed,
// OnStopAtLine, OnCallStack, OnBeginAuto, the $this and local lines, the
// automatic watches, OnEndAuto. Variables come by their top level
// (OnVariable); FetchMembers asks property_get for a page of a value's
// members (kPageSize a page), which come with OnMembers.
// The variables of a file's top-level code are its globals, shown without
// the superglobals; its statements' variables are also the automatic
// watches.
//
// The phase: Starting from a launch until Xdebug connects (or the
// time-out), Running from the connection and after every continuation
// command, Stopped at each break, Ending once stop went (Reset, the end of
// the script, the end of a syntax check), Ended when the connection
// closes, then Idle, Listening or Starting.
//
// What Xdebug 3.2 cannot do: it reads commands only while the script
// stands (feature supports_async 0). A breakpoint changed while the script
// runs is sent at the next stop, and OnNotice says so once per run; pause
// is refused. An engine that answers supports_async 1 gets both at once.
// Run to cursor is a temporary breakpoint that the engine removes at the
// next stop, whichever breakpoint stops first (Xdebug only disables it).
//
// Paths: every path the engine sends goes through RemoteUri and every one
// it receives through LocalPath; path mappings belong there.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "DbgpMessage.h"
#include "DbgpValues.h"
#include "DbgpWire.h"
#include "DebugEngine.h"
#include "DebugPort.h"
#include "HeldConnections.h"

class QEventLoop;
class QProcess;
class QTcpServer;
class QTcpSocket;
class QTimer;

class TDbgpEngine : public TDebugEngine {
  Q_OBJECT

 public:
  static constexpr int kDefaultPort = 9003;

  explicit TDbgpEngine(QObject* parent = nullptr);
  ~TDbgpEngine() override;

  // ---- Settings (MonitorPath is unused: Xdebug is ExtensionPath) ----------
  // The port listened on; 0: any free one.
  int Port = kDefaultPort;
  // Loaded with -d zend_extension= for each start, unless the interpreter
  // loads Xdebug itself (ExtensionLoaded).
  QString ExtensionPath = QStringLiteral("xdebug.so");
  bool ExtensionLoaded = false;
  // The -d options that make a loaded Xdebug debug every request and
  // connect here: for the scripts the IDE starts and its web server.
  QStringList IniOptionsForRequests() const;
  // The web server loads Xdebug with those options and no monitor.
  void PrepareWebServer(TWebServerOptions& options) const override;
  QString ListeningNotice() const override;

  // ---- The engine -------------------------------------------------------------
  bool Supports(TDebugCapability capability) const override;
  void BreakpointsChanged() override;
  void SetListenMode(bool on) override;
  bool ListenMode() const override { return listenMode_; }
  TSessionTokens& SessionTokens() override { return tokens_; }
  QString ServerName() const override { return serverName_; }
  QString DebugFileName() const override { return fileName_; }

  // ---- State --------------------------------------------------------------------
  bool IsListening() const;
  bool IsConnected() const { return !socket_.isNull(); }
  // The port the listener holds (0 when it is closed).
  int ListenPort() const;
  // The engine's name and version from the init packet ("Xdebug 3.2.0").
  QString EngineVersion() const { return engineVersion_; }
  // Interval of the connection time-out in milliseconds (10000).
  void SetTimeoutInterval(int ms);
  // Connections waiting for their turn while a session is open.
  int HeldConnectionCount() const { return held_->Count(); }

 protected:
  void DoLaunch(const QString& scriptPath, const TLaunchOptions& options, bool syntaxCheck) override;
  bool DoContinue() override;
  bool DoStepOver() override;
  bool DoStepInto() override;
  bool DoStepOut() override;
  bool DoRunToLine(const QString& fileName, int line) override;
  bool DoReset() override;
  QString DoEvaluate(const QString& expression) override;
  QList<QPair<QString, QString>> DoEvaluateTree(const QString& expression) override;
  bool DoSelectFrame(int index) override;
  QString DoModify(const QString& expression, const QString& value) override;
  // property_set as Modify, then the value read back as EvaluateTree gives it.
  QList<QPair<QString, QString>> DoSetValue(const QString& expression, const QString& value) override;
  bool DoPause() override;
  bool DoFetchMembers(const TDebugValue& value, int page) override;

 private:
  using THandler = std::function<void(const dbgp::TMessage&)>;

  // The seam of path mappings: what goes out, what comes in.
  QString RemoteUri(const QString& localPath) const;
  QString LocalPath(const QString& uri) const;

  void CheckSyntaxOf(const QString& scriptPath, const TLaunchOptions& options);
  void OpenListener();
  void CloseListenerIfUnused();
  void SettlePhase();
  void Accept();
  void BeginSession(QTcpSocket* connection);
  void ServeNextHeld();
  void PostEnd(QTcpSocket* connection);
  void EndSession(QTcpSocket* connection);
  void Read();
  void Dispatch(const dbgp::TMessage& message);
  void Broken(const QString& why);

  // Sends a command; the handler gets its response. False when nothing was
  // sent (no connection).
  bool Send(const char* command, const QList<dbgp::TArgument>& arguments = {}, const QByteArray& data = {},
            THandler handler = {});
  // Sends and waits for the response (at most about two seconds, handling
  // events meanwhile); an empty message (Kind Unknown) when none came.
  dbgp::TMessage Ask(const char* command, const QList<dbgp::TArgument>& arguments = {},
                     const QByteArray& data = {});
  bool Resume(const char* command);

  void Opened(const dbgp::TMessage& init);
  void Continued(const dbgp::TMessage& response);
  void Stopped(const QString& uri, int line);
  void ReportError(const dbgp::TMessage& notify);
  void BreakpointResolved(const dbgp::TBreakpointInfo& info);
  // The stop's report, as it is held now.
  void GiveReport();
  void GiveFrameVariables();
  void GiveLocals(const std::vector<dbgp::TProperty>& locals, bool topLevel, int frame);
  void GiveVariable(TVariableScope scope, const dbgp::TProperty& property, int frame);
  static QString FullNameKey(int frame, const QString& expression);
  // The variables a statement of the file reads (the file read once per session).
  QList<QString> VariablesOnLine(const QString& path, int line);

  // Breakpoints: what the IDE wants set, against what the engine holds.
  struct TBreakpoint {
    QString Path;
    int Line = 0;
    QString Condition;
    int HitCount = 0;
    bool EveryHit = false;
    bool operator==(const TBreakpoint& o) const {
      return Path == o.Path && Line == o.Line && Condition == o.Condition && HitCount == o.HitCount &&
             EveryHit == o.EveryHit;
    }
  };
  struct TSetBreakpoint {
    TBreakpoint Wanted;
    QString Id;            // empty until breakpoint_set answered
    bool Removed = false;  // to be removed once its id is known
  };
  std::vector<TBreakpoint> WantedBreakpoints() const;
  void SendBreakpoints();
  void SetBreakpoint(const TBreakpoint& b);
  void RemoveBreakpoint(const QString& id);

  QTimer* timeout_;
  QTcpServer* server_;
  QPointer<QTcpSocket> socket_;
  THeldConnections* held_;
  dbgp::TPacketReader reader_;
  bool listenMode_ = false;
  TSessionTokens tokens_;
  QSet<qint64> launchedPids_;  // the interpreters this engine started

  // ---- The session (reset at each connection) ------------------------------
  struct TSession {
    bool Initialised = false;
    bool Async = false;                // supports_async 1
    bool NoticedWhileRunning = false;  // the breakpoint notice of this run
    bool BreakpointsPending = false;
    bool Detached = false;  // detach sent: the script ends undebugged
    int NextTransaction = 1;
    std::map<int, THandler> Handlers;
    std::vector<TSetBreakpoint> Breakpoints;
    // breakpoint_resolved may come before the answer that names the id.
    QHash<QString, dbgp::TBreakpointInfo> EarlyResolved;
    QString TemporaryId;            // run to cursor's breakpoint
    bool TemporaryPending = false;  // set, its id not known yet
    // The stop.
    int StopSerial = 0;
    int Line = 0;
    int PreviousLine = 0;
    QString PreviousFile;
    QString PreviousWhere;
    QString Where;                        // the innermost frame's function
    bool TopLevel = false;                // the innermost frame is a file's top-level code
    std::vector<dbgp::TProperty> Locals;  // with $this
    std::vector<dbgp::TProperty> Autos;
    int FrameShown = -1;  // the frame whose variables were asked for last
    bool FrameTopLevel = false;
    std::vector<dbgp::TProperty> FrameLocals;
    QHash<QString, QStringList> Sources;  // file lines, for the automatic watches
    // The engine's names of the values given at this stop, by frame and
    // expression: what property_get asks for.
    QHash<QString, QString> FullNames;
  };
  TSession session_;
  QString fileName_;
  QString serverName_;
  QString engineVersion_;
  QEventLoop* wait_ = nullptr;                  // the running Ask's
  std::unique_ptr<TProcessOutput> lintOutput_;  // of the syntax check
};
