#include "DbgpEngine.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include "DebugPort.h"
#include "WebServer.h"

Q_LOGGING_CATEGORY(lcDbgp, "kestrin.debug.dbgp", QtWarningMsg)

namespace {

constexpr int kTimeoutInterval = 10000;  // ms to wait for Xdebug after a launch
constexpr int kAskWait = 2000;           // ms a question waits for its answer
constexpr int kStartWait = 10000;        // ms for the interpreter's exec
// Deeper levels than this come as "..." until the user opens them.
constexpr int kMaxDepth = 2;
// A value's text beyond this many bytes is cut by the engine.
constexpr int kMaxData = 65536;
// Source files read for the automatic watches: larger ones are not.
constexpr qint64 kMaxSourceSize = qint64(8) << 20;

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

using dbgp::TArgument;
using dbgp::TMessage;
using dbgp::TProperty;

}  // namespace

TDbgpEngine::TDbgpEngine(QObject* parent)
    : TDebugEngine(parent),
      timeout_(new QTimer(this)),
      server_(new QTcpServer(this)),
      held_(new THeldConnections(this)) {
  timeout_->setSingleShot(true);
  timeout_->setInterval(kTimeoutInterval);
  connect(timeout_, &QTimer::timeout, this, [this] {
    CloseListenerIfUnused();
    SettlePhase();
    Raise(OnTimeout);
  });
  connect(server_, &QTcpServer::newConnection, this, &TDbgpEngine::Accept);
}

TDbgpEngine::~TDbgpEngine() {
  timeout_->stop();
  if (wait_) wait_->quit();
  auto drop = [this](QTcpSocket* socket) {
    if (!socket) return;
    socket->disconnect(this);
    socket->abort();
    delete socket;
  };
  drop(socket_.data());
  held_->CloseAll();
  server_->close();
  const auto processes = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
  for (QProcess* process : processes) {
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(kStartWait);
    }
    delete process;
  }
}

// ---- Paths ----------------------------------------------------------------------

QString TDbgpEngine::RemoteUri(const QString& localPath) const { return dbgp::FileUri(localPath); }

QString TDbgpEngine::LocalPath(const QString& uri) const { return dbgp::PathOfUri(uri); }

// ---- Settings and capabilities ---------------------------------------------------

QStringList TDbgpEngine::IniOptionsForRequests() const {
  const QHostAddress host = debugport::ListenHostAddress(ListenAddress);
  QStringList options;
  if (!ExtensionLoaded) options << QStringLiteral("zend_extension=") + ExtensionPath;
  options << QStringLiteral("xdebug.mode=debug") << QStringLiteral("xdebug.start_with_request=yes")
          << QStringLiteral("xdebug.client_host=") +
                 (host == QHostAddress(QHostAddress::AnyIPv4) ? QStringLiteral("127.0.0.1") : host.toString())
          << QStringLiteral("xdebug.client_port=") + QString::number(ListenPort() > 0 ? ListenPort() : Port);
  return options;
}

void TDbgpEngine::PrepareWebServer(TWebServerOptions& options) const {
  options.MonitorPath.clear();
  options.Launch.IniOptions += IniOptionsForRequests();
}

QString TDbgpEngine::ListeningNotice() const {
  return QStringLiteral(
             "Listening for Xdebug on %1 port %2. A script debugs here with xdebug.mode=debug, "
             "xdebug.client_host=%1, xdebug.client_port=%2 and the XDEBUG_SESSION cookie "
             "(or xdebug.start_with_request=yes)")
      .arg(debugport::ListenHostAddress(ListenAddress).toString())
      .arg(ListenPort() > 0 ? ListenPort() : Port);
}

bool TDbgpEngine::Supports(TDebugCapability capability) const {
  switch (capability) {
    case TDebugCapability::StepOut:
    case TDebugCapability::RunToLine:
    case TDebugCapability::FrameVariables:
    case TDebugCapability::AllBreakpointsPerFile:
    case TDebugCapability::BreakpointConditions:
    case TDebugCapability::PagedValues:
    case TDebugCapability::ModifyValues: return true;
    case TDebugCapability::BreakpointsWhileRunning:
    case TDebugCapability::PauseWhileRunning: return session_.Async;
  }
  return false;
}

bool TDbgpEngine::IsListening() const { return server_->isListening(); }

int TDbgpEngine::ListenPort() const { return server_->isListening() ? server_->serverPort() : 0; }

void TDbgpEngine::SetTimeoutInterval(int ms) { timeout_->setInterval(ms); }

