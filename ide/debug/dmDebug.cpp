#include "dmDebug.h"

#include "DebugPort.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "PeerAdmission.h"
#include "ProvingConnection.h"

Q_LOGGING_CATEGORY(lcDebugSession, "kestrin.debug", QtWarningMsg)

namespace {

constexpr int kTimeoutInterval = 10000;  // ms to wait for the monitor
constexpr int kEvaluateWait = 1000;      // ms an evaluation waits at most
constexpr int kStartWait = 10000;        // ms for the interpreter's exec
// The property that marks a connection held by a process the IDE started.
constexpr char kStartedByIde[] = "kestrinStartedByIde";
// An unfinished line longer than this is dropped up to its line feed.
constexpr std::size_t kMaxLineLength = std::size_t(16) << 20;

QString Utf8(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

QString PeerAddressText(const QTcpSocket& connection) {
  return QStringLiteral("%1:%2").arg(connection.peerAddress().toString()).arg(connection.peerPort());
}

std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TdmdDebug::TdmdDebug(QObject* parent)
    : TDebugEngine(parent),
      tmrDebugTimeout(new QTimer(this)),
      sockDebug(new QTcpServer(this)),
      m_held(new THeldConnections(this)) {
  MonitorPath = QStringLiteral("Vantrel.dll");
  InterpreterPath = QStringLiteral("D:\\PHP4\\php.exe");
  tmrDebugTimeout->setObjectName(QStringLiteral("tmrDebugTimeout"));
  tmrDebugTimeout->setSingleShot(true);
  tmrDebugTimeout->setInterval(kTimeoutInterval);
  connect(tmrDebugTimeout, &QTimer::timeout, this, &TdmdDebug::tmrDebugTimeoutTimer);
  sockDebug->setObjectName(QStringLiteral("sockDebug"));
  connect(sockDebug, &QTcpServer::newConnection, this, &TdmdDebug::sockDebugAccept);
  m_held->OnChanged = [this] { Raise(OnSessionsChanged); };
  m_held->OnWaitedTooLong = [this](QTcpSocket& connection) {
    Raise(OnNotice, QStringLiteral("Closed the debug connection from %1: it waited %2 s for its turn")
                        .arg(PeerAddressText(connection))
                        .arg(m_held->WaitLimit() / 1000.0));
  };
}

TdmdDebug::~TdmdDebug() {
  // No events from here on: their handlers may already be gone.
  tmrDebugTimeout->stop();
  if (m_evalLoop) m_evalLoop->quit();
  if (QTcpSocket* socket = MonitorSocket) {
    MonitorSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    delete socket;
  }
  m_held->CloseAll();
  for (const QPointer<QTcpSocket>& proving : std::exchange(m_proving, {})) {
    if (!proving) continue;
    // Its opening goes first, so that closing it reports nothing here.
    qDeleteAll(proving->findChildren<TProvingConnection*>(QString(), Qt::FindDirectChildrenOnly));
    proving->abort();
    delete proving.data();
  }
  sockDebug->close();
  // Interpreters still running are ended and reaped.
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

// ---- Commands --------------------------------------------------------------

void TdmdDebug::StartDebugRun(const QString& scriptPath, const TLaunchOptions& options) {
  m_isSyntaxCheck = false;
  LaunchInterpreter(scriptPath, options);
}

void TdmdDebug::StartSyntaxCheck(const QString& scriptPath, const TLaunchOptions& options) {
  m_isSyntaxCheck = true;
  LaunchInterpreter(scriptPath, options);
}

void TdmdDebug::DoLaunch(const QString& scriptPath, const TLaunchOptions& options, bool syntaxCheck) {
  if (syntaxCheck)
    StartSyntaxCheck(scriptPath, options);
  else
    StartDebugRun(scriptPath, options);
}

bool TdmdDebug::SendGo() {
  // In the fast path the monitor holds every file's breakpoints already.
  if (m_fastPath)
    SendBreakpointChanges();
  else
    SendBreakpoints();
  return SendCommand(proto::commandLine(proto::kGo));
}

bool TdmdDebug::SendStepOver() {
  if (m_fastPath)
    SendBreakpointChanges();
  else
    SendBreakpoints();
  return SendCommand(proto::commandLine(proto::kOver));
}

bool TdmdDebug::SendTraceInto() { return SendCommand(proto::commandLine(proto::kStep)); }

bool TdmdDebug::SendStop() { return SendCommand(proto::commandLine(proto::kStop)); }

bool TdmdDebug::SendWatchRequest(const QString& expression) {
  return SendCommand(proto::commandLine(proto::kSetw, Bytes(expression)));
}

bool TdmdDebug::SendStepOut() { return m_fastPath && SendCommand(proto::commandLine(proto::kRetn)); }

bool TdmdDebug::SendRunTo(const QString& fileName, int line) {
  if (!m_fastPath || line < 1 || fileName.isEmpty()) return false;
  SendBreakpoints();
  return SendCommand(proto::runToLine(line, Bytes(ServerFile(fileName))));
}

bool TdmdDebug::RequestFrameVariables(int index) {
  return m_fastPath && index >= 0 && SendCommand(proto::frameVariablesLine(std::size_t(index)));
}

QString TdmdDebug::EvaluateExpression(const QString& expression) {
  // One evaluation at a time: a second one started from inside the wait
  // would take the first one's answer.
  if (m_evalLoop) return {};
  m_pendingWatch = expression.toLower();
  m_watchResult.clear();
  m_watchAwaited = true;
  m_watchAnswered = false;
  if (SendCommand(proto::commandLine(proto::kSetw, Bytes(expression)))) {
    QEventLoop loop;
    m_evalLoop = &loop;
    QTimer::singleShot(kEvaluateWait, &loop, &QEventLoop::quit);
    struct Reset {
      QEventLoop*& loop;
      ~Reset() { loop = nullptr; }
    } reset{m_evalLoop};
    loop.exec();
  }
  m_watchAwaited = false;
  m_pendingWatch.clear();
  return m_watchResult;
}

QList<QPair<QString, QString>> TdmdDebug::EvaluateWatch(const QString& expression) {
  if (m_evalLoop) return {};
  m_watchLines.clear();
  m_watchCollecting = true;
  struct Stop {
    bool& collecting;
    ~Stop() { collecting = false; }
  } stop{m_watchCollecting};
  EvaluateExpression(expression);
  return std::exchange(m_watchLines, {});
}

QList<QPair<QString, QString>> TdmdDebug::DoSetValue(const QString& expression, const QString& value) {
  if (EvaluateExpression(expression + QStringLiteral(" = ") + value).isEmpty()) return {};
  return EvaluateWatch(expression);
}

bool TdmdDebug::IsListening() const { return sockDebug->isListening(); }

bool TdmdDebug::Supports(TDebugCapability capability) const {
  switch (capability) {
    case TDebugCapability::StepOut:
    case TDebugCapability::RunToLine:
    case TDebugCapability::FrameVariables:
    case TDebugCapability::AllBreakpointsPerFile:
    case TDebugCapability::BreakpointConditions:
    case TDebugCapability::BreakpointsWhileRunning: return m_fastPath;
    case TDebugCapability::PagedValues: return PagedValues();
    case TDebugCapability::PauseWhileRunning:
    case TDebugCapability::ModifyValues: return false;
  }
  return false;
}

int TdmdDebug::TimeoutInterval() const { return tmrDebugTimeout->interval(); }

void TdmdDebug::SetTimeoutInterval(int ms) { tmrDebugTimeout->setInterval(ms); }

// ---- Launch and listener ---------------------------------------------------

void TdmdDebug::LaunchInterpreter(const QString& scriptPath, const TLaunchOptions& options) {
  if (MonitorSocket) PostDisconnect(MonitorSocket);
  OpenListener();
  QStringList ini = IniOptionArguments(options.IniOptions);
  // A listener elsewhere than the monitor's default is named to it.
  const QString address = MonitorAddress();
  if (address != QStringLiteral("127.0.0.1:%1").arg(proto::kPort))
    ini << QStringLiteral("-d") << QStringLiteral("vantrel.ide_address=") + address;
  QProcess* process = debugport::NewInterpreter(
      this, InterpreterPath,
      ini + QStringList{QStringLiteral("-z"), MonitorPath, scriptPath} + options.Arguments, options, Output);
  // The token travels in the environment only, never on the command line.
  ApplyEnvironment(
      *process, options.Environment + QStringList{SessionSecret::EnvironmentEntry(m_tokens.Issue(process))});
  try {
    debugport::StartInterpreter(process);
  } catch (...) {
    CloseListenerIfUnused();
    throw;
  }
  // Its connection (or its children's) is known by the socket it holds.
  m_tokens.Started(process, process->processId());
  tmrDebugTimeout->start();
  SettlePhase();
}

void TdmdDebug::OpenListener() {
  debugport::Listen(*sockDebug, ListenAddress, Port(),
                    [this](const QString& text) { Raise(OnNotice, text); });
}

void TdmdDebug::CloseListener() { sockDebug->close(); }

void TdmdDebug::CloseListenerIfUnused() {
  if (!m_listenMode && !tmrDebugTimeout->isActive() && !MonitorSocket && m_held->IsEmpty() &&
      m_proving.isEmpty())
    CloseListener();
}

void TdmdDebug::SettlePhase() {
  if (MonitorSocket) return;
  if (tmrDebugTimeout->isActive())
    SetPhase(TDebugPhase::Starting);
  else
    SetPhase(sockDebug->isListening() ? TDebugPhase::Listening : TDebugPhase::Idle);
}

void TdmdDebug::tmrDebugTimeoutTimer() {
  tmrDebugTimeout->stop();
  CloseListenerIfUnused();
  SettlePhase();
  Raise(OnTimeout);
}

void TdmdDebug::SetListenMode(bool on) {
  if (on == m_listenMode) return;
  if (on) {
    OpenListener();
    m_listenMode = true;
  } else {
    m_listenMode = false;
    CloseListenerIfUnused();
  }
  SettlePhase();
}

// ---- Connection --------------------------------------------------------------

void TdmdDebug::sockDebugAccept() {
  while (QTcpSocket* connection = sockDebug->nextPendingConnection()) {
    // Nothing beyond a few KB is read before the connection is served.
    THeldConnections::BoundReads(*connection);
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Admit(connection);
  }
}

void TdmdDebug::Admit(QTcpSocket* connection) {
  const QList<QByteArray> tokens = m_tokens.Accepted(m_listenMode);
  const auto self = std::uint32_t(::geteuid());
  const TPeerIdentity peer = IdentifyPeer(*connection, m_tokens.StartedProcesses(), self);
  switch (AdmissionOf(peer.Kind, !tokens.isEmpty())) {
    case TAdmission::Serve:
      connection->setProperty(kStartedByIde, peer.Kind == TPeerKind::Started);
      Serve(connection);
      return;
    case TAdmission::Prove: Prove(connection, PeerText(peer), tokens); return;
    case TAdmission::Refuse:
      CloseUnserved(connection, QStringLiteral("Closed the debug connection from %1: %2, and without the "
                                               "session secret only monitors of user %3 and of the scripts "
                                               "the IDE starts are served")
                                    .arg(peer.Address, RefusalReason(peer), UserText(self)));
      return;
  }
}

void TdmdDebug::Prove(QTcpSocket* connection, const QString& peer, const QList<QByteArray>& tokens) {
  m_proving.removeIf([](const QPointer<QTcpSocket>& p) { return p.isNull(); });
  if (m_proving.size() >= kMaxProving) {
    CloseUnserved(connection, QStringLiteral("Closed the debug connection from %1: %2 others are proving the "
                                             "session secret already")
                                  .arg(peer)
                                  .arg(kMaxProving));
    return;
  }
  m_proving.append(connection);
  auto* proving = new TProvingConnection(*connection, tokens, m_proofWaitMs);
  proving->OnProved = [this](TProvingConnection& proved) {
    m_proving.removeAll(&proved.Connection());
    Serve(&proved.Connection());
  };
  proving->OnRefused = [this, peer](TProvingConnection& refused, const QString& why) {
    m_proving.removeAll(&refused.Connection());
    CloseUnserved(&refused.Connection(),
                  QStringLiteral("Closed the debug connection from %1: it did not prove the session secret "
                                 "(%2). A script the IDE did not start proves it with the token that turning "
                                 "on listening shows: in KESTRIN_SESSION_TOKEN, or in the fifth field of its "
                                 "monitor's configuration line")
                      .arg(peer, why));
    CloseListenerIfUnused();
  };
}

void TdmdDebug::Serve(QTcpSocket* connection) {
  if (!MonitorSocket && m_held->IsEmpty()) {
    BeginSession(connection);
    return;
  }
  // Its turn comes when the sessions before it have ended; beyond the
  // limit it is closed before the IDE's first command, and its script runs
  // undebugged at once.
  m_held->SetLimit(SessionLimit);
  if (!m_held->Hold(connection)) {
    CloseUnserved(connection, QStringLiteral("A debug session from %1 runs undebugged: %2 sessions wait for "
                                             "their turn already (DebugSessionLimit)")
                                  .arg(PeerAddressText(*connection))
                                  .arg(m_held->Count()));
  }
}

QList<TWaitingSession> TdmdDebug::WaitingSessions() const {
  QList<TWaitingSession> sessions = m_held->Sessions();
  for (TWaitingSession& s : sessions)
    if (!s.Script.isEmpty()) s.Script = PathMap().ToLocal(s.Script);
  return sessions;
}

bool TdmdDebug::ActOnWaitingSession(quint64 id, TWaitingAction action) {
  if (action == TWaitingAction::DebugNext) {
    if (!m_held->MoveToFront(id)) return false;
    if (!MonitorSocket) ServeNextHeld();
    return true;
  }
  QTcpSocket* connection = m_held->Take(id);
  if (!connection) return false;
  const auto* proved = connection->findChild<TProvingConnection*>(QString(), Qt::FindDirectChildrenOnly);
  const bool fast = proved && proved->FastVersion() >= proto::kFastVersion;
  connection->disconnect(this);
  connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
  if (action == TWaitingAction::LetRun && !fast) {
    // The IDE gave it no command yet: closed now, its script runs on
    // undebugged, as if nobody had listened.
    connection->abort();
    connection->deleteLater();
    return true;
  }
  // Ended where it stands (STOP is obeyed in every wait), or let run by
  // the fast path's word; the connection closes once that is sent.
  connection->write(QByteArray::fromStdString(
      proto::escapeForSend(std::string(action == TWaitingAction::End ? proto::kStop : proto::kDtch))));
  connection->disconnectFromHost();
  if (connection->state() == QAbstractSocket::UnconnectedState) connection->deleteLater();
  return true;
}

void TdmdDebug::CloseUnserved(QTcpSocket* connection, const QString& notice) {
  qCInfo(lcDebugSession, "%s", qUtf8Printable(notice));
  connection->disconnect(this);
  connection->abort();
  connection->deleteLater();
  Raise(OnNotice, notice);
}

void TdmdDebug::BeginSession(QTcpSocket* connection) {
  connection->disconnect(this);
  connection->setReadBufferSize(0);
  tmrDebugTimeout->stop();
  MonitorSocket = connection;
  RecvBuffer.clear();
  m_discardingLine = false;
  ResetFastPath();
  m_sessionStarted = connection->property(kStartedByIde).toBool();
  // A monitor that proved its token said HELO and FAST already.
  TProvingConnection* proved =
      connection->findChild<TProvingConnection*>(QString(), Qt::FindDirectChildrenOnly);
  if (proved) {
    m_opening = proved->Opening();
    const QByteArray rest = proved->TakeRest();
    RecvBuffer.append(std::string_view(rest.constData(), std::size_t(rest.size())));
  }
  m_debugFileKey = 0;
  m_debugFileName.clear();
  m_debugServerFile.clear();
  m_frames.clear();
  m_omittedFrames = 0;
  // Reads are taken from a queued call, outside the socket's signal: a
  // handler that waits (an evaluation) then still gets its readyRead.
  connect(connection, &QTcpSocket::readyRead, this, &TdmdDebug::ReadMonitor, Qt::QueuedConnection);
  connect(connection, &QTcpSocket::disconnected, this, [this, connection] { PostDisconnect(connection); });
  connect(connection, &QTcpSocket::errorOccurred, this,
          [this, connection](QAbstractSocket::SocketError) { PostDisconnect(connection); });
  if (!RecvBuffer.pending().empty())
    QMetaObject::invokeMethod(this, &TdmdDebug::DispatchPending, Qt::QueuedConnection);
  if (connection->bytesAvailable() > 0)
    QMetaObject::invokeMethod(this, &TdmdDebug::ReadMonitor, Qt::QueuedConnection);
  // A held monitor may have closed while it waited.
  if (connection->state() != QAbstractSocket::ConnectedState) PostDisconnect(connection);
  SetPhase(TDebugPhase::Running);
  Raise(OnConnect);
  if (!proved) return;
  const proto::MonitorLine& hello = proved->Hello();
  m_serverName = Utf8(hello.serverName);
  Raise(OnHello, QString(m_serverName), Utf8(hello.phpVersion), Utf8(hello.monitorVersion));
  if (MonitorSocket == connection && proved->FastVersion() >= proto::kFirstFastVersion) {
    m_fastPath = true;
    m_fastVersion = std::min(proved->FastVersion(), proto::kFastVersion);
    SendBreakpointChanges();
  }
}

void TdmdDebug::ServeNextHeld() {
  while (!MonitorSocket) {
    QTcpSocket* next = m_held->TakeNext();
    if (!next) break;
    BeginSession(next);
  }
}

void TdmdDebug::PostDisconnect(QTcpSocket* connection) {
  QPointer<QTcpSocket> target(connection);
  QMetaObject::invokeMethod(
      this, [this, target] { EndSession(target); }, Qt::QueuedConnection);
}

void TdmdDebug::EndSession(QTcpSocket* connection) {
  if (!connection || connection != MonitorSocket) return;
  // Complete lines that came before the close still belong to the session.
  ReadMonitor();
  if (connection != MonitorSocket) return;
  MonitorSocket = nullptr;
  connection->disconnect(this);
  connection->abort();
  connection->deleteLater();
  RecvBuffer.clear();
  m_discardingLine = false;
  ResetFastPath();
  // After a launch the listener waits for the new monitor; in listen mode
  // it stays open.
  CloseListenerIfUnused();
  m_debugFileKey = 0;
  m_debugFileName.clear();
  m_debugServerFile.clear();
  if (m_evalLoop) m_evalLoop->quit();
  SetPhase(TDebugPhase::Ended);
  Raise(OnDisconnect);
  m_serverName.clear();
  SettlePhase();
  // The next monitor waiting gets its session once this end is handled.
  if (!m_held->IsEmpty()) QMetaObject::invokeMethod(this, &TdmdDebug::ServeNextHeld, Qt::QueuedConnection);
}

void TdmdDebug::ReadMonitor() {
  QTcpSocket* connection = MonitorSocket;
  if (!connection) return;
  const QByteArray bytes = connection->readAll();
  if (!bytes.isEmpty()) {
    std::string_view data(bytes.constData(), std::size_t(bytes.size()));
    if (m_discardingLine) {
      const std::size_t lf = data.find('\n');
      if (lf == std::string_view::npos) {
        data = {};
      } else {
        data.remove_prefix(lf + 1);
        m_discardingLine = false;
      }
    }
    RecvBuffer.append(data);
    // Without a line feed nothing new is complete: no need to scan the
    // whole unfinished line again.
    if (data.find('\n') == std::string_view::npos) {
      DropEndlessLine();
      return;
    }
  }
  DispatchPending();
}

void TdmdDebug::DropEndlessLine() {
  if (RecvBuffer.pending().size() > kMaxLineLength) {
    qCDebug(lcDebugSession, "dropping a line of more than %zu bytes", kMaxLineLength);
    RecvBuffer.clear();
    m_discardingLine = true;
  }
}

void TdmdDebug::DispatchPending() {
  std::string line;
  try {
    while (RecvBuffer.next(line)) DispatchLine(std::move(line));
  } catch (...) {
    // A handler failed: the lines after it are dispatched on the next turn.
    if (RecvBuffer.pending().find('\n') != std::string_view::npos)
      QMetaObject::invokeMethod(this, &TdmdDebug::DispatchPending, Qt::QueuedConnection);
    throw;
  }
  DropEndlessLine();
}

// ---- Dispatch ------------------------------------------------------------

void TdmdDebug::TakeWatchLine(const QString& expression, const QString& value) {
  // A line feed of the expression comes back as a carriage return.
  if (m_watchCollecting && m_watchAwaited) {
    // The whole answer is taken; its ENDW ends the wait.
    m_watchLines.append({expression, value});
    if (!m_watchAnswered) m_watchResult = value;
    m_watchAnswered = true;
  } else if (m_watchAwaited && !m_watchAnswered &&
             expression.toLower() == QString(m_pendingWatch).replace(QLatin1Char('\n'), QLatin1Char('\r'))) {
    m_watchResult = value;
    m_watchAnswered = true;
    if (m_evalLoop) m_evalLoop->quit();
  } else {
    Raise(OnWatch, expression, value);
  }
}

void TdmdDebug::DispatchLine(std::string line) {
  // Changed-only reports: the stop's block is made whole again here, so
  // that everything after sees every line, as from any other monitor.
  if (m_stopBlock.Open) {
    if (proto::startsWithVerb(line, proto::kSame)) {
      const std::size_t at = m_stopBlock.Current.size();
      const std::size_t left = m_stopBlock.Last.size() > at ? m_stopBlock.Last.size() - at : 0;
      const std::size_t count = std::min<std::size_t>(std::max(0, proto::parseDecimal(line.substr(5))), left);
      // Kept before they are dispatched: a handler that fails leaves the
      // block as the monitor has it.
      m_stopBlock.Current.insert(m_stopBlock.Current.end(), m_stopBlock.Last.begin() + std::ptrdiff_t(at),
                                 m_stopBlock.Last.begin() + std::ptrdiff_t(at + count));
      for (std::size_t i = at; i < at + count; ++i) DispatchOne(std::string(m_stopBlock.Current[i]));
      return;
    }
    if (proto::startsWith(line, proto::kEnda)) {
      m_stopBlock.Open = false;
      m_stopBlock.Last = std::move(m_stopBlock.Current);
      m_stopBlock.Current.clear();
    } else {
      m_stopBlock.Current.push_back(line);
    }
  } else if (m_fastPath && m_fastVersion >= proto::kChangedOnlyVersion &&
             proto::startsWith(line, proto::kBega)) {
    m_stopBlock.Open = true;
    m_stopBlock.Current.clear();
  }
  DispatchOne(std::move(line));
}

void TdmdDebug::DispatchOne(std::string line) {
  using K = proto::MonitorLine::Kind;
  proto::unescapeInPlace(line);
  const proto::MonitorLine m = proto::readMonitorLine(line);
  auto report = [&](const std::function<void(const QString&, const QString&)>& event) {
    // The parent is not passed on.
    Raise(event, Utf8(m.expression), Utf8(m.value));
  };

  switch (m.kind) {
    case K::File: {
      m_debugFileKey = m.key;
      QString name = Utf8(m.path);
      if (name.endsWith(QLatin1String(".phpphp"), Qt::CaseInsensitive)) name.chop(3);
      m_debugServerFile = name;
      name = LocalFile(name, true);
      m_debugFileName = name;
      Raise(OnFile, m_debugFileKey, name);
      SendBreakpoints();
      break;
    }
    case K::Stmt:
      SetPhase(TDebugPhase::Stopped);
      // A line below 0 reads as 0, as a number that cannot be read does.
      Raise(OnStopAtLine, std::max(0, int(m.line)));
      break;
    case K::Hello:
      m_serverName = Utf8(m.serverName);
      Raise(OnHello, QString(m_serverName), Utf8(m.phpVersion), Utf8(m.monitorVersion));
      // Offered once, as soon as the monitor has said who it is.
      if (!m_opening.Offered() && MonitorSocket) {
        SendCommand(FastOffer());
      }
      break;
    case K::Fast:
      // Only an answer to this session's offer counts, and only the first.
      if (m_opening.Offered() && !m_fastPath && FastAnswerAccepted(m)) {
        m_fastPath = true;
        SendBreakpointChanges();
      }
      break;
    case K::Frame:
      if (m_fastPath && m_frames.size() < qsizetype(proto::kStackFrameLimit))
        m_frames.append(TStackFrame{Utf8(m.function), LocalFile(Utf8(m.path), false), int(m.line)});
      break;
    case K::Omitted:
      if (m_fastPath) m_omittedFrames = int(std::min<std::size_t>(m.count, proto::kStackCountLimit));
      break;
    case K::ConditionFailed:
      if (m_fastPath) Raise(OnConditionFailed, std::max(0, int(m.line)), Utf8(m.message));
      break;
    case K::FrameVariables:
      if (!m_fastPath) break;
      m_valuesFrame = int(std::min<std::size_t>(m.count, proto::kStackCountLimit));
      Raise(OnFrameVariables, m_valuesFrame);
      break;
    case K::EndFrame: break;
    case K::Local:
      if (PagedValues())
        RaiseVariable(TVariableScope::Local, m);
      else
        report(OnLocal);
      break;
    case K::This:
      if (PagedValues())
        RaiseVariable(TVariableScope::This, m);
      else
        report(OnThis);
      break;
    case K::MemberPage:
      if (!PagedValues()) break;
      m_page =
          TValuePage{TDebugValue{Utf8(m.expression), {}, 0, int(std::min<std::size_t>(m.frame, INT_MAX))},
                     int(std::min<std::size_t>(m.page, INT_MAX)),
                     {},
                     0};
      m_pageOpen = true;
      break;
    case K::Member:
      if (m_pageOpen) m_page.Members.append(ValueOf(m, m_page.Of.Frame));
      break;
    case K::Same:  // made whole by DispatchLine
      break;
    case K::EndMembers:
      if (!m_pageOpen) break;
      m_pageOpen = false;
      m_page.Remaining = qint64(std::min<std::size_t>(m.count, INT64_MAX));
      Raise(OnMembers, std::exchange(m_page, TValuePage{}));
      break;
    case K::CompileError:
    case K::RunError: Raise(OnError, ErrorKindOf(m.type), std::max(0, int(m.line)), Utf8(m.message)); break;
    case K::Auto:
      if (PagedValues())
        RaiseVariable(TVariableScope::Auto, m);
      else
        report(OnAuto);
      break;
    case K::Watch: TakeWatchLine(Utf8(m.expression), Utf8(m.value)); break;
    case K::WatchFailed:
      if (WatchFailures()) TakeWatchLine(Utf8(m.expression), Utf8(m.message));
      break;
    case K::EndAuto:
      if (m_fastPath) {
        const QList<TStackFrame> frames = std::move(m_frames);
        m_frames.clear();
        Raise(OnCallStack, frames, m_omittedFrames);
      }
      Raise(OnEndAuto);
      break;
    case K::BeginAuto:
      m_valuesFrame = 0;
      m_frames.clear();
      m_omittedFrames = 0;
      Raise(OnBeginAuto);
      break;
    case K::Ready:
      if (m_isSyntaxCheck) {
        if (SendStop()) SetPhase(TDebugPhase::Ending);
        Raise(OnSyntaxChecked);
      } else {
        Raise(OnReady);
      }
      break;
    case K::EndWatch:
      // The answer is complete: a waiting evaluation that did not match ends.
      if (m_watchAwaited && m_evalLoop) m_evalLoop->quit();
      break;
    case K::Other:  // dropped
      break;
  }
}

TDebugValue TdmdDebug::ValueOf(const proto::MonitorLine& line, int frame) {
  return TDebugValue{Utf8(line.expression), Utf8(line.valueText), proto::memberCountOf(line.valueText),
                     frame};
}

void TdmdDebug::RaiseVariable(TVariableScope scope, const proto::MonitorLine& line) {
  // The AUTO lines are read in the stopped frame; the locals in the frame
  // last asked for.
  Raise(OnVariable, scope, ValueOf(line, scope == TVariableScope::Auto ? 0 : m_valuesFrame));
}

bool TdmdDebug::DoFetchMembers(const TDebugValue& value, int page) {
  if (!PagedValues() || value.Expression.isEmpty() || value.Frame < 0 || page < 0) return false;
  return SendCommand(
      proto::memberPageLine(std::size_t(value.Frame), std::size_t(page), Bytes(value.Expression)));
}

// ---- Sending -----------------------------------------------------------------

bool TdmdDebug::SendCommand(const std::string& line) {
  if (!MonitorSocket) return false;
  // The monitor's reader turns a backslash pair into one backslash and
  // backslash-n into a line feed, so both are written that way: the monitor
  // then gets the text as given (a line feed inside would otherwise split
  // the command in two).
  const std::string wire = proto::escapeForSend(line);
  if (wire.size() - 1 > (m_fastPath ? proto::kFastCommandLength : proto::kMaxCommandLength)) {
    qCDebug(lcDebugSession, "command of %zu bytes not sent", wire.size() - 1);
    return false;
  }
  const QByteArray text = QByteArray::fromStdString(wire);
  MonitorSocket->write(text);
  return true;
}

// ---- Fast path -----------------------------------------------------------------

std::string TdmdDebug::FastOffer() {
  return proto::fastOfferLine(m_opening.Offer(m_tokens.Accepted(m_listenMode)).toStdString());
}

bool TdmdDebug::FastAnswerAccepted(const proto::MonitorLine& answer) {
  using V = TSessionOpening::TVerdict;
  QByteArray auth;
  const V verdict = m_opening.Answer(QByteArray::fromStdString(answer.challenge),
                                     QByteArray::fromStdString(answer.proof), auth);
  // A monitor the IDE started needs no proof (the kernel vouched for it): one
  // without a token (a child of the script) says so with an empty proof.
  const bool vouched = m_sessionStarted && answer.proof.empty();
  if (verdict == V::Refused && !vouched) {
    Refuse(MonitorSocket);
    return false;
  }
  // The monitor's challenge is answered before anything else is sent.
  if (!auth.isEmpty()) SendCommand(proto::authLine(auth.toStdString()));
  m_fastVersion = std::min(answer.fastVersion, proto::kFastVersion);
  return answer.fastVersion >= proto::kFirstFastVersion;
}

void TdmdDebug::Refuse(QTcpSocket* connection) {
  if (!connection) return;
  Raise(OnNotice,
        QStringLiteral("Closed the debug connection from %1: it did not prove the session secret. A "
                       "script the IDE did not start proves it with the token that turning on "
                       "listening shows: in KESTRIN_SESSION_TOKEN, or in the fifth field of its "
                       "monitor's configuration line")
            .arg(connection->peerAddress().toString()));
  // Nothing more it sent is read: its buffered lines go with it.
  RecvBuffer.clear();
  m_discardingLine = false;
  connection->abort();
  PostDisconnect(connection);
}

void TdmdDebug::SendBreakpoints() {
  if (m_isSyntaxCheck || !OnGetBreakpoints) return;
  QString breakpoints;
  OnGetBreakpoints(QString(m_debugFileName), breakpoints);
  SendCommand(proto::setbLine(m_debugFileKey, Bytes(breakpoints),
                              m_fastPath ? proto::kFastCommandLength : proto::kMaxCommandLength));
  if (!m_fastPath || !OnGetConditions) return;
  // The monitor takes this SETB as the breakpoints of the file it announced;
  // their conditions follow it.
  QList<TBreakpointCondition> conditions;
  OnGetConditions(QString(m_debugFileName), conditions);
  SendConditions(conditions);
}

bool TdmdDebug::SendConditions(const QList<TBreakpointCondition>& conditions) {
  for (const TBreakpointCondition& c : conditions) {
    // A condition is one line: its line feeds travel escaped.
    if (!SendCommand(proto::conditionLine(c.Line, {c.HitCount, c.EveryHit}, Bytes(c.Condition))))
      return false;
  }
  return true;
}

void TdmdDebug::ResetFastPath() {
  m_fastPath = false;
  m_fastVersion = 0;
  m_valuesFrame = 0;
  m_pageOpen = false;
  m_page = {};
  m_stopBlock = {};
  m_sentBreakpoints.clear();
  m_opening = TSessionOpening();
}

void TdmdDebug::PathMapChanged() {
  if (!m_debugServerFile.isEmpty()) m_debugFileName = PathMap().ToLocal(m_debugServerFile);
  SendBreakpointChanges();
}

void TdmdDebug::SendBreakpointChanges() {
  if (!m_fastPath || m_isSyntaxCheck || !OnGetBreakpointFiles) return;
  // A handler that changes breakpoints calls here again: that round runs
  // once this one is done.
  if (m_sendingChanges) {
    m_changedMeanwhile = true;
    return;
  }
  m_sendingChanges = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_sendingChanges};
  do {
    m_changedMeanwhile = false;
    QList<TFileBreakpoints> files;
    OnGetBreakpointFiles(files);
    std::map<QString, TSentBreakpoints> now;
    // By the server's path: a mapping changed sends the files anew.
    for (const TFileBreakpoints& file : files) {
      if (file.Path.isEmpty()) continue;
      TSentBreakpoints& entry = now[ServerFile(file.Path)];
      for (int line : file.Lines)
        if (line > 0) entry.Lines.append(line);
      entry.Conditions.append(file.Conditions);
    }
    // BRKF, then the conditions of its lines (BRKC names no file: it
    // qualifies the file of the BRKF before it), and a plain one for each
    // line whose condition or hit count went since they were last sent.
    auto send = [this](const QString& path, const TSentBreakpoints& b) {
      if (!SendCommand(
              proto::brkfLine(std::vector<std::int32_t>(b.Lines.begin(), b.Lines.end()), Bytes(path))))
        return false;
      QList<TBreakpointCondition> conditions = b.Conditions;
      const auto before = m_sentBreakpoints.find(path);
      if (before != m_sentBreakpoints.end()) {
        for (const TBreakpointCondition& old : before->second.Conditions) {
          const bool kept = std::any_of(conditions.begin(), conditions.end(),
                                        [&](const TBreakpointCondition& c) { return c.Line == old.Line; });
          if (!kept) conditions.append(TBreakpointCondition{old.Line, {}, 0, false});
        }
      }
      return SendConditions(conditions);
    };
    std::map<QString, TSentBreakpoints> sent;
    for (auto& [path, b] : now) {
      std::sort(b.Lines.begin(), b.Lines.end());
      b.Lines.erase(std::unique(b.Lines.begin(), b.Lines.end()), b.Lines.end());
      const auto held = m_sentBreakpoints.find(path);
      const bool same = held != m_sentBreakpoints.end() && held->second == b;
      // A line that could not be sent (a path too long) is tried again at
      // the next change.
      if (same || send(path, b)) sent.emplace(path, b);
    }
    // A file no longer named has no breakpoints now.
    for (const auto& [path, b] : m_sentBreakpoints) {
      if (now.count(path) || b.Lines.isEmpty()) continue;
      if (!send(path, {})) sent.emplace(path, b);
    }
    m_sentBreakpoints = std::move(sent);
  } while (m_changedMeanwhile && m_fastPath);
}
