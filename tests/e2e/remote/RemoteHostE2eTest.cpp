// Debugging where the code runs, end to end: a second host made by the
// test (a network namespace of its own with addresses of its own, the
// project's files at /srv/app in a mount namespace of its own) runs
// Debian's php-fpm with the monitor; the IDE's engine runs here with a path
// mapping from /srv/app to the local folder. A breakpoint set in the local
// file stops the remote request, the stop comes in as the local file, and
// the page completes. Twice: the server reaching the IDE directly
// (connect-back to the request's address), and through an SSH reverse
// tunnel (Debian's openssh-server in the namespace, a key made by the test)
// to an IDE that listens on loopback only. Every wait waits for its event
// within a bound; the namespace and every process go at the end.
//
// Needs root (namespaces), ip, unshare, php-fpm, sshd, ssh and ssh-keygen;
// skipped with the reason when one is missing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <functional>
#include <memory>

#include "PathMap.h"
#include "SessionSecret.h"
#include "WebClients.h"
#include "WebServers.h"
#include "dmDebug.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kWaitMs = 20000;
constexpr int kFpmPort = 9000;  // inside the namespace, which has no other
constexpr int kSshPort = 2222;
// The page includes its library: the breakpoint there reaches the monitor
// only by the server's path of a file it has not compiled yet.
const char* const kPage =
    "<?php\nrequire __DIR__ . '/lib.php';\necho '<p>' . total(['apple', 'pear']) . \" items</p>\\n\";\n";
const char* const kLibrary = "<?php\nfunction total(array $items) {\n    return count($items);\n}\n";

QString Tool(const char* name) {
  return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                        {"/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/bin"});
}

// A command run to its end within the wait; its output, or the reason it failed.
bool RunTool(const QString& program, const QStringList& args, QString* said = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  const bool done = p.waitForFinished(kWaitMs);
  if (said) *said = QString::fromLocal8Bit(p.readAll());
  return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A process that runs until the test ends it, in a process group of its own,
// its output kept; it is ready when its output says so.
class Daemon {
 public:
  ~Daemon() { Stop(); }
  void Start(const QString& program, const QStringList& args) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setChildProcessModifier([] { ::setpgid(0, 0); });
    QObject::connect(process_.get(), &QProcess::readyRead, [this] { said_ += process_->readAll(); });
    process_->start(program, args);
  }
  // Waits for `text` in its output; false when it ended or did not say it in time.
  bool WaitFor(const QByteArray& text) {
    return QTest::qWaitFor(
               [&] { return said_.contains(text) || !process_ || process_->state() == QProcess::NotRunning; },
               kWaitMs) &&
           said_.contains(text);
  }
  QString Said() const { return QString::fromLocal8Bit(said_); }
  void Stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
      const pid_t group = pid_t(process_->processId());
      ::kill(-group, SIGTERM);
      if (!process_->waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        process_->waitForFinished(5000);
      }
    }
    process_.reset();
  }

 private:
  std::unique_ptr<QProcess> process_;
  QByteArray said_;
};

struct Route {
  const char* name;
  bool tunnel;
};