// ---- Launch and listener ---------------------------------------------------------

void TDbgpEngine::DoLaunch(const QString& scriptPath, const TLaunchOptions& options, bool syntaxCheck) {
  if (socket_) PostEnd(socket_);
  if (syntaxCheck) {
    CheckSyntaxOf(scriptPath, options);
    return;
  }
  OpenListener();
  QProcess* process =
      debugport::NewInterpreter(this, InterpreterPath,
                                IniOptionArguments(options.IniOptions + IniOptionsForRequests()) +
                                    QStringList{scriptPath} + options.Arguments,
                                options, Output);
  ApplyEnvironment(*process, options.Environment);
  try {
    debugport::StartInterpreter(process);
  } catch (...) {
    CloseListenerIfUnused();
    throw;
  }
  launchedPids_.insert(process->processId());
  connect(process, &QProcess::finished, this,
          [this, pid = process->processId()] { launchedPids_.remove(pid); });
  timeout_->start();
  SettlePhase();
}

namespace {

// The last error `php -l` printed ("Parse error: <message> in <file> on
// line <n>", display_errors on standard output); false when none.
bool LintError(const QString& output, QString& type, QString& message, QString& file, int& line) {
  static const QRegularExpression error(
      QStringLiteral("^(?:PHP )?((?:Parse|Fatal) error):\\s+(.*) in (.*) on line (\\d+)\\s*$"),
      QRegularExpression::MultilineOption);
  QRegularExpressionMatchIterator it = error.globalMatch(output);
  bool found = false;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    type = m.captured(1);
    message = m.captured(2);
    file = m.captured(3);
    line = m.captured(4).toInt();
    found = true;
  }
  return found;
}

// What a syntax check keeps of the checker's output.
constexpr qsizetype kMaxLintOutput = 65536;

}  // namespace

// Xdebug connects only once the script runs, which a script that does not
// compile never does: the check is the interpreter's own (`php -l`, which
// runs nothing), its verdict given as the line protocol's check gives it.
void TDbgpEngine::CheckSyntaxOf(const QString& scriptPath, const TLaunchOptions& options) {
  auto text = std::make_shared<QString>();
  // The reports go to Output as a run's do, and are read for the verdict;
  // they must outlive the process (one check at a time).
  lintOutput_ = std::make_unique<TProcessOutput>(Output);
  TProcessOutput& output = *lintOutput_;
  output.OnText = [this, text](const QString& chunk, bool isError) {
    if (text->size() < kMaxLintOutput) *text += chunk.left(kMaxLintOutput - text->size());
    Raise(Output.OnText, chunk, isError);
  };
  output.OnFinished = [this, text, scriptPath](int exitCode, bool crashed) {
    Raise(Output.OnFinished, exitCode, crashed);
    timeout_->stop();
    QString type, message, file;
    int line = 0;
    serverName_ = QStringLiteral("localhost");
    if (LintError(*text, type, message, file, line)) {
      fileName_ = QFileInfo(file).isRelative()
                      ? QFileInfo(scriptPath).absolutePath() + QLatin1Char('/') + file
                      : file;
      Raise(OnFile, 0u, QString(fileName_));
      Raise(OnError, dbgp::ErrorKindOfType(type), line, message);
    } else if (exitCode == 0 && !crashed) {
      fileName_ = scriptPath;
      Raise(OnSyntaxChecked);
    }
    CloseListenerIfUnused();
    SettlePhase();
  };
  TLaunchOptions inFolder = options;
  if (inFolder.WorkingDirectory.isEmpty()) inFolder.WorkingDirectory = QFileInfo(scriptPath).absolutePath();
  QProcess* process = debugport::NewInterpreter(
      this, InterpreterPath,
      IniOptionArguments(options.IniOptions + QStringList{QStringLiteral("display_errors=stdout"),
                                                          QStringLiteral("log_errors=0"),
                                                          QStringLiteral("html_errors=0")}) +
          QStringList{QStringLiteral("-l"), scriptPath},
      inFolder, output);
  ApplyEnvironment(*process, options.Environment);
  debugport::StartInterpreter(process);
  // Starting until its verdict, as a launch waits for its debugger.
  timeout_->start();
  SettlePhase();
}

void TDbgpEngine::OpenListener() {
  debugport::Listen(*server_, ListenAddress, quint16(std::clamp(Port, 0, 65535)),
                    [this](const QString& text) { Raise(OnNotice, text); });
}

void TDbgpEngine::CloseListenerIfUnused() {
  if (!listenMode_ && !timeout_->isActive() && !socket_ && held_->IsEmpty()) server_->close();
}

