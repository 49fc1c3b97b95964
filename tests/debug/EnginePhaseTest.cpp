// The line protocol's engine through its phases with a scripted monitor: each
// session's course, phase by phase and along the table only; commands the
// phase does not allow are not sent and say why; the capabilities the
// monitor's answer to the fast path's offer brings; a log line per
// transition.
#include <QLoggingCategory>
#include <QRegularExpression>

#include "DebugTestSupport.h"

namespace {

class EnginePhaseTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnPhaseChanged = [this](TDebugPhase from, TDebugPhase to) {
      EXPECT_TRUE(IsAllowedTransition(from, to))
          << PhaseName(from).toStdString() << " -> " << PhaseName(to).toStdString();
      phases << PhaseName(to);
    };
    ctrl.OnRefused = [this](const TDebugRefusal& refusal) {
      refusals << (refusal.Unsupported ? "unsupported: " : "") + refusal.Reason;
    };
  }
  // The phases passed since the last call.
  QStringList Phases() { return std::exchange(phases, {}); }
  // The monitor's opening and its first stop.
  void StopAtFirstStatement(bool fast) {
    Events(QByteArray("HELO localhost 8.2 0.9.1\nFILE 1 /w/a.php\nREDY\n") + (fast ? "FAST 1 - -\n" : ""));
    Events("STMT 2\nBEGA\nENDA\nREDY\n");
  }
  // The monitor closes; the engine has ended the session.
  void MonitorCloses() {
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
    peer.socket.abort();
  }

  QStringList phases;
  QStringList refusals;
};

TEST_F(EnginePhaseTest, ADebugRunFromLaunchToEnd) {
  ctrl.Launch(QStringLiteral("/tmp/script.php"));
  EXPECT_EQ(Phases(), QStringList{"Starting"});
  AwaitInterpretersEnded();
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  StopAtFirstStatement(false);
  EXPECT_EQ(Phases(), (QStringList{"Running", "Stopped"}));
  Received();

  // Each command that resumes the script runs it until the next stop.
  const struct {
    std::function<bool()> command;
    QString line;
  } resumes[] = {
      {[&] { return ctrl.StepOver(); }, "OVER"},
      {[&] { return ctrl.StepInto(); }, "STEP"},
      {[&] { return ctrl.Continue(); }, "GO"},
  };
  for (const auto& r : resumes) {
    SCOPED_TRACE(r.line.toStdString());
    EXPECT_TRUE(r.command());
    EXPECT_EQ(Received().filter(QRegularExpression("^[A-Z]+$")), QStringList{r.line});
    EXPECT_EQ(ctrl.Phase(), TDebugPhase::Running);
    Events("STMT 3\nBEGA\nENDA\nREDY\n");
    EXPECT_EQ(Phases(), (QStringList{"Running", "Stopped"}));
  }

  // An evaluation is a phase of its own while it waits.
  QStringList during;
  peer.onLine = [&](const QString& line) {
    if (!line.startsWith("SETW $a")) return;
    during << PhaseName(ctrl.Phase());
    peer.Send("WTCH - $a 1\nENDW\nREDY\n");
  };
  EXPECT_EQ(ctrl.Evaluate("$a"), "1");
  EXPECT_EQ(during, QStringList{"Evaluating"});
  EXPECT_EQ(Phases(), (QStringList{"Evaluating", "Stopped"}));
  EXPECT_EQ(Received(), QStringList{"SETW $a"});

  EXPECT_TRUE(ctrl.Reset());
  EXPECT_EQ(Received(), QStringList{"STOP"});
  MonitorCloses();
  EXPECT_EQ(Phases(), (QStringList{"Ending", "Ended", "Idle"}));
  EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
}

