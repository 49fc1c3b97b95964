// Lines from the monitor to events; commands to the monitor.
#include <QTimer>

#include "DebugTestSupport.h"

namespace {

struct LineCase {
  const char* line;
  QStringList events;
};

const LineCase kLineCases[] = {
    {"HELO localhost 8.2.7 0.9.1", {"Hello(localhost|8.2.7|0.9.1)"}},
    {"HELO my host 8.2.7 0.9.1", {"Hello(my|host|8.2.7)"}},
    {"HELO ", {"Hello(||)"}},
    {"HELO", {}},
    {"FILE 8d2a30 /work/a b/test.php",
     {"File(8D2A30|/work/a b/test.php)", "GetBreakpoints(/work/a b/test.php)"}},
    {"FILE 1f /X/T.PHPPHP", {"File(1F|/X/T.PHP)", "GetBreakpoints(/X/T.PHP)"}},
    {"FILE 1f /x/t.phpPhp", {"File(1F|/x/t.php)", "GetBreakpoints(/x/t.php)"}},
    {"FILE 1f /x/t.phpphp.txt", {"File(1F|/x/t.phpphp.txt)", "GetBreakpoints(/x/t.phpphp.txt)"}},
    {"FILE zz /x.php", {"File(0|/x.php)", "GetBreakpoints(/x.php)"}},
    {"FILE 2a", {"File(2A|)", "GetBreakpoints()"}},
    {"FILE", {}},
    {"STMT 12", {"Stmt(12)"}},
    {"STMT twelve", {"Stmt(0)"}},
    {"STMT 12x", {"Stmt(0)"}},
    {"STMT ", {"Stmt(0)"}},
    {"STMT 99999999999", {"Stmt(0)"}},
    // A line below 0 reads as an unreadable one: nothing downstream
    // computes with it.
    {"STMT -2147483648", {"Stmt(0)"}},
    {"STMT -1", {"Stmt(0)"}},
    {"RERR 2 -2147483648 \"m\"", {"Error(2|0|m)"}},
    {"BEGA", {"BeginAuto"}},
    {"ENDA", {"EndAuto"}},
    {"AUTO - $name \"hello world\"", {"Auto($name|hello world)"}},
    {"AUTO $a $a[\"k y\"] 1", {"Auto($a[\"k y\"]|1)"}},
    {"AUTO - $s \"say \"hi\" now\"", {"Auto($s|say \"hi\" now)"}},
    {"AUTO - $q \"\"", {"Auto($q|)"}},
    {"AUTO - $q \"", {"Auto($q|\")"}},
    {"AUTO - $s \"a\\nb\"", {"Auto($s|a\rb)"}},
    {"AUTO - $p \"C:\\\\dir\\\\\"", {"Auto($p|C:\\dir\\)"}},
    {"AUTO - $t \"a\\tb\"", {"Auto($t|a\\tb)"}},
    {"AUTO -", {"Auto(|)"}},
    {"AUTO", {}},
    {"LOCL - $arr Array (2 elements)", {"Local($arr|Array)"}},
    {"LOCL $arr $arr[0] 1", {"Local($arr[0]|1)"}},
    {"LOCL - $o Object (Foo)", {"Local($o|Object)"}},
    {"THIS - $this ", {"This($this|)"}},
    {"WTCH - $x 5", {"Watch($x|5)"}},
    {"CERR 4 3 syntax error, unexpected end of file", {"Error(3|3|syntax error, unexpected end of file)"}},
    {"CERR 64 9 Cannot redeclare foo() (previously declared in /x.php:2)",
     {"Error(1|9|Cannot redeclare foo() (previously declared in /x.php:2))"}},
    {"CERR 128 2 \"quoted\" start", {"Error(2|2|\"quoted\" start)"}},
    {"RERR 2 7 \"Undefined variable $x\"", {"Error(2|7|Undefined variable $x)"}},
    {"RERR 8192 7 \"Message with \"quotes\" inside\"", {"Error(4|7|Message with \"quotes\" inside)"}},
    {"RERR 2 7 \"odd \"quote\"", {"Error(2|7|odd \"quote)"}},
    {"RERR 1 x", {"Error(1|0|)"}},
    {"CERR abc", {"Error(0|0|)"}},
    {"RERR 12345 1 \"x\"", {"Error(0|1|x)"}},
    {"REDY", {"Ready"}},
    {"ENDW", {}},
    {"XXXX foo bar", {}},
    {"", {}},
    {"stmt 5", {}},
    {"STMTX 5", {}},
    {"\\", {}},
    {"\r", {}},
};

}  // namespace

