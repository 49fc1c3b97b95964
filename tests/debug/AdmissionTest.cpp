// Who the controller serves: the table of admissions, connections of
// another user (sockets the kernel says are theirs), the scripts the IDE
// started and their children, held connections that send without end, and
// the bounds on how many wait and for how long.
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "DebugTestSupport.h"
#include "PeerAdmission.h"
#include "SessionSecret.h"

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

TEST(PeerAdmission, WhoIsServedWhoProvesAndWhoIsRefused) {
  using K = TPeerKind;
  using A = TAdmission;
  const struct {
    K kind;
    bool tokenIssued;
    A admission;
  } cases[] = {
      {K::Started, false, A::Serve},    {K::Started, true, A::Serve},    // the kernel vouches
      {K::User, false, A::Serve},       {K::User, true, A::Prove},       //
      {K::OtherUser, false, A::Refuse}, {K::OtherUser, true, A::Prove},  // a proof admits any user
      {K::OtherHost, false, A::Serve},  {K::OtherHost, true, A::Prove},  // the address was opened to it
      {K::Unknown, false, A::Refuse},   {K::Unknown, true, A::Prove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind) * 2 + int(c.tokenIssued));
    EXPECT_EQ(AdmissionOf(c.kind, c.tokenIssued), c.admission);
  }
}

class AdmissionTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnNotice = [this](const QString& text) { notices << text; };
  }
  bool Root() const { return ::geteuid() == 0; }
  // The monitor's opening, answered with the right proof of `token`.
  void Prove(TPeer& monitor, const QByteArray& token, const QByteArray& name = "other") {
    monitor.Send("HELO " + name + " 8.2 0.9.1\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.all.isEmpty(); }, kWait));
    const QByteArray challenge = monitor.all.value(0).mid(7).toLatin1();
    monitor.Send("FAST 1 " + QByteArray(64, 'e') + " " + SessionSecret::Proof(token, challenge) +
                 "\nFILE 1 /w/a.php\nSTMT 2\n");
  }

  QStringList notices;
};

TEST_F(AdmissionTest, AnotherUsersMonitorIsRefusedAtOnceWithoutAToken) {
  if (!Root()) GTEST_SKIP() << "only root makes a socket as another user";
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.ConnectAs(kOtherUser));
  peer.Send("HELO intruder 8.2 0.9.1\nFILE 1 /root/.ssh/id_rsa\nSTMT 1\n");
  ASSERT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();  // nothing shown, no file opened
  EXPECT_TRUE(peer.all.isEmpty());                            // not a word to it
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("Closed the debug connection from 127.0.0.1:"))
      << notices[0].toStdString();
  EXPECT_TRUE(
      notices[0].endsWith(": it belongs to user nobody (uid 65534), and without the session secret "
                          "only monitors of user root (uid 0) and of the scripts the IDE starts are "
                          "served"))
      << notices[0].toStdString();
  // The listener goes on: the IDE's own user is served.
  TPeer mine;
  ASSERT_TRUE(mine.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
}

TEST_F(AdmissionTest, AnotherUsersMonitorThatProvesTheListenTokenIsServed) {
  if (!Root()) GTEST_SKIP() << "only root makes a socket as another user";
  const QByteArray token = SessionSecret::NewToken();
  ctrl.SessionTokens().SetListenToken(token);
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.ConnectAs(kOtherUser));
  Prove(peer, token, "www");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(2)"); }, kWait));
  EXPECT_EQ(log.mid(0, 2), (QStringList{"Connect", "Hello(www|8.2|0.9.1)"}));
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AdmissionTest, AnotherUsersMonitorThatDoesNotProveTheTokenIsClosedSayingWhose) {
  if (!Root()) GTEST_SKIP() << "only root makes a socket as another user";
  ctrl.SessionTokens().SetListenToken(SessionSecret::NewToken());
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.ConnectAs(kOtherUser));
  peer.Send("HELO intruder 8.2 0.9.1\nFAST 1 - -\n");
  ASSERT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
  EXPECT_TRUE(
      notices[0].contains(" of user nobody (uid 65534): it did not prove the session secret (it gave no "
                          "proof)"))
      << notices[0].toStdString();
}

// A launched interpreter that plays a monitor of the original protocol on
// bash's /dev/tcp: it never answers FAST, proves nothing, and waits for GO.
struct StartedCase {
  const char* name;
  bool inAChild;     // the connection is held by a child of the interpreter
  bool answersFast;  // as a monitor without a token does: no proof
};

