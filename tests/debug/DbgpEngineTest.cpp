// The DBGp engine against the real interpreter with a real DBGp engine
// loaded (built once per peer: Xdebug, and Vantrel where it speaks DBGp),
// on a port of its own (any free one), and against a peer that breaks the
// protocol. Every event of the engine is recorded as one text line; each
// wait is for an event, bounded. Where the peers differ by right (their
// names, what a method's frame is called, whether they read commands
// while the script runs), the peer's row says how.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

#include "DbgpEngine.h"

void PrintTo(const QString& text, std::ostream* os);

namespace {

constexpr int kWait = 20000;  // ms: bound of every wait for the interpreter

// What the peers say differently: how the init packet names the engine.
constexpr const char* kPeerName = KESTRIN_DBGP_PEER_VANTREL ? "Vantrel " : "Xdebug 3.";

class DbgpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    engine->Port = 0;
    engine->InterpreterPath = QStringLiteral(KESTRIN_PHP);
    engine->ExtensionPath = QStringLiteral(KESTRIN_DBGP_PEER);
    engine->OnPhaseChanged = [this](TDebugPhase, TDebugPhase to) { phases << PhaseName(to); };
    engine->OnFile = [this](std::uint32_t, const QString& name) { events << "File(" + Short(name) + ")"; };
    engine->OnStopAtLine = [this](int line) {
      events << QStringLiteral("Stop(%1)").arg(line);
      lastLine = line;
    };
    engine->OnHello = [this](const QString& s, const QString& php, const QString& version) {
      events << "Hello(" + s + "|" + (php.isEmpty() ? "-" : "php") + "|" + version + ")";
    };
    engine->OnBeginAuto = [this] { report.clear(); };
    // Values by pages: each variable by its top level, a page of members
    // when asked for.
    engine->OnVariable = [this](TVariableScope scope, const TDebugValue& v) {
      static const char* const kScopes[] = {"local ", "this ", "auto "};
      report << kScopes[int(scope)] + v.Expression + " = " + v.Value + " @" + QString::number(v.Frame);
      given << v;
    };
    engine->OnMembers = [this](const TValuePage& page) { pages << page; };
    engine->OnEndAuto = [this] {
      ++reports;
      lastReport = report;
    };
    engine->OnCallStack = [this](const QList<TStackFrame>& frames, int) {
      stack.clear();
      for (const TStackFrame& f : frames)
        stack << f.Function + "@" + Short(f.FileName) + ":" + QString::number(f.Line);
    };
    engine->OnFrameVariables = [this](int index) {
      frameVariables = true;
      report.clear();
      report << QStringLiteral("frame %1").arg(index);
    };
    engine->OnError = [this](std::uint8_t kind, int line, const QString& text) {
      events << QStringLiteral("Error(%1|%2|%3)").arg(kind).arg(line).arg(text);
    };
    engine->OnNotice = [this](const QString& text) { notices << text; };
    engine->OnSyntaxChecked = [this] { events << "SyntaxChecked"; };
    engine->OnDisconnect = [this] { events << "Disconnect"; };
    engine->OnGetBreakpointFiles = [this](QList<TFileBreakpoints>& files) { files = breakpoints; };
    engine->OnBreakpointResolved = [this](const QString& file, int line, bool resolved, int at) {
      resolutions
          << QStringLiteral("%1:%2 %3 %4").arg(Short(file)).arg(line).arg(resolved ? "yes" : "no").arg(at);
    };
    engine->Output.OnText = [this](const QString& text, bool isError) {
      if (!isError) output += text;
    };
  }

  void TearDown() override { engine.reset(); }

  QString Short(const QString& path) const {
    return path.startsWith(dir.path()) ? path.mid(dir.path().size() + 1) : path;
  }

  QString Write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return QFileInfo(path).canonicalFilePath();
  }

  // Runs act and waits for the next report (a stop complete) or the end:
  // the stop's line, 0 at the end.
  int Next(const std::function<void()>& act) {
    const int target = reports + 1;
    const int ended = int(events.count("Disconnect"));
    act();
    const bool came =
        QTest::qWaitFor([&] { return reports >= target || events.count("Disconnect") > ended; }, kWait);
    EXPECT_TRUE(came) << "no stop and no end";
    return reports >= target ? lastLine : 0;
  }
  int Launch(const QString& script) {
    return Next([&] { ASSERT_TRUE(engine->Launch(script)); });
  }
  bool WaitEnded() {
    return QTest::qWaitFor([&] { return engine->Phase() == TDebugPhase::Idle; }, kWait);
  }

  QTemporaryDir dir;
  std::unique_ptr<TDbgpEngine> engine = std::make_unique<TDbgpEngine>();
  QStringList phases, events, report, lastReport, stack, notices, resolutions;
  QList<TDebugValue> given;
  QList<TValuePage> pages;
  // The members of page `page` of the value named `expression` given last,
  // as "expression = value" lines, then "remaining N".
  QStringList Members(const QString& expression, int page) {
    // Unknown to the session: a value of the innermost frame by that name.
    TDebugValue of{expression, {}, 0, 0};
    for (const TDebugValue& v : given)
      if (v.Expression == expression) of = v;
    for (const TValuePage& p : pages)
      for (const TDebugValue& m : p.Members)
        if (m.Expression == expression) of = m;
    const qsizetype before = pages.size();
    if (!engine->FetchMembers(of, page)) return {"not asked"};
    if (!QTest::qWaitFor([&] { return pages.size() > before; }, kWait)) return {"no answer"};
    QStringList out;
    const TValuePage& got = pages.last();
    for (const TDebugValue& m : got.Members) out << m.Expression + " = " + m.Value;
    out << "remaining " + QString::number(got.Remaining);
    return out;
  }
  QList<TFileBreakpoints> breakpoints;
  QString output;
  int reports = 0;
  int lastLine = 0;
  bool frameVariables = false;
};