// A value set from the variables windows: the assignment is an evaluation,
// then the expression is read back, all in the Evaluating phase; a value of
// more than one line, or a running script, sends nothing.
TEST_F(EnginePhaseTest, AnAssignmentIsAnEvaluationThenAReadBack) {
  ctrl.Launch(QStringLiteral("/tmp/script.php"));
  AwaitInterpretersEnded();
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  StopAtFirstStatement(false);
  Phases();
  Received();
  QStringList during;
  peer.onLine = [&](const QString& line) {
    if (line.startsWith("SETW $")) during << PhaseName(ctrl.Phase());
    if (line == "SETW $a['k'] = [1, 2]") peer.Send("WTCH - \"$a['k'] = [1, 2]\" Array\nENDW\nREDY\n");
    if (line == "SETW $a['k']")
      peer.Send("WTCH - $a['k'] Array\nWTCH $a['k'] $a['k'][0] 1\nWTCH $a['k'] $a['k'][1] 2\nENDW\nREDY\n");
  };
  const QList<QPair<QString, QString>> lines = ctrl.SetValue("$a['k']", " [1, 2] ");
  EXPECT_EQ(Received(), (QStringList{"SETW $a['k'] = [1, 2]", "SETW $a['k']"}));
  EXPECT_EQ(during, (QStringList{"Evaluating", "Evaluating"}));
  EXPECT_EQ(Phases(), (QStringList{"Evaluating", "Stopped"}));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], (QPair<QString, QString>{"$a['k']", "Array"}));
  EXPECT_EQ(lines[2], (QPair<QString, QString>{"$a['k'][1]", "2"}));

  // Nothing goes for a value of two lines, an empty one, or no expression.
  for (const auto& [expression, value] :
       {std::pair<QString, QString>{"$a", "1;\nexit()"}, {"$a", "  "}, {"", "1"}, {"$a", "1\r2"}}) {
    EXPECT_TRUE(ctrl.SetValue(expression, value).isEmpty());
  }
  EXPECT_TRUE(Received().isEmpty());
  EXPECT_TRUE(Phases().isEmpty());

  // While the script runs the phase refuses it and says why.
  EXPECT_TRUE(ctrl.Continue());
  Received();
  EXPECT_TRUE(ctrl.SetValue("$a", "1").isEmpty());
  EXPECT_EQ(refusals,
            QStringList{"Set value was not sent: the script is running; commands reach it when it stops"});
  EXPECT_EQ(Received().filter(QRegularExpression("^SETW")), QStringList{});
}