void TDbgpEngine::SettlePhase() {
  if (socket_) return;
  if (timeout_->isActive())
    SetPhase(TDebugPhase::Starting);
  else
    SetPhase(server_->isListening() ? TDebugPhase::Listening : TDebugPhase::Idle);
}

void TDbgpEngine::SetListenMode(bool on) {
  if (on == listenMode_) return;
  if (on) {
    OpenListener();
    listenMode_ = true;
  } else {
    listenMode_ = false;
    CloseListenerIfUnused();
  }
  SettlePhase();
}

// ---- Connection -------------------------------------------------------------------

void TDbgpEngine::Accept() {
  while (QTcpSocket* connection = server_->nextPendingConnection()) {
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!socket_ && held_->IsEmpty()) {
      BeginSession(connection);
      continue;
    }
    // Xdebug waits for the IDE's first command: it gets its session when
    // the ones before it have ended.
    if (held_->Hold(connection)) continue;
    qCWarning(lcDbgp, "more than %d debuggers waiting; closing the newest", THeldConnections::kMaxHeld);
    connection->abort();
    connection->deleteLater();
  }
}

void TDbgpEngine::BeginSession(QTcpSocket* connection) {
  connection->disconnect(this);
  timeout_->stop();
  socket_ = connection;
  reader_.Clear();
  session_ = TSession();
  fileName_.clear();
  const QHostAddress peer = connection->peerAddress();
  serverName_ = peer.isLoopback() ? QStringLiteral("localhost") : peer.toString();
  debugport::WatchSession(
      connection, this, [this] { Read(); }, [this, connection] { PostEnd(connection); });
  SetPhase(TDebugPhase::Running);
  Raise(OnConnect);
}

void TDbgpEngine::ServeNextHeld() {
  while (!socket_) {
    QTcpSocket* next = held_->TakeNext();
    if (!next) return;
    BeginSession(next);
  }
}

void TDbgpEngine::PostEnd(QTcpSocket* connection) {
  QPointer<QTcpSocket> target(connection);
  QMetaObject::invokeMethod(
      this, [this, target] { EndSession(target); }, Qt::QueuedConnection);
}

void TDbgpEngine::EndSession(QTcpSocket* connection) {
  if (!connection || connection != socket_) return;
  Read();  // what came before the close belongs to the session
  if (connection != socket_) return;
  socket_ = nullptr;
  connection->disconnect(this);
  connection->abort();
  connection->deleteLater();
  reader_.Clear();
  const bool stopped = session_.Initialised;
  session_.Handlers.clear();
  CloseListenerIfUnused();
  if (wait_) wait_->quit();
  SetPhase(TDebugPhase::Ended);
  if (!stopped) qCInfo(lcDbgp, "the connection closed before the init packet");
  Raise(OnDisconnect);
  fileName_.clear();
  serverName_.clear();
  session_ = TSession();
  SettlePhase();
  if (!held_->IsEmpty()) QMetaObject::invokeMethod(this, &TDbgpEngine::ServeNextHeld, Qt::QueuedConnection);
}

void TDbgpEngine::Broken(const QString& why) {
  qCWarning(lcDbgp, "closing the debug connection: %s", qUtf8Printable(why));
  Raise(OnNotice, QStringLiteral("[%1] Closed the debug connection: the debugger sent %2")
                      .arg(serverName_.isEmpty() ? QStringLiteral("localhost") : serverName_, why));
  if (socket_) {
    socket_->abort();
    PostEnd(socket_);
  }
}

void TDbgpEngine::Read() {
  QTcpSocket* connection = socket_;
  // A connection closed for a broken stream is read no more.
  if (!connection || !connection->isOpen()) return;
  if (!reader_.Append(connection->readAll())) return;
  QByteArray xml;
  // A handler may wait (Ask) and read on meanwhile: every packet is taken
  // from the one reader, so the order holds.
  while (socket_ == connection && reader_.Next(xml)) {
    const TMessage message = dbgp::ParseMessage(xml);
    if (message.Kind == TMessage::TKind::Unknown) {
      Broken(QStringLiteral("a packet that is no DBGp (%1)").arg(message.ParseError));
      return;
    }
    Dispatch(message);
  }
  if (reader_.Broken()) Broken(reader_.Error());
}

