// Listening for monitors the IDE did not start, and monitors that connect
// while a session is open.
#include <QTcpServer>

#include <stdexcept>

#include "DebugTestSupport.h"

namespace {

class ListenTest : public DebugFixture {
 protected:
  // Connects a peer that announces itself and stops at its first line.
  void Announce(TPeer& monitor, const QByteArray& name, int line) {
    ASSERT_TRUE(monitor.Connect());
    monitor.Send("HELO " + name + " 8.2 0.9.1\nFILE 1 /www/" + name + ".php\nSTMT " +
                 QByteArray::number(line) + "\n");
  }
};

}  // namespace

TEST_F(ListenTest, ListeningStaysOpenAcrossSessionsUntilTurnedOff) {
  ctrl.SetListenMode(true);
  EXPECT_TRUE(ctrl.ListenMode());
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Listening);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(peer.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait)) << round;
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctrl.IsConnected(); }, kWait)) << round;
    EXPECT_TRUE(ctrl.IsListening()) << round;
    peer.socket.abort();
  }
  EXPECT_EQ(log, (QStringList{"Connect", "Disconnect", "Connect", "Disconnect"}));
  ctrl.SetListenMode(false);
  EXPECT_FALSE(ctrl.IsListening());
  EXPECT_TRUE(peer.Refused());
}

TEST_F(ListenTest, TurningListeningOffKeepsTheSessionAndAWaitingLaunch) {
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  ctrl.SetListenMode(false);
  EXPECT_TRUE(ctrl.IsConnected());
  ctrl.SendTraceInto();
  EXPECT_EQ(Received(), QStringList{"STEP"});
  // A launch in listen mode times out without closing the listener.
  peer.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ctrl.IsListening(); }, kWait));
  ctrl.SetListenMode(true);
  ctrl.SetTimeoutInterval(100);
  ctrl.StartDebugRun("/tmp/none.php");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Timeout"); }, kWait));
  EXPECT_TRUE(ctrl.IsListening());
}

TEST_F(ListenTest, MonitorsArrivingTogetherAreServedOneAfterTheOtherAndNoneIsClosed) {
  ctrl.SetListenMode(true);
  TPeer first, second, quitter, third;
  Announce(first, "first", 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(4)"); }, kWait));
  Announce(second, "second", 5);
  ASSERT_TRUE(quitter.Connect());
  Announce(third, "third", 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.HeldConnectionCount() == 3; }, kWait));
  // One that gives up while it waits is forgotten.
  quitter.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.HeldConnectionCount() == 2; }, kWait));

  log.clear();
  first.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(5)"); }, kWait));
  EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(third.socket.state(), QAbstractSocket::ConnectedState);
  // Commands reach the monitor whose session it is.
  ctrl.SendGo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.received.contains("GO"); }, kWait));
  EXPECT_TRUE(third.received.isEmpty());
  second.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(6)"); }, kWait));
  third.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Disconnect") == 3; }, kWait));
  QStringList sessions;
  for (const QString& event : log)
    if (event.startsWith("Hello") || event == "Connect" || event == "Disconnect") sessions << event;
  EXPECT_EQ(sessions, (QStringList{"Disconnect", "Connect", "Hello(second|8.2|0.9.1)", "Disconnect",
                                   "Connect", "Hello(third|8.2|0.9.1)", "Disconnect"}));
  EXPECT_TRUE(ctrl.IsListening());
}

TEST_F(ListenTest, ABusyPortLeavesListeningOffWithTheSystemsReason) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, proto::kPort));
  try {
    ctrl.SetListenMode(true);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Could not launch debugger\rError 98: Address already in use"));
  }
  EXPECT_FALSE(ctrl.ListenMode());
  EXPECT_FALSE(ctrl.IsListening());
}