// F8 while the script runs: a monitor drops what it gets then, so nothing
// goes, and the refusal says why. Only Reset reaches a running script.
TEST_F(EnginePhaseTest, CommandsTheRunningScriptCannotTakeAreNotSent) {
  StartAndConnect();
  StopAtFirstStatement(true);
  ASSERT_TRUE(ctrl.Continue());
  Received();
  Phases();
  const struct {
    std::function<bool()> command;
    QString reason;
  } cases[] = {
      {[&] { return ctrl.StepOver(); },
       "Step over was not sent: the script is running; commands reach it when it stops"},
      {[&] { return ctrl.StepInto(); },
       "Trace into was not sent: the script is running; commands reach it when it stops"},
      {[&] { return ctrl.Continue(); },
       "Run was not sent: the script is running; commands reach it when it stops"},
      {[&] { return ctrl.StepOut(); },
       "Step out was not sent: the script is running; commands reach it when it stops"},
      {[&] { return ctrl.RunToLine("/w/a.php", 4); },
       "Run to cursor was not sent: the script is running; commands reach it when it stops"},
      {[&] { return ctrl.SelectFrame(1); },
       "The frame's variables were not asked for: the script is running; commands reach it when it stops"},
      {[&] { return !ctrl.Evaluate("$a").isEmpty(); },
       "Evaluate was not sent: the script is running; commands reach it when it stops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason.toStdString());
    refusals.clear();
    EXPECT_FALSE(c.command());
    EXPECT_EQ(refusals, QStringList{c.reason});
    EXPECT_EQ(Received(), QStringList{});
  }
  EXPECT_TRUE(Phases().isEmpty());
  EXPECT_TRUE(ctrl.Reset());
  EXPECT_EQ(Received(), QStringList{"STOP"});
  EXPECT_EQ(Phases(), QStringList{"Ending"});
}

TEST_F(EnginePhaseTest, WithoutASessionNothingIsSent) {
  EXPECT_FALSE(ctrl.StepOver());
  EXPECT_FALSE(ctrl.Reset());
  EXPECT_EQ(ctrl.Evaluate("$a"), "");
  EXPECT_EQ(refusals, (QStringList{"Step over was not sent: no script is being debugged",
                                   "Reset execution was not sent: no script is being debugged",
                                   "Evaluate was not sent: no script is being debugged"}));
  EXPECT_TRUE(Phases().isEmpty());
}

TEST_F(EnginePhaseTest, ListeningSessionsComeAndGoBetweenListeningPhases) {
  ctrl.SetListenMode(true);
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  MonitorCloses();
  ctrl.SetListenMode(false);
  EXPECT_EQ(Phases(), (QStringList{"Listening", "Running", "Ended", "Listening", "Idle"}));
}

TEST_F(EnginePhaseTest, NoMonitorInTimeEndsTheWait) {
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listening" : "not listening");
    ctrl.SetListenMode(listening);
    Phases();
    log.clear();
    ctrl.SetTimeoutInterval(100);
    ctrl.Launch(QStringLiteral("/tmp/none.php"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Timeout"); }, kWait));
    EXPECT_EQ(Phases(), (QStringList{"Starting", listening ? "Listening" : "Idle"}));
  }
}

TEST_F(EnginePhaseTest, ASyntaxCheckEndsItselfAtItsFirstReady) {
  ctrl.CheckSyntax(QStringLiteral("/tmp/script.php"));
  AwaitInterpretersEnded();
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  // (No stop after it: Events would end with one.)
  peer.Send("HELO localhost 8.2 0.9.1\nFILE 1 /w/a.php\nREDY\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("SyntaxChecked"); }, kWait));
  EXPECT_EQ(Received(), QStringList{"STOP"});
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Ending);
  MonitorCloses();
  EXPECT_EQ(Phases(), (QStringList{"Starting", "Running", "Ending", "Ended", "Idle"}));
}

// A launch whose interpreter cannot start leaves listening as it was: the
// monitors of web requests still get in.
TEST_F(EnginePhaseTest, AFailedLaunchKeepsListening) {
  ctrl.SetListenMode(true);
  ctrl.InterpreterPath = QStringLiteral("/no/such/php");
  EXPECT_THROW(ctrl.Launch(QStringLiteral("/tmp/script.php")), std::runtime_error);
  EXPECT_TRUE(ctrl.IsListening());
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Listening);
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
}

TEST_F(EnginePhaseTest, TheFastPathBringsTheDebuggersCapabilities) {
  const struct {
    TDebugCapability capability;
    bool original;
    bool fast;
  } cases[] = {
      {TDebugCapability::StepOut, false, true},
      {TDebugCapability::RunToLine, false, true},
      {TDebugCapability::FrameVariables, false, true},
      {TDebugCapability::AllBreakpointsPerFile, false, true},
      {TDebugCapability::BreakpointConditions, false, true},
      {TDebugCapability::BreakpointsWhileRunning, false, true},
      {TDebugCapability::PauseWhileRunning, false, false},
      {TDebugCapability::PagedValues, false, false},
  };
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "original");
    StartAndConnect();
    StopAtFirstStatement(fast);
    for (const auto& c : cases) EXPECT_EQ(ctrl.Supports(c.capability), fast ? c.fast : c.original);
    refusals.clear();
    EXPECT_EQ(ctrl.StepOut(), fast);
    EXPECT_EQ(refusals,
              fast ? QStringList{} : QStringList{"unsupported: Step out needs a debugger that knows it"});
    MonitorCloses();
    peer.socket.abort();
  }
}

// With the category's info level on, every transition is one log line.
TEST_F(EnginePhaseTest, EachTransitionIsALogLine) {
  static QStringList* lines = nullptr;
  QStringList captured;
  lines = &captured;
  QLoggingCategory::setFilterRules(QStringLiteral("kestrin.debug.phase.info=true"));
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (lines && QLatin1String(context.category) == QLatin1String("kestrin.debug.phase")) *lines << text;
      });
  ctrl.SetListenMode(true);
  ctrl.StepOver();
  ctrl.SetListenMode(false);
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  lines = nullptr;
  EXPECT_EQ(captured, (QStringList{"Idle -> Listening",
                                   "in Listening: Step over was not sent: no script is being debugged",
                                   "Listening -> Idle"}));
}

}  // namespace
