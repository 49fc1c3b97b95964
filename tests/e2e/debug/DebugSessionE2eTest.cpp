// TdmdDebug driving the real PHP interpreter with the real monitor loaded.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "DebugTestSupport.h"

namespace {

const char kScript[] =
    "<?php\n"                 // 1
    "$a = 1;\n"               // 2
    "$b = $a + 1;\n"          // 3
    "function twice($x) {\n"  // 4
    "  $y = $x * 2;\n"        // 5
    "  return $y;\n"          // 6
    "}\n"                     // 7
    "$c = twice($b);\n"       // 8
    "$d = \"all done\";\n"    // 9
    "echo $d, \"\\n\";\n";    // 10

class DebugE2eTest : public DebugFixture {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    // A command-line run: the monitor connects to 127.0.0.1 and names the
    // server "localhost".
    for (const char* name : {"SERVER_NAME", "REMOTE_ADDR", "PATH_TRANSLATED"}) qunsetenv(name);
    ctrl.InterpreterPath = QStringLiteral(KESTRIN_PHP);
    ctrl.MonitorPath = QStringLiteral(KESTRIN_MONITOR);
    // A stop is the REDY that follows a report block.
    ctrl.OnEndAuto = [this] {
      log << "EndAuto";
      reportDone = true;
    };
    ctrl.OnReady = [this] {
      log << "Ready";
      if (reportDone) ++stops;
      reportDone = false;
    };
    ctrl.OnStopAtLine = [this](int line) {
      log << QStringLiteral("Stmt(%1)").arg(line);
      stopLine = line;
    };
  }

  static QString PhpVersion() {
    QProcess php;
    php.start(QStringLiteral(KESTRIN_PHP), {"-n", "-r", "echo PHP_VERSION;"});
    EXPECT_TRUE(php.waitForFinished(kWait));
    return QString::fromLatin1(php.readAll());
  }

  QString Write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  // Waits for the next stop; returns its line, or 0 when the session ended.
  int NextStop() {
    const int target = stops + 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops >= target || Ended(); }, kWait));
    return stops >= target ? stopLine : 0;
  }
  bool Ended() const { return log.contains("Disconnect"); }
  bool WaitEnded() {
    return QTest::qWaitFor([&] { return Ended(); }, kWait);
  }

  QTemporaryDir dir;
  int stops = 0;
  int stopLine = 0;
  bool reportDone = false;
};

}  // namespace

TEST_F(DebugE2eTest, DebugRunStepsEvaluatesStopsAtABreakpointAndEnds) {
  const QString script = Write("session test.php", kScript);
  QStringList asked;
  ctrl.OnGetBreakpoints = [&](const QString& name, QString& text) {
    asked << name;
    text = "9";
  };
  ctrl.StartDebugRun(script);

  // The monitor starts in step mode: it stops at the first statement.
  EXPECT_EQ(NextStop(), 2);
  EXPECT_TRUE(log.contains("Connect"));
  EXPECT_TRUE(log.contains(QStringLiteral("Hello(localhost|%1|0.9.1)").arg(PhpVersion())))
      << log.join("\n").toStdString();
  EXPECT_EQ(ctrl.ServerName(), "localhost");
  EXPECT_EQ(ctrl.DebugFileName(), script);
  EXPECT_NE(ctrl.DebugFileKey(), 0u);
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_EQ(asked.first(), script);
  // Vantrel answers the offer: the session is in the fast path.
  EXPECT_TRUE(ctrl.IsFastPath());

  ctrl.SendStepOver();
  EXPECT_EQ(NextStop(), 3);
  EXPECT_TRUE(log.contains("Auto($a|1)"));

  // The answer, not the one-second bound, ends the evaluation.
  bool boundPassed = false;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [&] { boundPassed = true; });
  bound.start(900);
  EXPECT_EQ(ctrl.EvaluateExpression("$a"), "1");
  EXPECT_FALSE(boundPassed);
  bound.stop();

  // Over the declaration to the call, then into the function.
  int line = 3;
  for (int i = 0; i < 4 && line != 8 && line != 0; ++i) {
    ctrl.SendStepOver();
    line = NextStop();
  }
  ASSERT_EQ(line, 8);
  log.clear();
  ctrl.SendTraceInto();
  EXPECT_EQ(NextStop(), 5);
  EXPECT_TRUE(log.contains("Local($x|2)")) << log.join("\n").toStdString();
  EXPECT_EQ(ctrl.EvaluateExpression("$x"), "2");

  // Run to the breakpoint the handler gave.
  ctrl.SendGo();
  EXPECT_EQ(NextStop(), 9);
  EXPECT_EQ(ctrl.EvaluateExpression("$c"), "4");

  ctrl.SendGo();
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(log.filter("Disconnect").size(), 1);
  EXPECT_EQ(ctrl.Phase(), TDebugPhase::Idle);
  EXPECT_EQ(ctrl.ServerName(), "");
}

