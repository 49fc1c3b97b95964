// Starting the interpreter, the listener, the time-out and the processes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "DebugTestSupport.h"

namespace {

QString SystemText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

QString LaunchError(int number) {
  return QStringLiteral("Could not launch debugger\rError %1: %2").arg(number).arg(SystemText(number));
}

// Runs `action`, which must throw std::runtime_error; returns its message.
QString ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no error>");
}

void WriteScript(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QString ReadWhenThere(const QString& path) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, kWait)) << path.toStdString();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Writes its working directory, its process id and its arguments, a line each.
const QByteArray kRecordScript =
    "#!/bin/sh\n"
    "out=\"${0%/*}/args.txt\"\n"
    "{ pwd -P; echo $$; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

bool Gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

class LaunchTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  // A directory whose name holds spaces and shell characters.
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kestrin dbg $HOME;'q'&-XXXXXX")};
};

}  // namespace

TEST(DebugDefaults, PathsStateAndTimer) {
  TdmdDebug ctrl;
  EXPECT_EQ(ctrl.MonitorPath, "Vantrel.dll");
  EXPECT_EQ(ctrl.InterpreterPath, "D:\\PHP4\\php.exe");
  EXPECT_EQ(ctrl.TimeoutInterval(), 10000);
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
  EXPECT_FALSE(ctrl.IsListening());
  EXPECT_FALSE(ctrl.IsConnected());
  EXPECT_FALSE(ctrl.IsSyntaxCheck());
  EXPECT_EQ(ctrl.ServerName(), "");
  EXPECT_EQ(ctrl.DebugFileKey(), 0u);
}

TEST(DebugErrorKinds, EngineTypesMapToKinds) {
  const std::pair<int, int> cases[] = {
      {1, 1},     {2, 2},    {4, 3},   {8, 4},     {16, 5},    {32, 6},   {64, 1},
      {256, 1},   {4096, 1}, {128, 2}, {512, 2},   {1024, 4},  {2048, 4}, {8192, 4},
      {16384, 4}, {0, 0},    {3, 0},   {32768, 0}, {32769, 0}, {-1, 0},   {65536, 0},
  };
  for (auto [type, kind] : cases) EXPECT_EQ(TdmdDebug::ErrorKindOf(type), kind) << type;
  const QStringList names = {"", "Fatal", "Warning", "Parse", "Notice", "Core Error", "Core Warning", ""};
  for (int kind = 0; kind < names.size(); ++kind)
    EXPECT_EQ(TdmdDebug::ErrorKindName(kind), names[kind]) << kind;
  EXPECT_EQ(TdmdDebug::ErrorKindName(-1), "");
}

TEST_F(LaunchTest, InterpreterGetsItsArgumentsAsAListInItsDirectory) {
  const QString program = dir.filePath("record.sh");
  WriteScript(program, kRecordScript);
  const QString monitor = "/opt/my monitor/vantrel.so";
  const QString script = dir.filePath("my script; rm -rf $HOME \"x\".php");
  ctrl.InterpreterPath = program;
  ctrl.MonitorPath = monitor;
  ctrl.StartDebugRun(script);
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Starting);
  const QStringList lines = ReadWhenThere(dir.filePath("args.txt")).split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QFileInfo(dir.path()).canonicalFilePath());
  EXPECT_EQ(lines.mid(2, 3), (QStringList{"-z", monitor, script}));
}

TEST_F(LaunchTest, RelativeInterpreterPathIsFoundDespiteTheDirectoryChange) {
  QDir(dir.path()).mkdir("bin");
  WriteScript(dir.filePath("bin/record.sh"), kRecordScript);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  ctrl.InterpreterPath = "bin/record.sh";
  ctrl.StartSyntaxCheck("t.php");
  QDir::setCurrent(before);
  const QStringList lines = ReadWhenThere(dir.filePath("bin/args.txt")).split('\n');
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], QFileInfo(dir.filePath("bin")).canonicalFilePath());
  EXPECT_EQ(lines.mid(2, 3), (QStringList{"-z", "vantrel.so", "t.php"}));
}

