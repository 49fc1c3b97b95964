// The controller's half of the session secret over a real socket: the
// offer's challenge, the check of the monitor's answer (right, wrong, late,
// missing), AUTH, the refusal of a monitor that does not prove a token,
// the token of a launch in the interpreter's environment only, and the
// warning of a listener that other hosts can reach.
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
    peer.Send("HELO localhost 8.2.7 0.9.1\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.all.isEmpty(); }, kWait));
    const QString offer = peer.all.value(0);
    peer.all.clear();
    peer.unknown.clear();
    EXPECT_TRUE(offer.startsWith(QLatin1String("FAST 2 "))) << offer.toStdString();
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
  Answer(SessionSecret::Proof(token, challenge));
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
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
  enum class Proof { OtherToken, Reflected, Missing, Late } proof;
};

class SessionOpeningRefusal : public SessionOpeningTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SessionOpeningRefusal, ClosesTheConnectionAndReadsNothingMore) {
  using P = RefusedCase::Proof;
  const QByteArray token = ctrl.SessionTokens().Issue(&owner);
  const QByteArray challenge = ConnectAndTakeOffer();
  QByteArray proof;
  switch (GetParam().proof) {
    case P::OtherToken: proof = SessionSecret::Proof(SessionSecret::NewToken(), challenge); break;
    case P::Reflected: proof = SessionSecret::Proof(token, kMonitorChallenge); break;
    case P::Missing: break;
    case P::Late:
      proof = SessionSecret::Proof(token, challenge);
      QTest::qWait(TSessionOpening::kProofWaitMs + 200);
      break;
  }
  Answer(proof);
  ASSERT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
  // The lines after the answer raised nothing, and no AUTH went out.
  EXPECT_EQ(log, QStringList{"Disconnect"});
  EXPECT_FALSE(peer.all.join('\n').contains("AUTH"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains("did not prove the session secret")) << notices[0].toStdString();
}

using P = RefusedCase::Proof;
INSTANTIATE_TEST_SUITE_P(Table, SessionOpeningRefusal,
                         ::testing::Values(RefusedCase{"ProofUnderAnotherToken", P::OtherToken},
                                           RefusedCase{"ProofOfItsOwnChallenge", P::Reflected},
                                           RefusedCase{"MissingProof", P::Missing},
                                           RefusedCase{"LateProof", P::Late}),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

TEST_F(SessionOpeningTest, AMonitorThatNeverAnswersKeepsTheOriginalConversation) {
  ctrl.SessionTokens().Issue(&owner);
  ConnectAndTakeOffer();
  EXPECT_EQ(Events("FILE 1f /w/a.php\nREDY\n"),
            (QStringList{"File(1F|/w/a.php)", "GetBreakpoints(/w/a.php)", "Ready"}));
  QTest::qWait(TSessionOpening::kProofWaitMs + 200);
  EXPECT_TRUE(ctrl.IsConnected());
  EXPECT_FALSE(ctrl.IsFastPath());
  EXPECT_EQ(Received(), QStringList{"SETB 1F "});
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