class RemoteHostE2E : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for the network and mount namespaces";
    for (const char* tool : {"ip", "unshare", "sshd", "ssh", "ssh-keygen"}) {
      if (Tool(tool).isEmpty()) GTEST_SKIP() << tool << " is missing (tools/install-deps installs it)";
    }
    if (std::string(PHP_FPM_EXECUTABLE).empty()) GTEST_SKIP() << "php-fpm is missing (Debian's php8.2-fpm)";
    if (!QFileInfo(QStringLiteral("/srv")).isDir()) GTEST_SKIP() << "no /srv folder to mount the project at";
    ASSERT_TRUE(dir.isValid());
    // Addresses of the test's own two hosts, a /30 of the benchmarking
    // range chosen by the process, so checkouts that run at once differ.
    const int block = int(::getpid() % 16000);
    const QString net = QStringLiteral("198.%1.%2.").arg(18 + block / 8000).arg(block % 8000 / 32);
    const int base = (block % 32) * 8;
    ideHost = net + QString::number(base + 1);
    serverHost = net + QString::number(base + 2);
    ns = QStringLiteral("kestrin-remote-%1").arg(::getpid());
    const QString here = QStringLiteral("krh%1").arg(::getpid() % 100000);
    const QString there = QStringLiteral("krs%1").arg(::getpid() % 100000);
    ip = Tool("ip");
    QString said;
    if (!RunTool(ip, {"netns", "add", ns}, &said))
      GTEST_SKIP() << "cannot make a network namespace: " << said.toStdString();
    made = true;
    const QList<QStringList> steps = {
        {"link", "add", here, "type", "veth", "peer", "name", there},
        {"link", "set", there, "netns", ns},
        {"addr", "add", ideHost + "/29", "dev", here},
        {"link", "set", here, "up"},
        {"netns", "exec", ns, "ip", "addr", "add", serverHost + "/29", "dev", there},
        {"netns", "exec", ns, "ip", "link", "set", there, "up"},
        {"netns", "exec", ns, "ip", "link", "set", "lo", "up"},
    };
    for (const QStringList& step : steps)
      ASSERT_TRUE(RunTool(ip, step, &said)) << step.join(' ').toStdString() << ": " << said.toStdString();
    link = here;

    // The project here, and the same files at /srv/app there.
    local = QDir(dir.path()).canonicalPath() + QStringLiteral("/shop");
    ASSERT_TRUE(QDir().mkpath(local));
    vantrel::e2e::writeFile((local + QStringLiteral("/index.php")).toStdString(), kPage);
    vantrel::e2e::writeFile((local + QStringLiteral("/lib.php")).toStdString(), kLibrary);
    token = SessionSecret::NewToken();
  }

  void TearDown() override {
    php.Stop();
    if (!sshControl.isEmpty()) RunTool(Tool("ssh"), {"-S", sshControl, "-O", "exit", "server"});
    sshd.Stop();
    if (!link.isEmpty()) RunTool(ip, {"link", "del", link});
    if (made) RunTool(ip, {"netns", "del", ns});
  }

  QString In(const QString& name) const { return dir.filePath(name); }

  // php-fpm there, its monitor configured to reach the IDE at `ideAddress`
  // (the configuration's host field).
  void StartPhpFpm(const QString& ideAddress) {
    const QString conf = In("vantrel-web.conf");
    vantrel::e2e::writeFile(
        conf.toStdString(),
        (ideHost + ",/srv/app/," + ideAddress + ",Yes," + QString::fromLatin1(token) + "\n").toStdString());
    vantrel::e2e::writeFile(In("php.ini").toStdString(),
                            ("zend_extension=" VANTREL_PATH "\nmorvane_config=" + conf +
                             "\nvantrel.log=" + In("vantrel.log") + "\nvantrel.log_level=debug\n")
                                .toStdString());
    vantrel::e2e::writeFile(In("fpm.conf").toStdString(),
                            ("[global]\npid = " + In("fpm.pid") +
                             "\nerror_log = /proc/self/fd/2\ndaemonize = no\nprocess_control_timeout = 5\n"
                             "[remote]\nlisten = " +
                             serverHost + ":" + QString::number(kFpmPort) +
                             "\npm = static\npm.max_children = 1\nrequest_terminate_timeout = 60\n"
                             "catch_workers_output = yes\nclear_env = yes\n")
                                .toStdString());
    // A mount namespace of its own: /srv/app is the project's folder there.
    const QString script =
        QStringLiteral(
            "mount -t tmpfs kestrin /srv && mkdir /srv/app && mount --bind '%1' /srv/app && "
            "exec '%2' --nodaemonize --allow-to-run-as-root --fpm-config '%3' --php-ini '%4' "
            "--prefix '%5'")
            .arg(local, QStringLiteral(PHP_FPM_EXECUTABLE), In("fpm.conf"), In("php.ini"), dir.path());
    php.Start(ip, {"netns", "exec", ns, Tool("unshare"), "--mount", "--propagation", "private", "sh", "-c",
                   script});
    ASSERT_TRUE(php.WaitFor("ready to handle connections")) << php.Said().toStdString();
  }

  // sshd there with a host key and an authorized key made here, and a
  // client here holding the reverse tunnel: port `remotePort` on the
  // server's loopback leads to the IDE's listener on this loopback.
  void OpenTunnel(quint16 remotePort, quint16 idePort) {
    const QString keygen = Tool("ssh-keygen");
    QString said;
    ASSERT_TRUE(RunTool(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", In("host_key")}, &said))
        << said.toStdString();
    ASSERT_TRUE(RunTool(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", In("user_key")}, &said))
        << said.toStdString();
    QFile::copy(In("user_key.pub"), In("authorized_keys"));
    vantrel::e2e::writeFile(
        In("sshd_config").toStdString(),
        ("ListenAddress " + serverHost + ":" + QString::number(kSshPort) + "\nHostKey " + In("host_key") +
         "\nAuthorizedKeysFile " + In("authorized_keys") + "\nPidFile " + In("sshd.pid") +
         "\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
         "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
         "AllowTcpForwarding remote\nGatewayPorts no\nX11Forwarding no\n")
            .toStdString());
    QDir().mkpath(QStringLiteral("/run/sshd"));  // sshd's privilege separation folder
    sshd.Start(ip, {"netns", "exec", ns, Tool("sshd"), "-D", "-e", "-f", In("sshd_config")});
    ASSERT_TRUE(sshd.WaitFor("Server listening on")) << sshd.Said().toStdString();
    // With -f and ExitOnForwardFailure the client goes to the background
    // only once the server holds the tunnel's port.
    sshControl = In("ssh.ctl");
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(Tool("ssh"), {"-f",
                               "-N",
                               "-M",
                               "-S",
                               sshControl,
                               "-F",
                               "/dev/null",
                               "-i",
                               In("user_key"),
                               "-p",
                               QString::number(kSshPort),
                               "-o",
                               "BatchMode=yes",
                               "-o",
                               "IdentitiesOnly=yes",
                               "-o",
                               "StrictHostKeyChecking=accept-new",
                               "-o",
                               "UserKnownHostsFile=" + In("known_hosts"),
                               "-o",
                               "ExitOnForwardFailure=yes",
                               "-o",
                               "ConnectTimeout=10",
                               "-R",
                               QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(remotePort).arg(idePort),
                               "root@" + serverHost});
    ASSERT_TRUE(client.waitForFinished(kWaitMs)) << "the ssh client did not open the tunnel";
    ASSERT_EQ(client.exitCode(), 0) << QString::fromLocal8Bit(client.readAll()).toStdString()
                                    << sshd.Said().toStdString();
  }

  QTemporaryDir dir;
  QString ip, ns, link, ideHost, serverHost, local, sshControl;
  QByteArray token;
  bool made = false;
  Daemon php, sshd;
};

TEST_P(RemoteHostE2E, ABreakpointInTheLocalFileStopsTheRemoteRequest) {
  const Route& route = GetParam();
  const quint16 idePort = vantrel::e2e::freePort();
  const quint16 tunnelPort = 42134;  // on the server's loopback, a namespace of its own
  TdmdDebug ide;
  ide.ListenAddress = route.tunnel ? QStringLiteral("127.0.0.1") : ideHost;
  ide.ListenPort = idePort;
  ide.SetPathMap(TPathMap({{QStringLiteral("/srv/app"), local}}));
  ide.SessionTokens().SetListenToken(token);
  const QString localFile = local + QStringLiteral("/index.php");
  const QString localLibrary = local + QStringLiteral("/lib.php");
  ide.OnGetBreakpointFiles = [&](QList<TFileBreakpoints>& files) {
    files = {TFileBreakpoints{localLibrary, {3}, {}}};
  };
  ide.OnGetBreakpoints = [&](const QString& file, QString& lines) {
    if (file == localLibrary) lines = QStringLiteral("3");
  };
  QStringList files, unmapped, notices;
  QList<int> stops;
  bool ended = false;
  ide.OnFile = [&](std::uint32_t, const QString& name) { files << name; };
  ide.OnUnmappedFile = [&](const QString& name) { unmapped << name; };
  ide.OnNotice = [&](const QString& text) { notices << text; };
  ide.OnStopAtLine = [&](int line) { stops << line; };
  ide.OnDisconnect = [&] { ended = true; };
  ide.SetListenMode(true);
  ASSERT_TRUE(ide.IsListening());

  if (route.tunnel) {
    ASSERT_NO_FATAL_FAILURE(OpenTunnel(tunnelPort, idePort));
    ASSERT_NO_FATAL_FAILURE(StartPhpFpm(QStringLiteral("127.0.0.1:%1").arg(tunnelPort)));
  } else {
    ASSERT_NO_FATAL_FAILURE(StartPhpFpm(QStringLiteral("@client:%1").arg(idePort)));
  }

  const std::string trigger =
      std::string("KESTRIN_DEBUG=") + SessionSecret::TriggerValue(token).toStdString();
  vantrel::e2e::WebRequest page =
      vantrel::e2e::WebRequest::fastCgiAt(serverHost.toStdString(), kFpmPort,
                                          {{"GATEWAY_INTERFACE", "CGI/1.1"},
                                           {"REQUEST_METHOD", "GET"},
                                           {"SCRIPT_FILENAME", "/srv/app/index.php"},
                                           {"SCRIPT_NAME", "/index.php"},
                                           {"REQUEST_URI", "/index.php"},
                                           {"DOCUMENT_ROOT", "/srv/app"},
                                           {"SERVER_NAME", "app.test"},
                                           {"REMOTE_ADDR", ideHost.toStdString()},
                                           {"HTTP_COOKIE", trigger}});
  // The first statement stops; the breakpoint is the second stop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stops.isEmpty() || ended; }, kWaitMs))
      << php.Said().toStdString() << vantrel::e2e::readFile(In("vantrel.log").toStdString());
  ASSERT_FALSE(stops.isEmpty()) << notices.join('\n').toStdString();
  EXPECT_EQ(ide.ServerName(), "app.test");
  EXPECT_EQ(files.value(0), localFile);
  EXPECT_TRUE(unmapped.isEmpty());
  EXPECT_EQ(ide.DebugFileName(), localFile);
  ASSERT_TRUE(ide.Continue());
  ASSERT_TRUE(QTest::qWaitFor([&] { return stops.size() > 1 || ended; }, kWaitMs));
  ASSERT_EQ(stops.size(), 2) << vantrel::e2e::readFile(In("vantrel.log").toStdString());
  EXPECT_EQ(stops[1], 3);
  EXPECT_EQ(files.value(1), localLibrary);
  EXPECT_EQ(ide.DebugFileName(), localLibrary);
  ASSERT_TRUE(ide.Continue());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
  ASSERT_TRUE(page.finish(kWaitMs)) << page.response() << php.Said().toStdString();
  EXPECT_EQ(page.body(), "<p>2 items</p>\n");
}

INSTANTIATE_TEST_SUITE_P(Routes, RemoteHostE2E,
                         ::testing::Values(Route{"Direct", false}, Route{"SshReverseTunnel", true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