class StartedProcess : public AdmissionTest, public ::testing::WithParamInterface<StartedCase> {};

TEST_P(StartedProcess, IsServedTheOriginalConversationWithoutAProof) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath("php");
  const QByteArray monitor =
      "exec 3<>/dev/tcp/127.0.0.1/2134\n"
      "printf 'HELO started 8.2 0.9.1\\nFILE 1 /w/s.php\\nREDY\\n' >&3\n"
      "read -r offer <&3\n" +
      QByteArray(GetParam().answersFast ? "printf 'FAST 1 - -\\n' >&3\n" : "") +
      "read -r setb <&3\n"
      "printf 'STMT 2\\n' >&3\n"
      "read -r go <&3\n";
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // (A command after the brackets keeps bash from running them itself.)
    script.write("#!/bin/bash\n" + (GetParam().inAChild ? "(\n" + monitor + ")\nexit 0\n" : monitor));
  }
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ctrl.InterpreterPath = program;
  ctrl.StartDebugRun(QStringLiteral("/tmp/script.php"));
  // Its token is issued and accepted while it runs, and yet it proves none.
  ASSERT_FALSE(ctrl.SessionTokens().Accepted(false).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(2)"); }, kWait))
      << notices.join('\n').toStdString();
  EXPECT_EQ(log, (QStringList{"Connect", "Hello(started|8.2|0.9.1)", "File(1|/w/s.php)",
                              "GetBreakpoints(/w/s.php)", "Ready", "Stmt(2)"}));
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(ctrl.IsFastPath(), GetParam().answersFast);
  ctrl.SendGo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
}

INSTANTIATE_TEST_SUITE_P(Table, StartedProcess,
                         ::testing::Values(StartedCase{"TheInterpreter", false, false},
                                           StartedCase{"ItsChild", true, false},
                                           StartedCase{"AChildWithoutAToken", true, true}),
                         [](const ::testing::TestParamInfo<StartedCase>& param) { return param.param.name; });

TEST_F(AdmissionTest, AnotherProgramOfTheUserMustProveWhileALaunchsTokenIsIssued) {
  // The interpreter stays alive and never connects: its token is accepted.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath("php");
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
  }
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ctrl.InterpreterPath = program;
  ctrl.StartDebugRun(QStringLiteral("/tmp/script.php"));
  ASSERT_FALSE(ctrl.SessionTokens().Accepted(false).isEmpty());
  ASSERT_TRUE(peer.Connect());
  peer.Send("HELO impostor 8.2 0.9.1\nFILE 1 /w/a.php\nREDY\n");
  ASSERT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
  EXPECT_TRUE(notices[0].contains("it did not prove the session secret (no proof came within 1 s)"))
      << notices[0].toStdString();
  // The launch still waits for its own monitor.
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Starting);
}

// ---- Held and proving connections: bounded whatever they send ------------------

long ResidentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// A sender of up to `limit` bytes on a socket of its own, never blocking:
// it sends until the kernel takes no more, then lets the controller run,
// and again, until the controller has taken nothing in three rounds (it
// reads no more), the connection failed, or all went.
struct Flood {
  int fd = -1;
  long sent = 0;
  bool failed = false;
  explicit Flood(std::optional<uid_t> uid) {
    if (uid) ::setfsuid(*uid);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (uid) ::setfsuid(::geteuid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(proto::kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Flood() { ::close(fd); }
  void Run(long limit) {
    static const QByteArray chunk(1 << 16, 'x');
    for (int idle = 0; idle < 3 && sent < limit && !failed;) {
      const long before = sent;
      for (;;) {
        const ssize_t n = ::send(fd, chunk.constData(), std::size_t(chunk.size()), MSG_NOSIGNAL);
        if (n > 0) {
          sent += n;
          if (sent >= limit) break;
          continue;
        }
        failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        break;
      }
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      idle = sent == before ? idle + 1 : 0;
    }
  }
};

struct FloodCase {
  const char* name;
  bool token;          // a listen token is issued: the sender has to prove it first
  bool otherUser;      // the sender's socket is another user's
  const char* notice;  // the end of what the messages window says, or none
};

class HeldFlood : public AdmissionTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(HeldFlood, A100MegabyteSenderCostsTheIdeAFewKilobytes) {
  constexpr long kFlood = 100L << 20;
  if (GetParam().otherUser && !Root()) GTEST_SKIP() << "only root makes a socket as another user";
  if (GetParam().token) ctrl.SessionTokens().SetListenToken(SessionSecret::NewToken());
  // No time runs out during the flood: only what it sends ends it.
  ctrl.SetProofWait(10 * 60 * 1000);
  ctrl.SetListenMode(true);
  if (!GetParam().token) {
    // A session is open: the sender waits behind it.
    ASSERT_TRUE(peer.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  }
  const long before = ResidentBytes();
  Flood flood(GetParam().otherUser ? std::optional<uid_t>(kOtherUser) : std::nullopt);
  flood.Run(kFlood);
  const long grown = ResidentBytes() - before;
  std::printf("%s: %ld of %ld bytes sent, resident memory grew by %ld bytes\n", GetParam().name, flood.sent,
              kFlood, grown);
  EXPECT_LT(flood.sent, kFlood);
  EXPECT_LT(grown, 16L << 20);
  if (*GetParam().notice) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
    EXPECT_TRUE(notices.last().endsWith(GetParam().notice)) << notices.last().toStdString();
  } else {
    EXPECT_EQ(ctrl.HeldConnectionCount(), 1);  // still waiting its turn
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
  }
  EXPECT_EQ(ctrl.ProvingConnectionCount(), GetParam().token && !*GetParam().notice ? 1 : 0);
  EXPECT_TRUE(log.isEmpty() || log == QStringList{"Connect"}) << log.join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldFlood,
    ::testing::Values(
        FloodCase{"HeldBehindASession", false, false, ""},
        FloodCase{"ProvingAToken", true, false,
                  "it did not prove the session secret (it sent more than 4096 bytes before its "
                  "proof). A script the IDE did not start proves it with the token that turning on "
                  "listening shows: in KESTRIN_SESSION_TOKEN, or in the fifth field of its "
                  "monitor's configuration line"},
        FloodCase{"AnotherUsersProvingAToken", true, true,
                  "it did not prove the session secret (it sent more than 4096 bytes before its "
                  "proof). A script the IDE did not start proves it with the token that turning on "
                  "listening shows: in KESTRIN_SESSION_TOKEN, or in the fifth field of its "
                  "monitor's configuration line"},
        FloodCase{"AnotherUsersWithoutAToken", false, true,
                  "and without the session secret only monitors of user root (uid 0) and of the "
                  "scripts the IDE starts are served"}),
    [](const ::testing::TestParamInfo<FloodCase>& param) { return param.param.name; });

TEST_F(AdmissionTest, AHeldMonitorThatWaitsTooLongIsClosed) {
  ctrl.SetHeldWaitLimit(100);
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  TPeer waiting;
  ASSERT_TRUE(waiting.Connect());
  ASSERT_TRUE(waiting.WaitClosed());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].endsWith(": it waited 0.1 s for its turn")) << notices[0].toStdString();
  EXPECT_EQ(ctrl.HeldConnectionCount(), 0);
  EXPECT_TRUE(ctrl.IsConnected());  // the session goes on
}

TEST_F(AdmissionTest, HowManyWaitAndHowManyProveAtOnceIsBounded) {
  const struct {
    const char* name;
    bool token;
    int bound;
    const char* notice;
  } cases[] = {
      {"held", false, THeldConnections::kMaxHeld, ": 64 monitors wait for their turn already"},
      {"proving", true, TdmdDebug::kMaxProving, ": 16 others are proving the session secret already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TdmdDebug debug;
    QStringList said;
    debug.OnNotice = [&](const QString& text) { said << text; };
    if (c.token) debug.SessionTokens().SetListenToken(SessionSecret::NewToken());
    debug.SetProofWait(10 * 60 * 1000);  // none of them gives up meanwhile
    debug.SetListenMode(true);
    std::vector<std::unique_ptr<TPeer>> peers;
    auto connectOne = [&] {
      peers.push_back(std::make_unique<TPeer>());
      ASSERT_TRUE(peers.back()->Connect());
    };
    if (!c.token) {
      connectOne();
      ASSERT_TRUE(QTest::qWaitFor([&] { return debug.IsConnected(); }, kWait));
    }
    // One after the other, each taken before the next (the listener's
    // queue is shorter than the bound).
    for (int i = 1; i <= c.bound; ++i) {
      connectOne();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return debug.HeldConnectionCount() + debug.ProvingConnectionCount() == i; }, kWait));
    }
    connectOne();
    ASSERT_TRUE(peers.back()->WaitClosed());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].endsWith(c.notice)) << said[0].toStdString();
    EXPECT_EQ(debug.HeldConnectionCount() + debug.ProvingConnectionCount(), c.bound);
  }
}

}  // namespace