constexpr char kMain[] =
    "<?php\n"                                       // 1
    "include 'lib.php';\n"                          // 2
    "$fruit = ['apple' => 1.2, 'pear' => 0.95];\n"  // 3
    "$total = 0;\n"                                 // 4
    "foreach ($fruit as $name => $net) {\n"         // 5
    "    $total += gross($net);\n"                  // 6
    "}\n"                                           // 7
    "echo \"total $total\\n\";\n"                   // 8
    "$done = true;\n";                              // 9

constexpr char kLib[] =
    "<?php\n"                              // 1
    "function gross(float $net): float\n"  // 2
    "{\n"                                  // 3
    "    $gross = $net * 1.19;\n"          // 4
    "    return round($gross, 2);\n"       // 5
    "}\n";                                 // 6

TEST_F(DbgpEngineTest, StopsAtTheFirstStatementStepsAndEnds) {
  const QString main = Write("main.php", kMain);
  Write("lib.php", kLib);
  EXPECT_EQ(Launch(main), 2);
  EXPECT_EQ(phases.mid(0, 3), (QStringList{"Starting", "Running", "Stopped"}));
  ASSERT_GE(events.size(), 3);
  EXPECT_TRUE(events[0].startsWith(QStringLiteral("Hello(localhost|php|") + kPeerName))
      << events[0].toStdString();
  EXPECT_EQ(events.mid(1, 2), (QStringList{"File(main.php)", "Stop(2)"}));
  EXPECT_EQ(stack, (QStringList{"{main}@main.php:2"}));
  EXPECT_EQ(Next([&] { engine->StepOver(); }), 3);
  EXPECT_EQ(Next([&] { engine->StepOver(); }), 4);
  // The automatic watches: the statement about to run and the one just run;
  // top-level code shows its globals without the superglobals.
  EXPECT_EQ(lastReport.filter(QRegularExpression("^auto ")),
            (QStringList{"auto $fruit = Array (2 elements) @0"}))
      << lastReport.join("\n").toStdString();
  EXPECT_TRUE(lastReport.contains("local $fruit = Array (2 elements) @0"))
      << lastReport.join("\n").toStdString();
  EXPECT_TRUE(lastReport.filter(QRegularExpression("^local \\$(_SERVER|_GET|GLOBALS) ")).isEmpty())
      << lastReport.join("\n").toStdString();
  EXPECT_EQ(Members("$fruit", 0),
            (QStringList{"$fruit[\"apple\"] = 1.2", "$fruit[\"pear\"] = 0.95", "remaining 0"}));
  // Into the function of the other file, then out of it.
  EXPECT_EQ(Next([&] { engine->StepOver(); }), 5);
  EXPECT_EQ(Next([&] { engine->StepOver(); }), 6);
  EXPECT_EQ(Next([&] { engine->StepInto(); }), 4);
  EXPECT_EQ(engine->DebugFileName(), dir.filePath("lib.php"));
  EXPECT_EQ(stack, (QStringList{"gross@lib.php:4", "{main}@main.php:6"}));
  EXPECT_TRUE(lastReport.contains("local $net = 1.2 @0")) << lastReport.join("\n").toStdString();
  EXPECT_EQ(Next([&] { engine->StepOut(); }), 6);
  EXPECT_EQ(engine->DebugFileName(), main);
  // Evaluations where the script stands.
  EXPECT_EQ(engine->Evaluate("$fruit['pear'] * 2"), "1.9");
  EXPECT_EQ(engine->Evaluate("count($fruit)"), "2");
  EXPECT_EQ(engine->EvaluateTree("$fruit"),
            (QList<QPair<QString, QString>>{
                {"$fruit", "Array"}, {"$fruit[\"apple\"]", "1.2"}, {"$fruit[\"pear\"]", "0.95"}}));
  EXPECT_EQ(engine->Evaluate("nosuch("), "Error: error evaluating code");
  // Modify: property_set, then the new value as the script sees it.
  EXPECT_EQ(engine->Modify("$total", "100"), "100");
  EXPECT_EQ(engine->Modify("$fruit['pear']", "'ripe'"), "ripe");
  EXPECT_EQ(engine->Evaluate("$fruit['pear']"), "ripe");
  EXPECT_EQ(engine->Modify("$total", "100"), "100");
  EXPECT_EQ(Next([&] { engine->Continue(); }), 0);
  ASSERT_TRUE(WaitEnded());
  EXPECT_TRUE(QTest::qWaitFor([&] { return output.contains("total "); }, kWait));
  EXPECT_TRUE(output.contains("total 102.61") || output.contains("total 101.")) << output.toStdString();
  EXPECT_EQ(phases.mid(phases.size() - 3), (QStringList{"Ending", "Ended", "Idle"}));
}