TEST_F(DebugFixture, EveryLineRaisesItsEventWithItsFields) {
  StartAndConnect();
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Events(QByteArray(c.line) + "\n"), c.events);
  }
}

TEST_F(DebugFixture, FileAndHelloFieldsAreKept) {
  StartAndConnect();
  Events("HELO web host 8.2.7 0.9.1\nFILE 8d2a30 /srv/My Site/index.PHPPHP\n");
  EXPECT_EQ(ctrl.ServerName(), "web");
  EXPECT_EQ(ctrl.DebugFileKey(), 0x8d2a30u);
  EXPECT_EQ(ctrl.DebugFileName(), "/srv/My Site/index.PHP");
}

TEST_F(DebugFixture, EventsCanBeLeftUnassigned) {
  StartAndConnect();
  ctrl.OnHello = nullptr;
  ctrl.OnAuto = nullptr;
  ctrl.OnFile = nullptr;
  ctrl.OnGetBreakpoints = nullptr;
  EXPECT_EQ(Events("HELO srv 8.2 0.9.1\nAUTO - $a 1\nFILE 10 /a.php\nREDY\n"), QStringList{"Ready"});
  // HELO still names the server and FILE the file; no SETB without its event.
  EXPECT_EQ(ctrl.ServerName(), "srv");
  EXPECT_EQ(ctrl.DebugFileName(), "/a.php");
  EXPECT_EQ(Received(), QStringList{});
}

TEST_F(DebugFixture, FileAnswersWithTheBreakpointsOfThatFile) {
  StartAndConnect();
  breakpoints = "3 12";
  Events("FILE 8d2a30 /w/test.php\n");
  EXPECT_EQ(Received(), QStringList{"SETB 8D2A30 3 12"});

  breakpoints.clear();
  Events("FILE ff /w/other.php\n");
  EXPECT_EQ(Received(), QStringList{"SETB FF "});
}

