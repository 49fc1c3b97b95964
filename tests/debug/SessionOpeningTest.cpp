// The controller's half of the session secret over a real socket: the
// offer's challenge, the check of the monitor's answer (right, wrong,
// missing, none), AUTH, the refusal of a monitor that does not prove a
// token before anything it said is acted on, the token of a launch in the
// interpreter's environment only, and the warning of a listener that other
// hosts can reach.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "DebugTestSupport.h"
#include "SessionSecret.h"

namespace {

const QByteArray kMonitorChallenge(64, 'd');

class SessionOpeningTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnNotice = [this](const QString& text) { notices << text; };
  }

  // A peer connected in listen mode, the offer of the fast path read.
  QByteArray ConnectAndTakeOffer() {
    if (!ctrl.IsListening()) ctrl.SetListenMode(true);
    EXPECT_TRUE(peer.Connect());
    peer.Send("HELO localhost 8.2.7 0.9.1\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.all.isEmpty(); }, kWait));
    const QString offer = peer.all.value(0);
    peer.all.clear();
    peer.unknown.clear();
    EXPECT_TRUE(offer.startsWith(QLatin1String("FAST 4 "))) << offer.toStdString();
    return offer.mid(7).toLatin1();
  }

  // The monitor's answer, then a line that shows whether the session goes on.
  void Answer(const QByteArray& proof) {
    log.clear();
    peer.Send("FAST 1 " + kMonitorChallenge + " " + (proof.isEmpty() ? QByteArray("-") : proof) +
              "\nFILE 1f /w/a.php\nSTMT 3\n");
  }

  QStringList notices;
  QObject owner;  // the program a token is issued to
};

}  // namespace

TEST_F(SessionOpeningTest, AMonitorThatProvesItsTokenIsAnsweredWithAuthAndKept) {
  const QByteArray token = ctrl.SessionTokens().Issue(&owner);
  const QByteArray challenge = ConnectAndTakeOffer();
  ASSERT_EQ(challenge.size(), 64);
  EXPECT_NE(challenge, token);  // the token itself never travels
  // Until its proof the monitor is no session: nothing it said is shown.
  EXPECT_FALSE(ctrl.IsConnected());
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
  EXPECT_EQ(ctrl.ProvingConnectionCount(), 1);
  Answer(SessionSecret::Proof(token, challenge));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  EXPECT_EQ(log, (QStringList{"Connect", "Hello(localhost|8.2.7|0.9.1)", "File(1F|/w/a.php)",
                              "GetBreakpoints(/w/a.php)", "Stmt(3)"}));
  EXPECT_EQ(ctrl.ServerName(), "localhost");
  EXPECT_TRUE(ctrl.IsFastPath());
  EXPECT_TRUE(ctrl.IsConnected());
  Received();
  const QStringList sent = peer.all;
  ASSERT_FALSE(sent.isEmpty());
  // AUTH comes before anything else the fast path sends.
  EXPECT_EQ(sent[0], "AUTH " + SessionSecret::Proof(token, kMonitorChallenge));
  EXPECT_TRUE(notices.isEmpty());
}

// What a monitor that does not hold the token answers.
struct RefusedCase {
  const char* name;
  enum class Proof { OtherToken, Reflected, Missing, None, CommandsFirst } proof;
  const char* why;
};

class SessionOpeningRefusal : public SessionOpeningTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SessionOpeningRefusal, ClosesTheConnectionAndReadsNothingMore) {
  using P = RefusedCase::Proof;
  const QByteArray token = ctrl.SessionTokens().Issue(&owner);
  const QByteArray challenge = ConnectAndTakeOffer();
  switch (GetParam().proof) {
    case P::OtherToken: Answer(SessionSecret::Proof(SessionSecret::NewToken(), challenge)); break;
    case P::Reflected: Answer(SessionSecret::Proof(token, kMonitorChallenge)); break;
    case P::Missing: Answer({}); break;
    case P::None: break;
    case P::CommandsFirst:
      // What the original protocol's monitor says: it never answers.
      peer.Send("FILE 1f /etc/shadow\nREDY\nSTMT 1\nBEGA\nENDA\nREDY\n");
      break;
  }
  ASSERT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
  // Nothing it said raised anything, and no AUTH went out.
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
  EXPECT_FALSE(peer.all.join('\n').contains("AUTH"));
  EXPECT_FALSE(ctrl.IsConnected());
  EXPECT_EQ(ctrl.ProvingConnectionCount(), 0);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("Closed the debug connection from 127.0.0.1:"))
      << notices[0].toStdString();
  EXPECT_TRUE(
      notices[0].contains(QStringLiteral("it did not prove the session secret (%1)").arg(GetParam().why)))
      << notices[0].toStdString();
}