TEST_F(DbgpEngineTest, BreakpointsStopWithTheirConditionsAndHitCounts) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "for ($i = 0; $i < 10; $i++) {\n"
                             "    $a = $i;\n"      // 3
                             "    $b = $i * 2;\n"  // 4
                             "}\n"
                             "$end = 1;\n");  // 6
  const struct {
    const char* name;
    QList<TBreakpointCondition> conditions;
    QList<int> values;  // $i at each stop on line 3
  } cases[] = {
      {"plain", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"condition", {{3, "$i % 4 == 1", 0, false}}, {1, 5, 9}},
      {"hit count ==", {{3, "", 3, false}}, {2}},
      {"every 4th hit", {{3, "", 4, true}}, {3, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    breakpoints = {TFileBreakpoints{main, {3}, c.conditions}};
    ASSERT_EQ(Launch(main), 2);
    QList<int> values;
    int line = 0;
    while ((line = Next([&] { engine->Continue(); })) == 3) values << engine->Evaluate("$i").toInt();
    EXPECT_EQ(line, 0);
    EXPECT_EQ(values, c.values);
    ASSERT_TRUE(WaitEnded());
  }
}

TEST_F(DbgpEngineTest, BreakpointsAreResolvedAndChangesWhileRunningWaitForTheStop) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "function slow() {\n"
                             "    $x = 1;\n"  // 3
                             "    return $x;\n"
                             "}\n"
                             "\n"              // 6: no statement
                             "slow();\n"       // 7
                             "$y = slow();\n"  // 8
                             "$z = 2;\n");     // 9
  breakpoints = {TFileBreakpoints{main, {3, 6}, {}}};
  ASSERT_EQ(Launch(main), 7);
  // Xdebug resolves a line as the file is compiled: line 6 has no code.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resolutions.size() >= 2; }, kWait))
      << resolutions.join("\n").toStdString();
  EXPECT_TRUE(resolutions.contains("main.php:3 yes 3")) << resolutions.join("\n").toStdString();
  EXPECT_EQ(resolutions.filter("main.php:6 ").size(), 1) << resolutions.join("\n").toStdString();
  EXPECT_FALSE(resolutions.contains("main.php:6 yes 6")) << resolutions.join("\n").toStdString();

  EXPECT_EQ(Next([&] { engine->Continue(); }), 3);
  // While the script runs, Xdebug reads nothing: the change waits for the
  // next stop and the user is told so, once per run. A peer that reads
  // commands while the script runs takes it at once.
  const bool async = engine->Supports(TDebugCapability::BreakpointsWhileRunning);
  EXPECT_EQ(engine->Supports(TDebugCapability::PauseWhileRunning), async);
  const int target = reports + 1;
  engine->Continue();
  breakpoints = {TFileBreakpoints{main, {9}, {}}};
  engine->BreakpointsChanged();
  engine->BreakpointsChanged();
  if (!async && engine->Phase() == TDebugPhase::Running) {
    EXPECT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
    EXPECT_TRUE(notices.value(0).contains("reads commands only while the script stands"))
        << notices.value(0).toStdString();
  }
  if (async) {
    EXPECT_TRUE(notices.isEmpty()) << notices.join("\n").toStdString();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports >= target; }, kWait));
  if (!async) {
    EXPECT_EQ(lastLine, 3);  // the second call stops at the old breakpoint
    EXPECT_EQ(Next([&] { engine->Continue(); }), 9);
  } else {
    EXPECT_EQ(lastLine, 9);  // the old one went while the script ran
  }
  engine->Reset();
  ASSERT_TRUE(WaitEnded());
}