TEST_F(DebugFixture, CommandsSendTheirLines) {
  StartAndConnect();
  Events("FILE a0b1 /w/test.php\n");
  Received();
  breakpoints = "7";
  struct {
    std::function<void()> command;
    QStringList lines;
  } const cases[] = {
      {[&] { ctrl.SendGo(); }, {"SETB A0B1 7", "GO"}},
      {[&] { ctrl.SendStepOver(); }, {"SETB A0B1 7", "OVER"}},
      {[&] { ctrl.SendTraceInto(); }, {"STEP"}},
      {[&] { ctrl.SendStop(); }, {"STOP"}},
      {[&] { ctrl.SendWatchRequest("$a b"); }, {"SETW $a b"}},
      // A line feed must not split the command: it travels as backslash-n.
      {[&] { ctrl.SendWatchRequest("$a\nGO"); }, {"SETW $a\\nGO"}},
      // A backslash travels as a pair, which the monitor reads as one.
      {[&] { ctrl.SendWatchRequest("strlen(\"a\\nb\\\\\")"); }, {"SETW strlen(\"a\\\\nb\\\\\\\\\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.join(" / ").toStdString());
    c.command();
    EXPECT_EQ(Received(), c.lines);
  }
  ctrl.OnGetBreakpoints = nullptr;
  ctrl.SendGo();
  EXPECT_EQ(Received(), QStringList{"GO"});
}

TEST_F(DebugFixture, LongCommandsStayWithinTheMonitorsLineLimit) {
  StartAndConnect();
  Events("FILE 8d2a30 /w/test.php\n");
  Received();
  QStringList lines;
  for (int i = 1; i <= 400; ++i) lines << QString::number(i);
  breakpoints = lines.join(' ');
  ctrl.SendGo();
  const QStringList sent = Received();
  ASSERT_EQ(sent.size(), 2);
  const QString setb = sent[0];
  EXPECT_LE(setb.size(), 1022);
  EXPECT_GT(setb.size(), 1000);
  // Whole numbers only: the line is a prefix of the full one, ending at a number.
  const QString full = "SETB 8D2A30 " + breakpoints;
  EXPECT_TRUE(full.startsWith(setb));
  EXPECT_EQ(full.at(setb.size()), ' ');
  EXPECT_EQ(sent[1], "GO");

  // An expression too long for the monitor is not sent at all.
  EXPECT_EQ(ctrl.EvaluateExpression("$" + QString(2000, 'x')), "");
  EXPECT_EQ(Received(), QStringList{});
}

TEST_F(DebugFixture, SyntaxCheckAnswersRedyWithStopAndNeverSendsBreakpoints) {
  StartAndConnect(/*syntaxCheck=*/true);
  ASSERT_TRUE(ctrl.IsSyntaxCheck());
  breakpoints = "4";
  // The handler sends a command of its own: it must come after STOP.
  ctrl.OnSyntaxChecked = [&] {
    log << "SyntaxChecked";
    ctrl.SendTraceInto();
  };
  EXPECT_EQ(Events("HELO localhost 8.2 0.9.1\nFILE 1f /w/t.php\nREDY\n"),
            (QStringList{"Hello(localhost|8.2|0.9.1)", "File(1F|/w/t.php)", "SyntaxChecked"}));
  EXPECT_EQ(Received(), (QStringList{"STOP", "STEP"}));
  ctrl.SendGo();
  ctrl.SendStepOver();
  EXPECT_EQ(Received(), (QStringList{"GO", "OVER"}));
}

TEST_F(DebugFixture, DebugRunAfterSyntaxCheckIsNoSyntaxCheck) {
  StartAndConnect(true);
  ctrl.StartDebugRun("/tmp/script.php");
  EXPECT_FALSE(ctrl.IsSyntaxCheck());
  ASSERT_TRUE(peer.WaitClosed());
  AwaitInterpretersEnded();
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  EXPECT_EQ(Events("REDY\n"), QStringList{"Ready"});
}

TEST_F(DebugFixture, ManyLinesInOneRead) {
  StartAndConnect();
  QByteArray bytes;
  QStringList expected;
  for (int i = 1; i <= 2000; ++i) {
    bytes += "STMT " + QByteArray::number(i) + "\nAUTO - $i " + QByteArray::number(i) + "\n";
    expected << QStringLiteral("Stmt(%1)").arg(i) << QStringLiteral("Auto($i|%1)").arg(i);
  }
  EXPECT_EQ(Events(bytes), expected);
}

TEST_F(DebugFixture, LinesSplitAcrossReads) {
  StartAndConnect();
  const QByteArray bytes = "HELO srv 8.2 0.9.1\nAUTO - $s \"a b\"\nSTMT 7\n";
  log.clear();
  for (char c : bytes) {
    peer.Send(QByteArray(1, c));
    // Let the controller read every byte on its own.
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }, kWait));
  EXPECT_EQ(log, (QStringList{"Hello(srv|8.2|0.9.1)", "Auto($s|a b)", "Stmt(7)"}));
}

TEST_F(DebugFixture, MegabyteLinesAreFine) {
  StartAndConnect();
  const QByteArray big(1 << 20, 'x');
  EXPECT_EQ(Events("AUTO - $big \"" + big + "\"\nSTMT 3\n"),
            (QStringList{"Auto($big|" + QString::fromLatin1(big) + ")", "Stmt(3)"}));
}

TEST_F(DebugFixture, AnEndlessLineIsDroppedAndTheSessionGoesOn) {
  StartAndConnect();
  // More than the 16 MiB kept for one unfinished line.
  const QByteArray chunk(1 << 20, 'y');
  log.clear();
  peer.Send("AUTO - $huge \"");
  for (int i = 0; i < 18; ++i) peer.Send(chunk);
  EXPECT_EQ(Events("\"\nSTMT 5\n"), QStringList{"Stmt(5)"});
  EXPECT_TRUE(ctrl.IsConnected());
}