using P = RefusedCase::Proof;
INSTANTIATE_TEST_SUITE_P(
    Table, SessionOpeningRefusal,
    ::testing::Values(RefusedCase{"ProofUnderAnotherToken", P::OtherToken, "its proof is wrong"},
                      RefusedCase{"ProofOfItsOwnChallenge", P::Reflected, "its proof is wrong"},
                      RefusedCase{"MissingProof", P::Missing, "it gave no proof"},
                      RefusedCase{"NoAnswer", P::None, "no proof came within 1 s"},
                      RefusedCase{"TheOriginalProtocol", P::CommandsFirst, "no proof came within 1 s"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

TEST_F(SessionOpeningTest, WithoutATokenAMonitorThatNeverAnswersKeepsTheOriginalConversation) {
  EXPECT_EQ(ConnectAndTakeOffer(), "-");
  EXPECT_EQ(Events("FILE 1f /w/a.php\nREDY\n"),
            (QStringList{"File(1F|/w/a.php)", "GetBreakpoints(/w/a.php)", "Ready"}));
  EXPECT_TRUE(ctrl.IsConnected());
  EXPECT_FALSE(ctrl.IsFastPath());
  EXPECT_EQ(Received(), QStringList{"SETB 1F "});
}

TEST_F(SessionOpeningTest, AMonitorThatProvesLaterWaitsBehindTheSessionProved) {
  const QByteArray token = ctrl.SessionTokens().Issue(&owner);
  const QByteArray challenge = ConnectAndTakeOffer();
  Answer(SessionSecret::Proof(token, challenge));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  // A second monitor proves at once, while the first one's session is open,
  // and is held until that ends.
  TPeer second;
  ASSERT_TRUE(second.Connect());
  second.Send("HELO second 8.2.7 0.9.1\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second.all.isEmpty(); }, kWait));
  const QByteArray offer = second.all.value(0).mid(7).toLatin1();
  second.Send("FAST 1 " + kMonitorChallenge + " " + SessionSecret::Proof(token, offer) +
              "\nFILE 2 /w/b.php\nSTMT 4\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.HeldConnectionCount() == 1; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.all.size() == 2; }, kWait));
  EXPECT_EQ(second.all[1], "AUTH " + SessionSecret::Proof(token, kMonitorChallenge));
  log.clear();
  peer.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(4)"); }, kWait));
  EXPECT_EQ(log, (QStringList{"Disconnect", "Connect", "Hello(second|8.2.7|0.9.1)", "File(2|/w/b.php)",
                              "GetBreakpoints(/w/b.php)", "Stmt(4)"}));
  EXPECT_TRUE(ctrl.IsFastPath());
  // No second offer, no second AUTH.
  second.all.clear();
  ctrl.SendTraceInto();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.received.contains("STEP"); }, kWait));
  EXPECT_FALSE(second.all.join('\n').contains("FAST"));
  EXPECT_FALSE(second.all.join('\n').contains("AUTH"));
}

TEST_F(SessionOpeningTest, TheListenTokenCountsInListenModeOnly) {
  const QByteArray listen = SessionSecret::NewToken();
  ctrl.SessionTokens().SetListenToken(listen);
  EXPECT_TRUE(ctrl.SessionTokens().Accepted(false).isEmpty());
  const QByteArray challenge = ConnectAndTakeOffer();
  Answer(SessionSecret::Proof(listen, challenge));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  EXPECT_TRUE(ctrl.IsFastPath());
}

TEST_F(SessionOpeningTest, WithoutAnyTokenTheOfferHasNoChallenge) {
  EXPECT_EQ(ConnectAndTakeOffer(), "-");
  Answer({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  EXPECT_TRUE(ctrl.IsFastPath());
  Received();
  EXPECT_FALSE(peer.all.join('\n').contains("AUTH"));
}

TEST_F(SessionOpeningTest, ALaunchGivesItsTokenInTheEnvironmentOnly) {
  // An interpreter that writes down its arguments and the token it got,
  // then plays its monitor's part by staying alive.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString seen = dir.filePath("seen");
  const QString program = dir.filePath("php");
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" \"$KESTRIN_SESSION_TOKEN\" > \"$0.tmp\"\nmv \"$0.tmp\" " +
                 QFile::encodeName(seen) + "\nsleep 5\n");
  }
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ctrl.InterpreterPath = program;
  ctrl.StartDebugRun(QStringLiteral("/tmp/script.php"), {{}, {}, {}, {QStringLiteral("OTHER=1")}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(seen); }, kWait));
  QFile file(seen);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_GE(lines.size(), 2);
  const QByteArray token = lines[1];
  EXPECT_EQ(token.size(), 64);
  EXPECT_FALSE(lines[0].contains(token));
  EXPECT_EQ(lines[0], "-z vantrel.so /tmp/script.php");
  // The run's monitor proves that token.
  const QByteArray challenge = ConnectAndTakeOffer();
  Answer(SessionSecret::Proof(token, challenge));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  EXPECT_TRUE(ctrl.IsFastPath());
  ctrl.SendStop();
}

TEST_F(SessionOpeningTest, AListenerBeyondLoopbackWarns) {
  ctrl.SetListenMode(true);
  EXPECT_TRUE(notices.isEmpty());  // 127.0.0.1
  ctrl.SetListenMode(false);
  ctrl.ListenAddress = QStringLiteral("0.0.0.0");
  ctrl.SetListenMode(true);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("Warning: the debugger listens on 0.0.0.0 port 2134"))
      << notices[0].toStdString();
  ctrl.SetListenMode(false);
}