TEST_F(DbgpEngineTest, RunToCursorIsATemporaryBreakpointGoneAtTheNextStop) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "include 'lib.php';\n"  // 2
                             "$a = gross(1.0);\n"    // 3
                             "$b = gross(2.0);\n"    // 4
                             "$c = gross(3.0);\n");  // 5
  const QString lib = Write("lib.php", kLib);
  // A breakpoint on line 4 stops first: the one of run to cursor goes anyway.
  breakpoints = {TFileBreakpoints{main, {4}, {}}};
  ASSERT_EQ(Launch(main), 2);
  EXPECT_EQ(Next([&] { engine->RunToLine(main, 5); }), 4);
  // Run to line 5 no more: the script ends... after one more to-cursor in the other file.
  EXPECT_EQ(Next([&] { engine->RunToLine(lib, 5); }), 5);
  EXPECT_EQ(engine->DebugFileName(), lib);
  EXPECT_EQ(engine->Evaluate("$net"), "2");
  EXPECT_EQ(Next([&] { engine->Continue(); }), 0);
  ASSERT_TRUE(WaitEnded());
}

TEST_F(DbgpEngineTest, ALargeArrayCostsOnePageUntilMoreIsAskedFor) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "function f() {\n"
                             "    $big = range(0, 99999);\n"       // 3
                             "    $small = [1, [2, [3, [4]]]];\n"  // 4
                             "    return count($big);\n"           // 5
                             "}\n"
                             "f();\n");  // 7
  breakpoints = {TFileBreakpoints{main, {5}, {}}};
  ASSERT_EQ(Launch(main), 7);
  ASSERT_EQ(Next([&] { engine->Continue(); }), 5);
  // One page at the stop: the variables by their top level only.
  EXPECT_EQ(lastReport.filter(QRegularExpression("^local ")),
            (QStringList{"local $big = Array (100000 elements) @0", "local $small = Array (2 elements) @0"}))
      << lastReport.join("\n").toStdString();
  // A page of members at a time, each asked for.
  const QStringList first = Members("$big", 0);
  ASSERT_EQ(first.size(), 33) << first.join("\n").toStdString();
  EXPECT_EQ(first.first(), "$big[0] = 0");
  EXPECT_EQ(first.last(), "remaining 99968");
  const QStringList third = Members("$big", 2);
  ASSERT_EQ(third.size(), 33);
  EXPECT_EQ(third.first(), "$big[64] = 64");
  EXPECT_EQ(third.last(), "remaining 99904");
  // The last page holds what is left.
  const QStringList last = Members("$big", 3124);
  ASSERT_EQ(last.size(), 33);
  EXPECT_EQ(last.first(), "$big[99968] = 99968");
  EXPECT_EQ(last.last(), "remaining 0");
  // Deeper levels, one value at a time.
  EXPECT_EQ(Members("$small", 0),
            (QStringList{"$small[0] = 1", "$small[1] = Array (2 elements)", "remaining 0"}));
  EXPECT_EQ(Members("$small[1]", 0),
            (QStringList{"$small[1][0] = 2", "$small[1][1] = Array (2 elements)", "remaining 0"}));
  EXPECT_EQ(Members("$small[1][1]", 0),
            (QStringList{"$small[1][1][0] = 3", "$small[1][1][1] = Array (1 element)", "remaining 0"}));
  // A value the script does not hold: no members.
  EXPECT_EQ(Members("$nosuch", 0), (QStringList{"remaining 0"}));
  engine->Reset();
  ASSERT_TRUE(WaitEnded());
}