TEST_F(DebugFixture, DisconnectEndsTheSessionOnce) {
  StartAndConnect();
  QString serverSeen;
  bool connectedSeen = true;
  bool listeningSeen = true;
  ctrl.OnDisconnect = [&] {
    log << "Disconnect";
    serverSeen = ctrl.ServerName();
    connectedSeen = ctrl.IsConnected();
    listeningSeen = ctrl.IsListening();
  };
  EXPECT_TRUE(ctrl.IsListening());  // the listener stays open while connected
  log.clear();
  // Lines written just before the close are all dispatched first; the bytes
  // after the last line feed are dropped.
  peer.Send("HELO box 8.2 0.9.1\nFILE 2b /w/t.php\nSTMT 4\nSTMT 5");
  peer.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
  QTest::qWait(100);  // a second end of session would show up now
  EXPECT_EQ(log, (QStringList{"Hello(box|8.2|0.9.1)", "File(2B|/w/t.php)", "GetBreakpoints(/w/t.php)",
                              "Stmt(4)", "Disconnect"}));
  EXPECT_EQ(serverSeen, "box");
  EXPECT_FALSE(connectedSeen);
  EXPECT_FALSE(listeningSeen);
  EXPECT_EQ(ctrl.ServerName(), "");
  EXPECT_EQ(ctrl.DebugFileKey(), 0u);
  EXPECT_EQ(ctrl.DebugFileName(), "");
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
  EXPECT_TRUE(peer.Refused());
}

TEST_F(DebugFixture, ASecondMonitorIsHeldWhileTheSessionGoesOnThenServed) {
  StartAndConnect();
  TPeer second;
  ASSERT_TRUE(second.Connect());
  second.Send("HELO second 8.2 0.9.1\nFILE 2 /www/b.php\nSTMT 3\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.HeldConnectionCount() == 1; }, kWait));
  // The held session goes on; the second monitor is neither closed nor told anything.
  EXPECT_EQ(Events("STMT 8\n"), QStringList{"Stmt(8)"});
  ctrl.SendTraceInto();
  EXPECT_EQ(Received(), QStringList{"STEP"});
  EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(second.received, QStringList{});
  // Its turn comes when the first one ends: what it sent while it waited
  // is dispatched as its session.
  log.clear();
  peer.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(3)"); }, kWait));
  EXPECT_EQ(log, (QStringList{"Disconnect", "Connect", "Hello(second|8.2|0.9.1)", "File(2|/www/b.php)",
                              "GetBreakpoints(/www/b.php)", "Stmt(3)"}));
  EXPECT_EQ(ctrl.HeldConnectionCount(), 0);
  EXPECT_EQ(ctrl.ServerName(), "second");
}

TEST_F(DebugFixture, LaunchWhileConnectedEndsTheOldSessionAndWaitsForTheNew) {
  StartAndConnect();
  ctrl.StartDebugRun("/tmp/next.php");
  EXPECT_TRUE(peer.WaitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Starting);
  AwaitInterpretersEnded();
  TPeer next;
  ASSERT_TRUE(next.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.IsConnected(); }, kWait));
  EXPECT_EQ(log, (QStringList{"Disconnect", "Connect"}));
}

TEST_F(DebugFixture, DestroyingTheControllerClosesTheConnectionQuietly) {
  auto owned = std::make_unique<TdmdDebug>();
  owned->InterpreterPath = "/bin/true";
  int ended = 0;
  owned->OnDisconnect = [&] { ++ended; };
  owned->StartDebugRun("/tmp/x.php");
  ::AwaitInterpretersEnded(*owned);
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(QTest::qWaitFor([&] { return owned->IsConnected(); }, kWait));
  owned.reset();
  EXPECT_TRUE(peer.WaitClosed());
  QTest::qWait(50);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(peer.Refused());
}

// ---- Evaluation -------------------------------------------------------------

class EvaluateTest : public DebugFixture {
 protected:
  // The peer answers SETW as the monitor does.
  void Answer(std::function<QByteArray(const QString& expression)> answer) {
    peer.onLine = [this, answer](const QString& line) {
      if (!line.startsWith("SETW ") || line == "SETW marker-4711") return;
      pendingSeen = ctrl.PendingWatch();
      peer.Send(answer(line.mid(5)));
    };
  }
  QString pendingSeen;
};