TEST_F(DebugE2eTest, SyntaxCheckOfAGoodScript) {
  const QString script = Write("good.php", kScript);
  ctrl.StartSyntaxCheck(script);
  ASSERT_TRUE(WaitEnded());
  EXPECT_EQ(log.filter("SyntaxChecked").size(), 1);
  EXPECT_TRUE(log.filter("Error(").isEmpty()) << log.join("\n").toStdString();
  EXPECT_TRUE(log.filter("GetBreakpoints").isEmpty());
  EXPECT_FALSE(log.contains("Ready"));
  EXPECT_LT(log.indexOf("SyntaxChecked"), log.indexOf("Disconnect"));
}

TEST_F(DebugE2eTest, SyntaxCheckOfAScriptThatDoesNotParse) {
  const QString script = Write("bad.php", "<?php\n$a = 1;\nif ( {\n");
  // The interpreter's own text for this error.
  QProcess lint;
  lint.setProcessChannelMode(QProcess::MergedChannels);
  lint.start(QStringLiteral(KESTRIN_PHP), {"-n", "-d", "display_errors=1", "-l", script});
  ASSERT_TRUE(lint.waitForFinished(kWait));
  const auto match = QRegularExpression(R"(Parse error:\s+(.+) in .+ on line (\d+))")
                         .match(QString::fromUtf8(lint.readAll()));
  ASSERT_TRUE(match.hasMatch());
  const QString message = match.captured(1);
  const int line = match.captured(2).toInt();
  ASSERT_TRUE(message.contains(' '));  // more than its first word

  ctrl.StartSyntaxCheck(script);
  ASSERT_TRUE(WaitEnded());
  const QString error = QStringLiteral("Error(3|%1|%2)").arg(line).arg(message);
  EXPECT_TRUE(log.contains(error)) << log.join("\n").toStdString();
  EXPECT_LT(log.indexOf(error), log.indexOf("Disconnect"));
  EXPECT_FALSE(log.contains("SyntaxChecked"));
  EXPECT_EQ(log.filter("Disconnect").size(), 1);
}

// What the user types is what the interpreter evaluates, and the answer is
// found again: backslashes, quotes, line feeds and text beyond ASCII.
TEST_F(DebugE2eTest, EvaluatesExpressionsAsTyped) {
  const QString script = Write("eval é.php",
                               "<?php\n"
                               "$path = 'C:\\\\dir\\\\file';\n"  // C:\dir\file
                               "$word = \"grüße\";\n"
                               "echo $path, $word;\n");
  ctrl.OnGetBreakpoints = [](const QString&, QString& text) { text = "4"; };
  ctrl.StartDebugRun(script);
  ASSERT_EQ(NextStop(), 2);
  EXPECT_EQ(ctrl.DebugFileName(), script);  // a space and a non-ASCII letter
  ctrl.SendGo();
  ASSERT_EQ(NextStop(), 4);

  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"$path", "C:\\dir\\file"},
      {"$word", "grüße"},
      {"strlen($path)", "11"},
      {"strlen(\"a\\\\b\")", "3"},                         // "a\\b" in PHP: three characters
      {"strlen('a\\nb')", "4"},                            // no escape in single quotes
      {"strlen(\"a\\nb\")", "3"},                          // a line feed in double quotes
      {"str_replace('\\\\', '/', $path)", "C:/dir/file"},  // spaces: the answer comes back quoted
      {"strtoupper($word)", "GRüßE"},                      // bytes: only ASCII letters change
      {"strrev(\"y\\\\x\")", "x\\y"},
      {"strlen(\n$path)", "11"},  // a line feed typed in the expression
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ctrl.EvaluateExpression(QString::fromUtf8(c.expression)), QString::fromUtf8(c.value))
        << c.expression;
  }
  ctrl.SendStop();
  ASSERT_TRUE(WaitEnded());
}

// The run's token: the IDE and Vantrel prove it to each other (a monitor
// that got no right AUTH would leave, and obey no SETW), and the script
// sees it nowhere.
TEST_F(DebugE2eTest, ARunProvesItsSessionSecretBothWaysAndTheScriptNeverSeesIt) {
  const QString script =
      Write("secret.php",
            "<?php\n"
            "$t = getenv('KESTRIN_SESSION_TOKEN');\n"
            "echo var_export($t, true), '|', isset($_SERVER['KESTRIN_SESSION_TOKEN']) ? 'set' : 'unset',\n"
            "  '|', trim((string) shell_exec('printenv KESTRIN_SESSION_TOKEN || echo none')), \"\\n\";\n");
  QString output;
  bool finished = false;
  ctrl.Output.OnText = [&](const QString& text, bool isError) {
    if (!isError) output += text;
  };
  ctrl.Output.OnFinished = [&](int, bool) { finished = true; };
  QStringList notices;
  ctrl.OnNotice = [&](const QString& text) { notices << text; };
  ctrl.StartDebugRun(script);
  EXPECT_EQ(NextStop(), 2);
  EXPECT_TRUE(ctrl.IsFastPath());
  EXPECT_EQ(ctrl.EvaluateExpression("6 * 7"), "42");
  ctrl.SendGo();
  ASSERT_TRUE(WaitEnded());
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWait));
  EXPECT_EQ(output, "false|unset|none\n");
  EXPECT_TRUE(notices.isEmpty()) << notices.join("\n").toStdString();
}