TEST_F(DbgpEngineTest, AFramesVariablesAndThis) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "class Cart {\n"
                             "    private array $items = ['a' => 1];\n"
                             "    public string $owner;\n"
                             "    public function add(string $name) {\n"
                             "        $this->items[$name] = 2;\n"  // 6
                             "    }\n"
                             "}\n"
                             "function run($who) { $c = new Cart(); $c->add($who); }\n"  // 9
                             "run('Ada');\n");                                           // 10
  breakpoints = {TFileBreakpoints{main, {6}, {}}};
  ASSERT_EQ(Launch(main), 10);
  ASSERT_EQ(Next([&] { engine->Continue(); }), 6);
  EXPECT_EQ(stack, (QStringList{"Cart->add@main.php:6", "run@main.php:9", "{main}@main.php:10"}));
  EXPECT_EQ(lastReport.filter(QRegularExpression("^(this|local) ")),
            (QStringList{"local $name = \"Ada\" @0", "this $this = Object (Cart) @0"}));
  // A private member and one never set: the one set only.
  EXPECT_EQ(Members("$this", 0), (QStringList{"$this->items = Array (1 element)", "remaining 0"}));
  EXPECT_EQ(Members("$this->items", 0), (QStringList{"$this->items[\"a\"] = 1", "remaining 0"}));
  ASSERT_TRUE(engine->SelectFrame(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frameVariables; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return report.size() >= 3; }, kWait));
  EXPECT_EQ(report, (QStringList{"frame 1", "local $c = Object (Cart) @1", "local $who = \"Ada\" @1"}))
      << report.join("\n").toStdString();
  // The caller's object, read in its own frame.
  EXPECT_EQ(Members("$c", 0), (QStringList{"$c->items = Array (1 element)", "remaining 0"}));
  engine->Reset();
  ASSERT_TRUE(WaitEnded());
}

TEST_F(DbgpEngineTest, ErrorsAndAnUncaughtExceptionAreReportedWithTheirLines) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "$a = $undefined + 1;\n"                   // 2
                             "include 'other.php';\n"                   // 3
                             "throw new RuntimeException('boom');\n");  // 4
  Write("other.php", "<?php\n$b = 1 / 1 + $missing;\n");
  ASSERT_EQ(Launch(main), 2);
  EXPECT_EQ(Next([&] { engine->Continue(); }), 0);
  ASSERT_TRUE(WaitEnded());
  const QStringList errors = events.filter("Error(");
  ASSERT_EQ(errors.size(), 3) << events.join("\n").toStdString();
  EXPECT_EQ(errors[0], "Error(2|2|Undefined variable $undefined)");
  EXPECT_EQ(errors[1], "Error(2|2|Undefined variable $missing)");
  EXPECT_TRUE(events.contains("File(other.php)"));
  // Xdebug's notification gives the message alone; a peer may add PHP's
  // " in file:line".
  EXPECT_TRUE(errors[2].startsWith("Error(1|4|Uncaught RuntimeException: boom")) << errors[2].toStdString();
  EXPECT_FALSE(errors[2].contains("Stack trace")) << errors[2].toStdString();
}