TEST_F(EvaluateTest, ReturnsTheValueOfItsExpression) {
  StartAndConnect();
  Answer([](const QString&) {
    return QByteArray(
        "WTCH - $Arr Array (2 elements)\nWTCH $Arr $Arr[0] 1\n"
        "WTCH $Arr $Arr[1] \"two words\"\nENDW\nREDY\n");
  });
  EXPECT_EQ(ctrl.EvaluateExpression("$Arr"), "Array");
  EXPECT_EQ(pendingSeen, "$arr");
  EXPECT_EQ(ctrl.PendingWatch(), "");
  EXPECT_EQ(ctrl.WatchResult(), "Array");
  // The elements do not match: they go to OnWatch.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Ready"); }, kWait));
  EXPECT_EQ(log, (QStringList{"Watch($Arr[0]|1)", "Watch($Arr[1]|two words)", "Ready"}));
}

TEST_F(EvaluateTest, MatchesWithoutRegardToCase) {
  StartAndConnect();
  Answer([](const QString&) { return QByteArray("WTCH - $NAME \"Ann\"\nENDW\nREDY\n"); });
  EXPECT_EQ(ctrl.EvaluateExpression("$name"), "Ann");
}

TEST_F(EvaluateTest, AnswersThatDoNotMatchEndAtEndw) {
  StartAndConnect();
  // The answer's expression field ends at the space.
  Answer([](const QString& e) { return "WTCH - " + e.toUtf8() + " 3\nENDW\nREDY\n"; });
  EXPECT_EQ(ctrl.EvaluateExpression("$a + 1"), "");
  EXPECT_EQ(ctrl.PendingWatch(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Ready"); }, kWait));
  EXPECT_EQ(log.first(), "Watch($a|+)");
}

TEST_F(EvaluateTest, AQuotedExpressionFieldMatchesTheExpressionWithSpaces) {
  StartAndConnect();
  // The monitor quotes an expression that the field rule would cut.
  Answer([](const QString& e) { return "WTCH - \"" + e.toUtf8() + "\" 30\nENDW\nREDY\n"; });
  EXPECT_EQ(ctrl.EvaluateExpression("$sum * 10"), "30");
  EXPECT_EQ(ctrl.EvaluateExpression("trigger_error(\"x\", E_USER_ERROR)"), "30");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("Ready") == 2; }, kWait));
  EXPECT_FALSE(log.join(' ').contains("Watch("));  // both answers were taken
}

TEST_F(EvaluateTest, NoAnswerGivesAnEmptyValue) {
  StartAndConnect();
  EXPECT_EQ(ctrl.EvaluateExpression("$x"), "");
  EXPECT_EQ(ctrl.PendingWatch(), "");
  // A late answer is no evaluation's any more.
  EXPECT_EQ(Events("WTCH - $x 9\n"), QStringList{"Watch($x|9)"});
}

TEST_F(EvaluateTest, WithoutAConnectionNothingIsSent) {
  EXPECT_EQ(ctrl.EvaluateExpression("$x"), "");
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
}

TEST_F(EvaluateTest, DisconnectWhileWaitingEndsIt) {
  StartAndConnect();
  peer.onLine = [&](const QString& line) {
    if (line.startsWith("SETW ")) peer.socket.disconnectFromHost();
  };
  EXPECT_EQ(ctrl.EvaluateExpression("$x"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Disconnect"); }, kWait));
}

TEST_F(EvaluateTest, WorksFromInsideAnEventHandler) {
  StartAndConnect();
  Answer([](const QString&) { return QByteArray("WTCH - $i 42\nENDW\nREDY\n"); });
  QString value;
  ctrl.OnStopAtLine = [&](int line) {
    log << QStringLiteral("Stmt(%1)").arg(line);
    if (line == 1) value = ctrl.EvaluateExpression("$i");
  };
  peer.Send("STMT 1\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Ready"); }, kWait));
  EXPECT_EQ(value, "42");
  EXPECT_EQ(log, (QStringList{"Stmt(1)", "Ready"}));
}

TEST_F(EvaluateTest, ASecondEvaluationInsideTheWaitIsRefused) {
  StartAndConnect();
  QStringList requests;
  Answer([&](const QString& e) {
    requests << e;
    return "WTCH - " + e.toUtf8() + " 1\nENDW\nREDY\n";
  });
  QString inner = "unset";
  QTimer::singleShot(0, [&] { inner = ctrl.EvaluateExpression("$inner"); });
  EXPECT_EQ(ctrl.EvaluateExpression("$outer"), "1");
  EXPECT_EQ(inner, "");
  EXPECT_EQ(requests, QStringList{"$outer"});
}