void TDbgpEngine::Dispatch(const TMessage& m) {
  switch (m.Kind) {
    case TMessage::TKind::Init: Opened(m); break;
    case TMessage::TKind::Response: {
      // The script has ended (run to its end, or stop, whose answer comes
      // twice: "stopped", then "stopping"): Xdebug waits for the last word,
      // and detach lets it go.
      if (m.Status == QLatin1String(dbgp::kStatusStopping) && !session_.Detached) {
        session_.Detached = true;
        if (Send(dbgp::kDetach) && Phase() != TDebugPhase::Ending) SetPhase(TDebugPhase::Ending);
      }
      const auto it = session_.Handlers.find(m.TransactionId);
      if (it == session_.Handlers.end()) {
        qCInfo(lcDbgp, "a response no command waits for: %s %d", qUtf8Printable(m.Command), m.TransactionId);
        break;
      }
      const THandler handler = std::move(it->second);
      session_.Handlers.erase(it);
      if (handler) handler(m);
      break;
    }
    case TMessage::TKind::Stream:
      // The copy of the output of a script the IDE did not start.
      if (Output.OnText)
        Output.OnText(QString::fromUtf8(m.StreamData), m.StreamType == QLatin1String("stderr"));
      break;
    case TMessage::TKind::Notify:
      if (m.NotifyName == QLatin1String("error"))
        ReportError(m);
      else if (m.NotifyName == QLatin1String("breakpoint_resolved"))
        for (const dbgp::TBreakpointInfo& info : m.Breakpoints) BreakpointResolved(info);
      break;
    case TMessage::TKind::Unknown: break;
  }
}

// ---- Sending ----------------------------------------------------------------------

bool TDbgpEngine::Send(const char* command, const QList<TArgument>& arguments, const QByteArray& data,
                       THandler handler) {
  if (!socket_) return false;
  const int id = session_.NextTransaction++;
  session_.Handlers[id] = std::move(handler);
  socket_->write(dbgp::CommandBytes(command, id, arguments, data));
  return true;
}

TMessage TDbgpEngine::Ask(const char* command, const QList<TArgument>& arguments, const QByteArray& data) {
  // One question waits at a time: a second one from inside the wait would
  // end the first one's loop.
  if (wait_) return {};
  TMessage answer;
  bool answered = false;
  QEventLoop loop;
  if (!Send(command, arguments, data, [&](const TMessage& m) {
        answer = m;
        answered = true;
        loop.quit();
      }))
    return {};
  const int id = session_.NextTransaction - 1;
  wait_ = &loop;
  QTimer::singleShot(kAskWait, &loop, &QEventLoop::quit);
  loop.exec();
  wait_ = nullptr;
  // A late answer finds no handler that refers to this frame.
  if (!answered) session_.Handlers[id] = {};
  return answer;
}

// ---- The opening ------------------------------------------------------------------

void TDbgpEngine::Opened(const TMessage& init) {
  if (session_.Initialised) return;  // only the first one counts
  session_.Initialised = true;
  engineVersion_ = (init.EngineName + QLatin1Char(' ') + init.EngineVersion).trimmed();
  Raise(OnHello, QString(serverName_), init.LanguageVersion, engineVersion_);
  const bool launched = launchedPids_.contains(init.AppId.toLongLong());
  auto feature = [this](const char* name, const QString& value) {
    Send(dbgp::kFeatureSet, {{'n', QString::fromLatin1(name)}, {'v', value}});
  };
  feature("max_children", QString::number(dbgp::kPageSize));
  feature("max_depth", QString::number(kMaxDepth));
  feature("max_data", QString::number(kMaxData));
  feature("notify_ok", QStringLiteral("1"));
  feature("resolved_breakpoints", QStringLiteral("1"));
  feature("extended_properties", QStringLiteral("1"));
  Send(dbgp::kFeatureGet, {{'n', QStringLiteral("supports_async")}}, {},
       [this](const TMessage& m) { session_.Async = m.Supported && m.Text.trimmed() == QLatin1String("1"); });
  // A started script's output is read from its process; another's is
  // copied to the IDE.
  Send(dbgp::kStdout, {{'c', launched ? QStringLiteral("0") : QStringLiteral("1")}});
  SendBreakpoints();
  // The first statement is the first stop, as under the line protocol.
  Send(dbgp::kStepInto, {}, {}, [this](const TMessage& m) { Continued(m); });
}

// ---- Continuation -----------------------------------------------------------------

bool TDbgpEngine::Resume(const char* command) {
  session_.NoticedWhileRunning = false;
  return Send(command, {}, {}, [this](const TMessage& m) { Continued(m); });
}