TEST_F(DbgpEngineTest, SyntaxChecksRunNothing) {
  const struct {
    const char* name;
    QByteArray text;
    QStringList events;
  } cases[] = {
      {"good", "<?php\necho 'ran';\n", {"SyntaxChecked"}},
      {"bad",
       "<?php\necho 'x'\n$y = ;\n",
       {"File(bad.php)", "Error(3|3|syntax error, unexpected variable \"$y\", expecting \",\" or \";\")"}},
      {"fatal",
       "<?php\nfunction f() {}\nfunction f() {}\n",
       {"File(fatal.php)",
        "Error(1|3|Cannot redeclare f() (previously declared in " + dir.filePath("fatal.php") + ":2))"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    output.clear();
    const QString script = Write(QString::fromLatin1(c.name) + ".php", c.text);
    ASSERT_TRUE(engine->CheckSyntax(script));
    EXPECT_EQ(engine->Phase(), TDebugPhase::Starting);
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(events.filter(QRegularExpression("^(SyntaxChecked|Error|File)")), c.events);
    EXPECT_FALSE(output.contains("ran"));
  }
}

// Pause: offered by a peer that reads commands while the script runs (the
// script stops where it is), refused with the reason by one that does not.
TEST_F(DbgpEngineTest, PauseStopsARunningScriptOnlyWhereThePeerReadsCommands) {
  const QString main = Write("main.php",
                             "<?php\n"
                             "$i = 0;\n"
                             "while (true) {\n"
                             "    $i++;\n"  // 4
                             "}\n");
  ASSERT_EQ(Launch(main), 2);
  QStringList refusals;
  engine->OnRefused = [&](const TDebugRefusal& r) { refusals << r.Reason; };
  const int target = reports + 1;
  ASSERT_TRUE(engine->Continue());
  if (!engine->Supports(TDebugCapability::PauseWhileRunning)) {
    EXPECT_FALSE(engine->Pause());
    EXPECT_EQ(refusals, QStringList{"Pause needs a debugger that reads commands while the script runs"});
    engine->Reset();  // read at the next stop, which never comes: the kill ends it
    return;
  }
  ASSERT_TRUE(engine->Pause());
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports >= target; }, kWait));
  // Wherever the loop was: the script stands and answers.
  EXPECT_TRUE(lastLine == 3 || lastLine == 4) << lastLine;
  EXPECT_FALSE(engine->Evaluate("$i").isEmpty());
  engine->Reset();
  ASSERT_TRUE(WaitEnded());
}

// A peer that speaks no DBGp: the connection closes with a notice, the
// engine stays usable.
TEST_F(DbgpEngineTest, APeerThatBreaksTheProtocolIsClosed) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString notice;
  } cases[] = {
      {"garbage", QByteArray("hello\0", 6), "a packet length that is no number"},
      {"not xml", QByteArray("5\0<init\0", 8), "a packet that is no DBGp"},
      {"too long", QByteArray("99999999999\0", 12), "a packet of 99999999999 bytes"},
  };
  engine->SetListenMode(true);
  ASSERT_GT(engine->ListenPort(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(engine->ListenPort()));
    ASSERT_TRUE(peer.waitForConnected(kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Phase() == TDebugPhase::Running; }, kWait));
    peer.write(c.bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Phase() == TDebugPhase::Listening; }, kWait));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(c.notice)) << notices[0].toStdString();
  }
  engine->SetListenMode(false);
  EXPECT_EQ(engine->Phase(), TDebugPhase::Idle);
}

}  // namespace

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
