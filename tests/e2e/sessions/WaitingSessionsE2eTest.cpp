// Several requests at once, with the real interpreter: while one script is
// debugged, the next ones wait with their script and origin in the list, up
// to the limit; one beyond it runs undebugged at once. The user debugs one
// next, lets one run (it completes undebugged) and ends one (it stops where
// it stands); each waiting script keeps its place although its monitor
// holds a session token, and the one picked gets the session when the
// first ends.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QtTest/QTest>

#include <map>
#include <memory>

#include "SessionSecret.h"
#include "dmDebug.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kWaitMs = 20000;

quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

class WaitingSessionsE2E : public ::testing::Test {
 protected:
  WaitingSessionsE2E() {
    ide.ListenPort = FreePort();
    ide.SessionLimit = 3;
    ide.SessionTokens().SetListenToken(token);
    ide.OnConnect = [this] { ++connects; };
    // No breakpoints: the FILE exchanges are answered with none.
    ide.OnGetBreakpoints = [](const QString&, QString& lines) { lines.clear(); };
    ide.OnGetBreakpointFiles = [](QList<TFileBreakpoints>& files) { files.clear(); };
    ide.OnStopAtLine = [this](int line) { stops << line; };
    ide.OnDisconnect = [this] { ++ends; };
    ide.OnSessionsChanged = [this] { ++changes; };
    ide.SetListenMode(true);
  }
  ~WaitingSessionsE2E() override {
    for (auto& [name, p] : scripts) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  // `php -z vantrel.so session.php name`, started by hand with the token
  // of listen mode, its monitor told the IDE's port.
  QProcess& Start(const QString& name) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("KESTRIN_SESSION_TOKEN"), QString::fromLatin1(token));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(KESTRIN_PHP),
             {"-n", "-d", QStringLiteral("vantrel.ide_address=127.0.0.1:%1").arg(ide.ListenPort), "-z",
              QStringLiteral(KESTRIN_MONITOR), script, name});
    EXPECT_TRUE(p->waitForStarted(kWaitMs));
    QProcess& ref = *p;
    scripts[name] = std::move(p);
    return ref;
  }
  bool Finished(const QString& name) {
    QProcess& p = *scripts[name];
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kWaitMs);
  }
  QString Output(const QString& name) { return QString::fromLocal8Bit(scripts[name]->readAll()); }
  // Waits until `count` sessions wait, each with its script known.
  bool Waiting(qsizetype count) {
    return QTest::qWaitFor(
        [&] {
          const QList<TWaitingSession> list = ide.WaitingSessions();
          if (list.size() != count) return false;
          for (const TWaitingSession& s : list)
            if (s.Script.isEmpty()) return false;
          return true;
        },
        kWaitMs);
  }

  const QString script = QFileInfo(QStringLiteral(SESSION_SCRIPT)).canonicalFilePath();
  const QByteArray token = SessionSecret::NewToken();
  TdmdDebug ide;
  std::map<QString, std::unique_ptr<QProcess>> scripts;
  int connects = 0;
  int ends = 0;
  int changes = 0;
  QList<int> stops;
};

TEST_F(WaitingSessionsE2E, ThreeWaitPickedEndedOrLetRunAndTheRestRunAtOnce) {
  Start("A");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stops.isEmpty(); }, kWaitMs)) << Output("A").toStdString();
  EXPECT_EQ(stops, QList<int>{2});
  for (const char* name : {"B", "C", "D"}) {
    Start(name);
    const qsizetype count = qsizetype(scripts.size()) - 1;
    ASSERT_TRUE(Waiting(count)) << name << " does not wait: " << ide.WaitingSessions().size();
  }
  const QList<TWaitingSession> list = ide.WaitingSessions();
  ASSERT_EQ(list.size(), 3);
  for (const TWaitingSession& s : list) {
    EXPECT_EQ(s.Script, script);
    EXPECT_EQ(s.Server, "localhost");
    EXPECT_TRUE(s.Peer.startsWith("127.0.0.1:")) << s.Peer.toStdString();
  }
  // Beyond the limit: undebugged at once, while A still stands.
  Start("E");
  ASSERT_TRUE(Finished("E"));
  EXPECT_EQ(Output("E"), "start E\nend E\n");
  EXPECT_EQ(scripts["E"]->exitCode(), 0);
  EXPECT_EQ(ide.WaitingSessions().size(), 3);
  EXPECT_EQ(ide.Phase(), TDebugPhase::Stopped);

  const quint64 b = list[0].Id, c = list[1].Id, d = list[2].Id;
  EXPECT_TRUE(ide.ActOnWaitingSession(d, TWaitingAction::DebugNext));
  EXPECT_EQ(ide.WaitingSessions().value(0).Id, d);
  // Ended where it stands: nothing of its output was printed.
  EXPECT_TRUE(ide.ActOnWaitingSession(b, TWaitingAction::End));
  ASSERT_TRUE(Finished("B"));
  EXPECT_EQ(Output("B"), "");
  // Let run: it completes undebugged.
  EXPECT_TRUE(ide.ActOnWaitingSession(c, TWaitingAction::LetRun));
  ASSERT_TRUE(Finished("C"));
  EXPECT_EQ(Output("C"), "start C\nend C\n");
  EXPECT_EQ(scripts["C"]->exitCode(), 0);
  EXPECT_EQ(ide.WaitingSessions().size(), 1);
  EXPECT_FALSE(ide.ActOnWaitingSession(b, TWaitingAction::LetRun));  // gone

  // A goes on; D, picked, gets the session next and stops at its start.
  ASSERT_TRUE(ide.Continue());
  ASSERT_TRUE(Finished("A"));
  EXPECT_EQ(Output("A"), "start A\nend A\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 2 && stops.size() == 2; }, kWaitMs));
  EXPECT_TRUE(ide.WaitingSessions().isEmpty());
  EXPECT_TRUE(ide.IsFastPath());
  ASSERT_TRUE(ide.Continue());
  ASSERT_TRUE(Finished("D"));
  EXPECT_EQ(Output("D"), "start D\nend D\n");
  EXPECT_GT(changes, 0);
}

}  // namespace