TEST_F(LaunchTest, FailedLaunchRaisesTheSystemErrorAndStartsNoTimer) {
  QFile plain(dir.filePath("plain.txt"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const std::pair<QString, int> cases[] = {
      {"/nonexistent-kestrin-dir/php", ENOENT},
      {"no-such-program-kestrin", ENOENT},
      {"", ENOENT},
      {dir.filePath("plain.txt"), EACCES},
      {dir.path(), EACCES},
  };
  ctrl.SetTimeoutInterval(50);
  for (const auto& [program, number] : cases) {
    SCOPED_TRACE(program.toStdString());
    ctrl.InterpreterPath = program;
    EXPECT_EQ(ErrorOf([&] { ctrl.StartDebugRun("/tmp/t.php"); }), LaunchError(number));
    EXPECT_FALSE(ctrl.IsListening());
    EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
    EXPECT_TRUE(ctrl.findChildren<QProcess*>().isEmpty());
  }
  EXPECT_EQ(LaunchError(ENOENT), "Could not launch debugger\rError 2: No such file or directory");
  QTest::qWait(200);  // a timer left running would have fired by now
  EXPECT_FALSE(log.contains("Timeout"));
  EXPECT_TRUE(peer.Refused());
}

TEST_F(LaunchTest, BusyPortRaisesAndStartsNothing) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, proto::kPort));
  EXPECT_EQ(ErrorOf([&] { ctrl.StartDebugRun("/tmp/t.php"); }), LaunchError(EADDRINUSE));
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
  EXPECT_TRUE(ctrl.findChildren<QProcess*>().isEmpty());
}

TEST_F(LaunchTest, ListenerBindsLoopbackUnlessListenAddressSaysOtherwise) {
  struct {
    QString setting;
    QString accepted;
    QString refused;
  } const cases[] = {
      {"", "127.0.0.1", "127.0.0.2"},
      {"127.0.0.2", "127.0.0.2", "127.0.0.1"},
      {"no address", "127.0.0.1", "127.0.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.toStdString());
    TdmdDebug session;
    session.InterpreterPath = "/bin/true";
    session.ListenAddress = c.setting;
    session.StartDebugRun("/tmp/t.php");
    ::AwaitInterpretersEnded(session);
    EXPECT_TRUE(peer.Refused(c.refused));
    TPeer monitor;
    ASSERT_TRUE(monitor.Connect(c.accepted));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.IsConnected(); }, kWait));
  }
}

TEST_F(LaunchTest, NoMonitorInTimeClosesTheListener) {
  ctrl.SetTimeoutInterval(100);
  ctrl.StartDebugRun("/tmp/t.php");
  EXPECT_TRUE(ctrl.IsListening());
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Timeout"); }, kWait));
  EXPECT_EQ(log, QStringList{"Timeout"});
  EXPECT_FALSE(ctrl.IsListening());
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
  EXPECT_TRUE(peer.Refused());
}

TEST_F(LaunchTest, AcceptStopsTheTimer) {
  ctrl.SetTimeoutInterval(200);
  StartAndConnect();
  QTest::qWait(500);
  EXPECT_FALSE(log.contains("Timeout"));
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Running);
}

TEST_F(LaunchTest, FinishedInterpretersAreReapedAndFreed) {
  const QString program = dir.filePath("record.sh");
  WriteScript(program, kRecordScript);
  ctrl.InterpreterPath = program;
  ctrl.StartDebugRun("/tmp/t.php");
  const pid_t pid = ReadWhenThere(dir.filePath("args.txt")).split('\n').value(1).toInt();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl.findChildren<QProcess*>().isEmpty(); }, kWait));
  EXPECT_TRUE(Gone(pid));  // a zombie would still answer
}

TEST_F(LaunchTest, DestroyingTheControllerEndsARunningInterpreter) {
  const QString program = dir.filePath("sleeper.sh");
  WriteScript(program,
              "#!/bin/sh\n"
              "echo $$ > \"${0%/*}/pid.tmp\"; mv \"${0%/*}/pid.tmp\" \"${0%/*}/pid.txt\"\n"
              "exec sleep 30\n");
  auto owned = std::make_unique<TdmdDebug>();
  owned->InterpreterPath = program;
  owned->StartDebugRun("/tmp/t.php");
  const pid_t pid = ReadWhenThere(dir.filePath("pid.txt")).trimmed().toInt();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(Gone(pid));
  owned.reset();
  EXPECT_TRUE(Gone(pid));
}
