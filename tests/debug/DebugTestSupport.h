// A scripted monitor on a real socket, and a fixture that records every event
// of a TdmdDebug as one text line.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "dmDebug.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline constexpr int kWait = 5000;  // ms: upper bound of every wait in these tests

// Plays the monitor: connects to the IDE's listener, sends lines, collects
// the command lines it receives. As a monitor of the original protocol
// does, it acts only on that protocol's commands: those are `received`,
// every other line goes to `unknown` (an original monitor drops them).
// `onLine` sees every line and may answer it.
class TPeer {
 public:
  TPeer() {
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
      buffer += socket.readAll();
      qsizetype lf;
      while ((lf = buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer.left(lf));
        buffer.remove(0, lf + 1);
        (IsOriginalCommand(line) ? received : unknown) << line;
        all << line;
        if (onLine) onLine(line);
      }
    });
  }

  // The commands of the original protocol, as its monitor recognises them.
  static bool IsOriginalCommand(const QString& line) {
    for (const char* verb : {"GO", "STEP", "OVER", "STOP", "DASM"})
      if (line == QLatin1String(verb)) return true;
    for (const char* verb : {"SETB ", "SETW ", "SETV "})
      if (line.startsWith(QLatin1String(verb))) return true;
    return false;
  }

  bool Connect(const QString& host = QStringLiteral("127.0.0.1")) {
    socket.connectToHost(host, proto::kPort);
    return socket.waitForConnected(kWait);
  }
  // Connects to 127.0.0.1 with a socket that another user owns: made while
  // this thread's file-system user is `uid` (the kernel takes the socket's
  // owner from it). Root only.
  bool ConnectAs(uid_t uid) {
    ::setfsuid(uid);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setfsuid(::geteuid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(proto::kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    return socket.setSocketDescriptor(fd);
  }
  // True when nobody listens there.
  bool Refused(const QString& host = QStringLiteral("127.0.0.1")) {
    QTcpSocket probe;
    probe.connectToHost(host, proto::kPort);
    if (probe.waitForConnected(kWait)) return false;
    return probe.error() == QAbstractSocket::ConnectionRefusedError;
  }
  void Send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  bool WaitClosed() {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kWait);
  }

  QTcpSocket socket;
  QByteArray buffer;
  QStringList received;
  QStringList unknown;
  QStringList all;  // every line, in order
  std::function<void(const QString&)> onLine;
};

// Waits until the interpreters `debug` started have ended: their session
// tokens are then no longer accepted, so a peer that proves none is served.
inline void AwaitInterpretersEnded(const TdmdDebug& debug) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return debug.findChildren<QProcess*>().isEmpty(); }, kWait));
}

class DebugFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl.InterpreterPath = QStringLiteral("/bin/true");
    ctrl.MonitorPath = QStringLiteral("vantrel.so");
    RecordEvents();
  }

  void RecordEvents() {
    auto pair = [this](const char* name) {
      return [this, name](const QString& a, const QString& b) {
        log << QStringLiteral("%1(%2|%3)").arg(QLatin1String(name), a, b);
      };
    };
    ctrl.OnFile = [this](std::uint32_t key, const QString& name) {
      log << QStringLiteral("File(%1|%2)").arg(QString::number(key, 16).toUpper(), name);
    };
    ctrl.OnStopAtLine = [this](int line) { log << QStringLiteral("Stmt(%1)").arg(line); };
    ctrl.OnHello = [this](const QString& a, const QString& b, const QString& c) {
      log << QStringLiteral("Hello(%1|%2|%3)").arg(a, b, c);
    };
    ctrl.OnBeginAuto = [this] { log << QStringLiteral("BeginAuto"); };
    ctrl.OnEndAuto = [this] { log << QStringLiteral("EndAuto"); };
    ctrl.OnThis = pair("This");
    ctrl.OnLocal = pair("Local");
    ctrl.OnAuto = pair("Auto");
    // A monitor with values by pages gives the same lines as values.
    ctrl.OnVariable = [this](TVariableScope scope, const TDebugValue& v) {
      const char* names[] = {"Local", "This", "Auto"};
      log << QStringLiteral("%1(%2|%3)").arg(QLatin1String(names[int(scope)]), v.Expression, v.Value);
    };
    ctrl.OnWatch = pair("Watch");
    ctrl.OnConnect = [this] { log << QStringLiteral("Connect"); };
    ctrl.OnDisconnect = [this] { log << QStringLiteral("Disconnect"); };
    ctrl.OnReady = [this] { log << QStringLiteral("Ready"); };
    ctrl.OnError = [this](std::uint8_t kind, int line, const QString& text) {
      log << QStringLiteral("Error(%1|%2|%3)").arg(int(kind)).arg(line).arg(text);
    };
    ctrl.OnGetBreakpoints = [this](const QString& name, QString& text) {
      log << QStringLiteral("GetBreakpoints(%1)").arg(name);
      EXPECT_TRUE(text.isEmpty());
      text = breakpoints;
    };
    ctrl.OnSyntaxChecked = [this] { log << QStringLiteral("SyntaxChecked"); };
    ctrl.OnTimeout = [this] { log << QStringLiteral("Timeout"); };
  }

  // Starts a session (the interpreter is a real program that ignores its
  // arguments) and connects the peer as its monitor once the interpreter
  // has ended: its session token is then no longer accepted, so the peer
  // plays a monitor without one (the offer of the fast path carries no
  // challenge).
  void StartAndConnect(bool syntaxCheck = false) {
    if (syntaxCheck)
      ctrl.StartSyntaxCheck(QStringLiteral("/tmp/script.php"));
    else
      ctrl.StartDebugRun(QStringLiteral("/tmp/script.php"));
    AwaitInterpretersEnded();
    ASSERT_TRUE(peer.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
    log.clear();
  }

  void AwaitInterpretersEnded() { ::AwaitInterpretersEnded(ctrl); }

  // Sends `bytes` and a closing STMT line; returns the events they raised,
  // without the closing one.
  QStringList Events(const QByteArray& bytes) {
    log.clear();
    peer.Send(bytes + "STMT 987654\n");
    const QString sentinel = QStringLiteral("Stmt(987654)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(sentinel); }, kWait));
    QStringList events = log;
    events.removeAll(sentinel);
    return events;
  }

  // The command lines the peer has received up to now (a marker command sent
  // last tells when all have arrived); clears them.
  QStringList Received() {
    const QString marker = QStringLiteral("SETW marker-4711");
    ctrl.SendWatchRequest(QStringLiteral("marker-4711"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.received.contains(marker); }, kWait));
    QStringList lines = peer.received;
    peer.received.clear();
    lines.removeAll(marker);
    return lines;
  }

  QStringList log;
  QString breakpoints;
  TdmdDebug ctrl;
  TPeer peer;
};