bool TDbgpEngine::DoContinue() { return Resume(dbgp::kRun); }
bool TDbgpEngine::DoStepOver() { return Resume(dbgp::kStepOver); }
bool TDbgpEngine::DoStepInto() { return Resume(dbgp::kStepInto); }
bool TDbgpEngine::DoStepOut() { return Resume(dbgp::kStepOut); }

bool TDbgpEngine::DoRunToLine(const QString& fileName, int line) {
  if (!socket_ || line < 1 || fileName.isEmpty()) return false;
  if (!session_.TemporaryId.isEmpty()) RemoveBreakpoint(std::exchange(session_.TemporaryId, {}));
  session_.TemporaryPending = true;
  Send(dbgp::kBreakpointSet,
       {{'t', QStringLiteral("line")}, {'f', RemoteUri(fileName)}, {'n', QString::number(line)}, {'r', "1"}},
       {}, [this](const TMessage& m) {
         session_.TemporaryPending = false;
         // Stopped meanwhile somewhere else: it goes at once.
         if (Phase() == TDebugPhase::Running)
           session_.TemporaryId = m.BreakpointId;
         else if (!m.BreakpointId.isEmpty())
           RemoveBreakpoint(m.BreakpointId);
       });
  return Resume(dbgp::kRun);
}

bool TDbgpEngine::DoReset() {
  if (!socket_) return false;
  // With supports_async 0 a running script reads it at its next stop.
  return Send(dbgp::kStop);
}

bool TDbgpEngine::DoPause() { return session_.Async && Send(dbgp::kBreak); }

void TDbgpEngine::Continued(const TMessage& m) {
  if (m.ErrorCode != 0) {
    qCWarning(lcDbgp, "%s failed: %d %s", qUtf8Printable(m.Command), m.ErrorCode,
              qUtf8Printable(m.ErrorMessage));
    if (Phase() == TDebugPhase::Running) SetPhase(TDebugPhase::Stopped);
    return;
  }
  if (m.Status == QLatin1String(dbgp::kStatusBreak)) {
    Stopped(m.MessageUri, m.MessageLine);
  }
  // "stopping" was answered in Dispatch; "stopped" ends with the connection.
}

void TDbgpEngine::Stopped(const QString& uri, int line) {
  TSession& s = session_;
  ++s.StopSerial;
  const int serial = s.StopSerial;
  // Run to cursor's breakpoint goes at the first stop after it, whichever.
  if (!s.TemporaryId.isEmpty()) RemoveBreakpoint(std::exchange(s.TemporaryId, {}));
  if (s.BreakpointsPending) SendBreakpoints();
  const QString path = uri.isEmpty() ? fileName_ : LocalPath(uri);
  s.PreviousFile = fileName_;
  s.PreviousLine = s.Line;
  s.PreviousWhere = s.Where;
  s.Line = std::max(0, line);
  s.FrameShown = -1;
  s.FullNames.clear();
  if (path != fileName_) {
    fileName_ = path;
    Raise(OnFile, 0u, QString(path));
  }
  SetPhase(TDebugPhase::Stopped);
  Raise(OnStopAtLine, s.Line);
  // The questions go at once; the answers come in their order.
  Send(dbgp::kStackGet, {}, {}, [this, serial](const TMessage& m) {
    if (serial != session_.StopSerial) return;
    QList<TStackFrame> frames;
    for (const dbgp::TStackEntry& e : m.Stack)
      frames.append(TStackFrame{e.Where, LocalPath(e.FileUri), e.Line});
    session_.Where = m.Stack.empty() ? QString() : m.Stack.front().Where;
    session_.TopLevel = m.Stack.empty() || m.Stack.front().Where == QLatin1String("{main}") ||
                        m.Stack.front().Where.startsWith(QLatin1String("include")) ||
                        m.Stack.front().Where.startsWith(QLatin1String("require"));
    Raise(OnCallStack, frames, 0);
  });
  Send(dbgp::kContextGet, {{'d', QStringLiteral("0")}, {'c', QStringLiteral("0")}}, {},
       [this, serial](const TMessage& m) {
         if (serial == session_.StopSerial) session_.Locals = m.Properties;
       });
  // The automatic watches: the statement about to run and the one just run
  // (when it ran in this frame of this file).
  QList<QString> names = VariablesOnLine(path, s.Line);
  if (s.PreviousFile == path && s.PreviousLine > 0 && s.PreviousLine != s.Line)
    for (const QString& name : VariablesOnLine(path, s.PreviousLine))
      if (!names.contains(name)) names.append(name);
  s.Autos.clear();
  for (const QString& name : names) {
    Send(dbgp::kPropertyGet, {{'n', name}, {'d', QStringLiteral("0")}, {'c', QStringLiteral("0")}}, {},
         [this, serial](const TMessage& m) {
           if (serial != session_.StopSerial || m.ErrorCode != 0 || m.Properties.empty()) return;
           session_.Autos.push_back(m.Properties.front());
         });
  }
  // The last answer gives the report.
  Send(dbgp::kStackGet, {{'d', QStringLiteral("0")}}, {}, [this, serial](const TMessage&) {
    if (serial == session_.StopSerial) GiveReport();
  });
}

void TDbgpEngine::GiveReport() {
  TSession& s = session_;
  Raise(OnBeginAuto);
  GiveLocals(s.Locals, s.TopLevel, 0);
  for (const TProperty& p : s.Autos) GiveVariable(TVariableScope::Auto, p, 0);
  Raise(OnEndAuto);
}

QList<QString> TDbgpEngine::VariablesOnLine(const QString& path, int line) {
  if (line < 1 || path.isEmpty()) return {};
  auto it = session_.Sources.find(path);
  if (it == session_.Sources.end()) {
    QStringList lines;
    QFile file(path);
    if (QFileInfo(path).isFile() && file.size() <= kMaxSourceSize && file.open(QIODevice::ReadOnly))
      lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    it = session_.Sources.insert(path, lines);
  }
  if (line > it->size()) return {};
  return dbgp::StatementVariables(it->at(line - 1));
}

// ---- Frames, pages, evaluations ---------------------------------------------------

bool TDbgpEngine::DoSelectFrame(int index) {
  if (index < 0) return false;
  const int serial = session_.StopSerial;
  return Send(dbgp::kStackGet, {{'d', QString::number(index)}}, {}, [this, serial, index](const TMessage& m) {
    if (serial != session_.StopSerial) return;
    const bool topLevel = m.Stack.empty() || m.Stack.front().Where == QLatin1String("{main}");
    Send(dbgp::kContextGet, {{'d', QString::number(index)}, {'c', QStringLiteral("0")}}, {},
         [this, serial, index, topLevel](const TMessage& c) {
           if (serial != session_.StopSerial) return;
           session_.FrameShown = index;
           session_.FrameTopLevel = topLevel;
           session_.FrameLocals = c.Properties;
           GiveFrameVariables();
         });
  });
}

void TDbgpEngine::GiveFrameVariables() {
  const TSession& s = session_;
  Raise(OnFrameVariables, s.FrameShown);
  GiveLocals(s.FrameLocals, s.FrameTopLevel, s.FrameShown);
}

namespace {

// PHP's superglobals: in every scope, never a variable of the code at hand.
bool IsSuperglobal(const QString& name) {
  static constexpr const char* kNames[] = {"$GLOBALS", "$_SERVER",  "$_GET",     "$_POST", "$_FILES",
                                           "$_COOKIE", "$_SESSION", "$_REQUEST", "$_ENV"};
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return name == QLatin1String(n); });
}

}  // namespace

void TDbgpEngine::GiveLocals(const std::vector<TProperty>& locals, bool topLevel, int frame) {
  // The function's variables first, then $this, as the line protocol
  // reports them; top-level code's are its globals without the
  // superglobals.
  for (const bool thisPass : {false, true}) {
    for (const TProperty& p : locals) {
      const bool isThis = p.Name == QLatin1String("$this");
      if (isThis != thisPass || (topLevel && IsSuperglobal(p.Name))) continue;
      GiveVariable(isThis ? TVariableScope::This : TVariableScope::Local, p, frame);
    }
  }
}

void TDbgpEngine::GiveVariable(TVariableScope scope, const TProperty& p, int frame) {
  if (!dbgp::IsShown(p)) return;
  const TDebugValue value = dbgp::DebugValueOf(p, p.Name, frame);
  if (!p.FullName.isEmpty()) session_.FullNames.insert(FullNameKey(frame, p.Name), p.FullName);
  Raise(OnVariable, scope, value);
}

QString TDbgpEngine::FullNameKey(int frame, const QString& expression) {
  return QString::number(frame) + QLatin1Char('\n') + expression;
}

bool TDbgpEngine::DoFetchMembers(const TDebugValue& value, int page) {
  if (value.Expression.isEmpty() || value.Frame < 0) return false;
  // The engine's own name for it where it gave one: a key with quotes or
  // odd bytes is written its way.
  const QString fullName =
      session_.FullNames.value(FullNameKey(value.Frame, value.Expression), value.Expression);
  const int serial = session_.StopSerial;
  return Send(dbgp::kPropertyGet,
              {{'n', fullName},
               {'d', QString::number(value.Frame)},
               {'c', QStringLiteral("0")},
               {'p', QString::number(page)}},
              {}, [this, serial, value, page](const TMessage& m) {
                if (serial != session_.StopSerial) return;
                // A value the engine cannot read (gone, or never there)
                // answers with no members.
                TProperty none;
                const TProperty& answer =
                    m.ErrorCode == 0 && !m.Properties.empty() ? m.Properties.front() : none;
                for (const TProperty& child : answer.Children)
                  if (!child.FullName.isEmpty())
                    session_.FullNames.insert(
                        FullNameKey(value.Frame, dbgp::ChildExpression(value.Expression, answer, child)),
                        child.FullName);
                Raise(OnMembers, dbgp::MemberPageOf(value, page, answer));
              });
}

QString TDbgpEngine::DoEvaluate(const QString& expression) {
  const TMessage m = Ask(dbgp::kEval, {}, Utf8(expression));
  if (m.Kind != TMessage::TKind::Response) return {};
  if (m.ErrorCode != 0) return QStringLiteral("Error: ") + m.ErrorMessage;
  return m.Properties.empty() ? QString() : dbgp::ValueText(m.Properties.front());
}

QString TDbgpEngine::DoModify(const QString& expression, const QString& value) {
  // Xdebug evaluates the data as PHP: "5", "'text'", "[1, 2]".
  const TMessage set = Ask(dbgp::kPropertySet,
                           {{'n', expression},
                            {'d', QString::number(std::max(0, session_.FrameShown))},
                            {'c', QStringLiteral("0")}},
                           Utf8(value));
  if (set.Kind != TMessage::TKind::Response) return {};
  if (set.ErrorCode != 0 || !set.Success)
    return QStringLiteral("Error: ") +
           (set.ErrorMessage.isEmpty() ? QStringLiteral("the value was not set") : set.ErrorMessage);
  return DoEvaluate(expression);
}

QList<QPair<QString, QString>> TDbgpEngine::DoSetValue(const QString& expression, const QString& value) {
  const QString set = DoModify(expression, value);
  if (set.isEmpty() || set.startsWith(QStringLiteral("Error: "))) return {};
  return DoEvaluateTree(expression);
}

QList<QPair<QString, QString>> TDbgpEngine::DoEvaluateTree(const QString& expression) {
  const TMessage m = Ask(dbgp::kEval, {}, Utf8(expression));
  if (m.Kind != TMessage::TKind::Response) return {};
  if (m.ErrorCode != 0) return {{expression, QStringLiteral("Error: ") + m.ErrorMessage}};
  if (m.Properties.empty()) return {{expression, QString()}};
  dbgp::TLines lines;
  dbgp::AppendLines(m.Properties.front(), expression, lines);
  if (lines.isEmpty()) lines.append({expression, QString()});
  return lines;
}

// ---- Errors -------------------------------------------------------------------------

void TDbgpEngine::ReportError(const TMessage& m) {
  const QString path = LocalPath(m.MessageUri);
  if (!path.isEmpty() && path != fileName_) {
    fileName_ = path;
    Raise(OnFile, 0u, QString(path));
  }
  // One line in the messages window: a peer may send the whole text, an
  // uncaught exception's stack trace included.
  const QString text = m.MessageText.section(QLatin1Char('\n'), 0, 0).trimmed();
  Raise(OnError, dbgp::ErrorKindOfType(m.MessageType), std::max(0, m.MessageLine), text);
}

// ---- Breakpoints ------------------------------------------------------------------

std::vector<TDbgpEngine::TBreakpoint> TDbgpEngine::WantedBreakpoints() const {
  std::vector<TBreakpoint> wanted;
  if (!OnGetBreakpointFiles) return wanted;
  QList<TFileBreakpoints> files;
  OnGetBreakpointFiles(files);
  for (const TFileBreakpoints& file : files) {
    if (file.Path.isEmpty()) continue;
    for (int line : file.Lines) {
      if (line < 1) continue;
      TBreakpoint b{file.Path, line, {}, 0, false};
      for (const TBreakpointCondition& c : file.Conditions)
        if (c.Line == line) {
          b.Condition = c.Condition;
          b.HitCount = c.HitCount;
          b.EveryHit = c.EveryHit;
        }
      if (std::find(wanted.begin(), wanted.end(), b) == wanted.end()) wanted.push_back(b);
    }
  }
  return wanted;
}

void TDbgpEngine::BreakpointsChanged() {
  if (!socket_ || !session_.Initialised) return;
  if (Phase() == TDebugPhase::Running && !session_.Async) {
    session_.BreakpointsPending = true;
    if (!session_.NoticedWhileRunning) {
      session_.NoticedWhileRunning = true;
      Raise(OnNotice,
            QStringLiteral("[%1] %2 reads commands only while the script stands: the breakpoints "
                           "changed now are set at its next stop")
                .arg(serverName_, engineVersion_.isEmpty() ? QStringLiteral("The debugger")
                                                           : engineVersion_.section(QLatin1Char(' '), 0, 0)));
    }
    return;
  }
  SendBreakpoints();
}

void TDbgpEngine::SendBreakpoints() {
  session_.BreakpointsPending = false;
  const std::vector<TBreakpoint> wanted = WantedBreakpoints();
  std::vector<TSetBreakpoint>& held = session_.Breakpoints;
  for (TSetBreakpoint& h : held) {
    if (h.Removed || std::find(wanted.begin(), wanted.end(), h.Wanted) != wanted.end()) continue;
    h.Removed = true;
    if (!h.Id.isEmpty()) RemoveBreakpoint(h.Id);
  }
  std::erase_if(held, [](const TSetBreakpoint& h) { return h.Removed && !h.Id.isEmpty(); });
  for (const TBreakpoint& b : wanted) {
    const bool set = std::any_of(held.begin(), held.end(),
                                 [&](const TSetBreakpoint& h) { return !h.Removed && h.Wanted == b; });
    if (!set) SetBreakpoint(b);
  }
}

void TDbgpEngine::SetBreakpoint(const TBreakpoint& b) {
  QList<TArgument> arguments{
      {'t', b.Condition.isEmpty() ? QStringLiteral("line") : QStringLiteral("conditional")},
      {'f', RemoteUri(b.Path)},
      {'n', QString::number(b.Line)}};
  if (b.HitCount > 0)
    arguments << TArgument{'h', QString::number(b.HitCount)}
              << TArgument{'o', b.EveryHit ? QStringLiteral("%") : QStringLiteral("==")};
  session_.Breakpoints.push_back(TSetBreakpoint{b, {}, false});
  Send(dbgp::kBreakpointSet, arguments, b.Condition.isEmpty() ? QByteArray() : Utf8(b.Condition),
       [this, b](const TMessage& m) {
         auto& held = session_.Breakpoints;
         const auto it = std::find_if(held.begin(), held.end(), [&](const TSetBreakpoint& h) {
           return h.Id.isEmpty() && h.Wanted == b;
         });
         if (it == held.end()) return;
         if (m.ErrorCode != 0 || m.BreakpointId.isEmpty()) {
           Raise(OnNotice, QStringLiteral("[%1] The breakpoint on line %2 of %3 was not set: %4")
                               .arg(serverName_)
                               .arg(b.Line)
                               .arg(b.Path, m.ErrorMessage));
           held.erase(it);
           return;
         }
         it->Id = m.BreakpointId;
         if (it->Removed) {
           RemoveBreakpoint(it->Id);
           held.erase(it);
           return;
         }
         const auto early = session_.EarlyResolved.constFind(m.BreakpointId);
         if (early != session_.EarlyResolved.constEnd()) {
           const dbgp::TBreakpointInfo info = *early;
           session_.EarlyResolved.erase(early);
           BreakpointResolved(info);
         } else if (m.Resolved == QLatin1String("unresolved")) {
           Raise(OnBreakpointResolved, QString(b.Path), b.Line, false, 0);
         }
       });
}

void TDbgpEngine::RemoveBreakpoint(const QString& id) { Send(dbgp::kBreakpointRemove, {{'d', id}}); }

void TDbgpEngine::BreakpointResolved(const dbgp::TBreakpointInfo& info) {
  for (const TSetBreakpoint& h : session_.Breakpoints) {
    if (h.Id != info.Id) continue;
    Raise(OnBreakpointResolved, QString(h.Wanted.Path), h.Wanted.Line,
          info.Resolved == QLatin1String("resolved"), info.Line);
    return;
  }
  // Not answered yet: kept for the answer (bounded by the breakpoints set).
  if (!info.Id.isEmpty() && session_.EarlyResolved.size() < qsizetype(session_.Breakpoints.size()) + 1)
    session_.EarlyResolved.insert(info.Id, info);
}
