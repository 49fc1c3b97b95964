// The script's output, the project's run settings, listening for debug
// connections and Run in browser, from the main window with the real
// interpreter and monitor.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "IDEDesktop.h"
#include "IDEProject.h"
#include "RunTestSupport.h"

namespace {

// Peak resident memory of this process in KiB (VmHWM).
qint64 PeakMemoryKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The colour of the text at the first occurrence of needle in the window.
QColor ColourOf(TfrmOutput& output, const QString& needle) {
  QTextDocument* doc = output.memOutput->document();
  const QTextCursor found = doc->find(needle);
  if (found.isNull()) return {};
  QTextCursor at(doc);
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat().foreground().color();
}

}  // namespace

TEST_F(RunTest, OutputShowsTheRunItsTextErrorsAndExitCode) {
  const QString script = WriteFile("shop.php",
                                   "<?php\n"
                                   "echo \"Total for Ada: 13.59 EUR\\n\";\n"
                                   "fwrite(STDERR, \"stock is low\\n\");\n"
                                   "usleep(200000);  // two pipes: the order between them is the reader's\n"
                                   "echo \"no line end\";\n"
                                   "exit(3);\n");
  TfrmMain& w = StartRunning();
  w.OpenFile(script, true);
  ASSERT_TRUE(Output());
  EXPECT_EQ(RunToEnd(), (QStringList{"stop shop.php:2", "end"}));
  ASSERT_TRUE(WaitOutput("Process finished with exit code 3")) << OutputText().toStdString();
  const QString text = OutputText();
  EXPECT_TRUE(text.startsWith(QStringLiteral(KESTRIN_PHP) + " -z " + KESTRIN_MONITOR + " " + script + "\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Total for Ada: 13.59 EUR\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("stock is low\n")) << text.toStdString();
  // The end comes on a line of its own even after a line without its end.
  EXPECT_TRUE(text.endsWith("no line end\nProcess finished with exit code 3\n")) << text.toStdString();
  EXPECT_TRUE(Output()->isVisible());
  EXPECT_NE(ColourOf(*Output(), "stock is low"), ColourOf(*Output(), "Total for Ada"));
  // The next run follows after a blank line.
  EXPECT_EQ(RunToEnd(), (QStringList{"stop shop.php:2", "end"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return OutputText().count("exit code 3") == 2; }, kWait));
  EXPECT_TRUE(OutputText().contains("exit code 3\n\n" + QStringLiteral(KESTRIN_PHP)))
      << OutputText().toStdString();
}

TEST_F(RunTest, ASyntaxChecksOutputAndEndAreShownToo) {
  const QString script = WriteFile("broken.php", "<?php\n$a = ;\n");
  TfrmMain& w = StartRunning();
  w.OpenFile(script, true);
  w.RunAction(w.atnSynaxCheck);
  ASSERT_TRUE(WaitOutput("Process finished with exit code 255")) << OutputText().toStdString();
  EXPECT_TRUE(OutputText().contains("syntax error")) << OutputText().toStdString();
}

TEST_F(RunTest, AHundredMegabytesOfOutputKeepMemoryBounded) {
  const QString script = WriteFile("flood.php",
                                   "<?php\n"
                                   "$line = str_repeat('x', 1023) . \"\\n\";\n"
                                   "for ($i = 0; $i < 100 * 1024; $i++) echo $line;\n"
                                   "echo \"last line\\n\";\n");
  TfrmMain& w = StartRunning();
  w.OpenFile(script, true);
  ASSERT_TRUE(Output());
  const qint64 before = PeakMemoryKiB();
  EXPECT_EQ(RunToEnd(60000), (QStringList{"stop flood.php:2", "end"}));
  ASSERT_TRUE(WaitOutput("Process finished with exit code 0", 60000));
  const QString text = OutputText();
  EXPECT_LE(text.size(), TfrmOutput::kMaxChars);
  EXPECT_TRUE(text.endsWith("last line\nProcess finished with exit code 0\n"));
  // Whole lines were dropped from the front.
  EXPECT_TRUE(text.startsWith(QString(1023, 'x') + "\n")) << text.left(80).toStdString();
  // 100 MB kept as text would take 200 MB and more.
  const qint64 grown = PeakMemoryKiB() - before;
  EXPECT_LT(grown, 64 * 1024) << "peak grew by " << grown << " KiB";
}

TEST_F(RunTest, TheProjectsMainScriptRunsFromAnyTabWithItsArgumentsAndFolder) {
  WriteFile("bin/main.php",
            "<?php\n"
            "echo json_encode([$argv, getcwd(), ini_get('precision'), getenv('SHOP_MODE')]), \"\\n\";\n");
  const QString lib = WriteFile("lib.php", "<?php\n\nfunction total() { return 1; }\n");
  QDir().mkpath(Path("work"));
  const QString phj = WriteRunProject("shop.phj", {lib},
                                      "MainScript=bin/main.php\n"
                                      "Arguments=--user \"Ada L\" 'x y'\n"
                                      "WorkingDirectory=work\n"
                                      "OptionCount=1\nOption0=precision=5\n"
                                      "EnvironmentCount=1\nEnvironment0=SHOP_MODE=test\n");
  TfrmMain& w = StartRunning({phj});
  w.OpenFile(lib, true);
  ASSERT_EQ(CurrentName(), "lib.php");
  EXPECT_EQ(RunToEnd(), (QStringList{"stop main.php:2", "end"}));
  ASSERT_TRUE(WaitOutput("exit code 0")) << OutputText().toStdString();
  const QString expected = QStringLiteral("[[\"%1\",\"--user\",\"Ada L\",\"x y\"],\"%2\",\"5\",\"test\"]\n")
                               .arg(QDir::cleanPath(Path("bin/main.php")), QDir::cleanPath(Path("work")))
                               .replace("/", "\\/");
  EXPECT_TRUE(OutputText().contains(expected)) << OutputText().toStdString() << "\n"
                                               << expected.toStdString();

  // Without a working directory the script's own folder; a main script that
  // is gone is said so and nothing starts.
  TRunSettings run = w.Desktop()->Project.RunSettings();
  run.WorkingDirectory.clear();
  w.Desktop()->Project.SetRunSettings(run);
  EXPECT_EQ(RunToEnd(), (QStringList{"stop main.php:2", "end"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return OutputText().count("exit code 0") == 2; }, kWait));
  EXPECT_TRUE(
      OutputText().contains(QStringLiteral("\"%1\"").arg(QDir::cleanPath(Path("bin"))).replace("/", "\\/")));
  QFile::remove(Path("bin/main.php"));
  w.RunAction(w.atnDebugGo);
  EXPECT_FALSE(debug->IsListening());
  ASSERT_EQ(dialogs.Texts("Information").size(), 1);
  EXPECT_TRUE(dialogs.Texts("Information")[0].startsWith(
      "The project's main script \"" + QDir::cleanPath(Path("bin/main.php")) + "\" does not exist."));
}

TEST_F(RunTest, ListeningIsTurnedOnAndOffFromTheMainWindowAndRemembered) {
  {
    TfrmMain& w = StartRunning();
    EXPECT_FALSE(w.atnDebugListen->isChecked());
    EXPECT_FALSE(debug->IsListening());
    const QImage idle = GlyphPanel();
    w.atnDebugListen->trigger();
    EXPECT_TRUE(w.atnDebugListen->isChecked());
    EXPECT_TRUE(debug->IsListening());
    EXPECT_EQ(ReadIni("Preferences", "ListenForDebugConnections"), "1");
    Settle();
    EXPECT_NE(GlyphPanel(), idle);
    // A script started by hand in a terminal is debugged when it has the
    // IDE's listen token in its environment.
    const QString script = WriteFile("cli.php", "<?php\n$a = 1;\necho 'x';\n");
    QProcess php;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRIN_SESSION_TOKEN"), ReadIni("Preferences", "DebugSessionToken"));
    php.setProcessEnvironment(environment);
    php.start(QStringLiteral(KESTRIN_PHP), {"-z", KESTRIN_MONITOR, script});
    EXPECT_EQ(GoUntilEnded(), (QStringList{"stop cli.php:2", "end"}));
    EXPECT_TRUE(php.state() == QProcess::NotRunning || php.waitForFinished(kWait));
    EXPECT_EQ(php.readAllStandardOutput(), "x");
    EXPECT_TRUE(debug->IsListening());
    window->close();
    TearDown();
  }
  debug = std::make_unique<TdmdDebug>();
  TfrmMain& w = StartRunning();
  EXPECT_TRUE(w.atnDebugListen->isChecked());
  EXPECT_TRUE(debug->IsListening());
  w.atnDebugListen->trigger();
  EXPECT_FALSE(w.atnDebugListen->isChecked());
  EXPECT_FALSE(debug->IsListening());
  EXPECT_EQ(ReadIni("Preferences", "ListenForDebugConnections"), "0");
}

TEST_F(RunTest, AScriptStartedByHandWithoutTheListenTokenIsClosedWithAWord) {
  TfrmMain& w = StartRunning();
  w.atnDebugListen->trigger();
  ASSERT_TRUE(debug->IsListening());
  const QString script = WriteFile("cli.php", "<?php\n$a = 1;\necho 'x';\n");
  QProcess php;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("KESTRIN_SESSION_TOKEN"));
  php.setProcessEnvironment(environment);
  php.start(QStringLiteral(KESTRIN_PHP), {"-z", KESTRIN_MONITOR, script});
  // The IDE answers on this thread: wait without blocking it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return php.state() == QProcess::NotRunning; }, kWait));
  const QStringList messages = w.ToolWindows().Messages()->Lines();
  EXPECT_EQ(messages.filter("did not prove the session secret").size(), 1)
      << messages.join("\n").toStdString();
  EXPECT_TRUE(events.filter("stop ").isEmpty());
  EXPECT_TRUE(debug->IsListening());
  EXPECT_FALSE(debug->IsConnected());
}

TEST_F(RunTest, ListeningOnABusyPortSaysWhyAndStaysOff) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, proto::kPort));
  TfrmMain& w = StartRunning();
  w.atnDebugListen->trigger();
  EXPECT_FALSE(w.atnDebugListen->isChecked());
  EXPECT_EQ(dialogs.Texts("Error"),
            QStringList{"Could not launch debugger\rError 98: Address already in use"});
  EXPECT_EQ(ReadIni("Preferences", "ListenForDebugConnections"), "<absent>");
}

TEST_F(RunTest, RunInBrowserOnABusyPortSaysSoAndStartsNothing) {
  const quint16 port = FreePort();
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, port));
  const QString page = WriteFile("site/index.php", "<?php echo 'hi';\n");
  const QString phj =
      WriteRunProject("site.phj", {page}, QStringLiteral("ServerAddress=127.0.0.1:%1\n").arg(port).toUtf8());
  TfrmMain& w = StartRunning({phj});
  w.atnRunInBrowser->trigger();
  EXPECT_EQ(
      dialogs.Texts("Error"),
      QStringList{QStringLiteral("Could not start the web server\rThe address 127.0.0.1:%1 is in use by "
                                 "another program.\rChoose another address in the project options.")
                      .arg(port)});
  EXPECT_FALSE(w.WebServer()->IsRunning());
  EXPECT_TRUE(urls.Urls.isEmpty());
  EXPECT_FALSE(w.atnStopServer->isEnabled());
}

TEST_F(RunTest, RunInBrowserServesTheProjectDebuggedAndTwoRequestsWaitTheirTurn) {
  const quint16 port = FreePort();
  WriteFile("site/inc.php", "<?php\nfunction greet($who) {\n  return \"<p>hello $who</p>\";\n}\n");
  const QString page = WriteFile("site/pages/shop.php",
                                 "<?php\n"
                                 "require __DIR__ . '/../inc.php';\n"
                                 "echo greet($_GET['who'] ?? 'nobody'), \"<p>end</p>\";\n");
  const QString phj =
      WriteRunProject("site.phj", {page},
                      QStringLiteral("DocumentRoot=site\nServerAddress=127.0.0.1:%1\n"
                                     "EnvironmentCount=1\nEnvironment0=PHP_CLI_SERVER_WORKERS=2\n")
                          .arg(port)
                          .toUtf8());
  TfrmMain& w = StartRunning({phj});
  w.OpenFile(page, true);
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(dialogs.Texts("Error").isEmpty()) << dialogs.Texts("Error").join("|").toStdString();
  EXPECT_TRUE(w.WebServer()->IsRunning());
  EXPECT_TRUE(w.atnDebugListen->isChecked());
  EXPECT_TRUE(w.atnStopServer->isEnabled());
  EXPECT_EQ(urls.Urls, QStringList{QStringLiteral("http://127.0.0.1:%1/pages/shop.php").arg(port)});
  QFile config(w.WebServer()->ConfigFileName());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().startsWith("127.0.0.1," + QDir(Path("site")).canonicalPath().toUtf8() +
                                          "/,127.0.0.1:2134,Yes\n"));

  THttpGet ada, bob;
  ada.Start(port, "/pages/shop.php?who=Ada");
  ASSERT_EQ(NextEvent(), "stop shop.php:2");
  bob.Start(port, "/pages/shop.php?who=Bob");
  ASSERT_TRUE(QTest::qWaitFor([&] { return debug->HeldConnectionCount() == 1; }, kWait));
  // Bob's request waits, connected, while Ada's is debugged.
  EXPECT_FALSE(bob.Done);
  w.RunAction(w.atnDebugGo);
  EXPECT_EQ(NextEvent(), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ada.Done; }, kWait));
  EXPECT_TRUE(ada.Answer.endsWith("<p>hello Ada</p><p>end</p>")) << ada.Answer.constData();
  EXPECT_EQ(NextEvent(), "stop shop.php:2");
  EXPECT_FALSE(bob.Done);
  w.RunAction(w.atnDebugGo);
  EXPECT_EQ(NextEvent(), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.Done; }, kWait));
  EXPECT_TRUE(bob.Answer.endsWith("<p>hello Bob</p><p>end</p>")) << bob.Answer.constData();
  // The server's log reaches the Output window.
  EXPECT_TRUE(WaitOutput("/pages/shop.php?who=Bob")) << OutputText().toStdString();

  // Opening another project stops the server.
  const QString other = WriteProject("other.phj", {});
  w.OpenProject(other);
  EXPECT_FALSE(w.WebServer()->IsRunning());
  EXPECT_FALSE(w.atnStopServer->isEnabled());
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(probe.waitForConnected(1000));
}

// The built-in server names its scripts by their real path, under a
// document root reached through a symbolic link too.
TEST_F(RunTest, RunInBrowserDebugsADocumentRootReachedThroughALink) {
  const quint16 port = FreePort();
  const QString page = WriteFile("site/index.php", "<?php\n$who = 'Ada';\necho \"<p>$who</p>\";\n");
  ASSERT_TRUE(QFile::link(Path("site"), Path("www")));
  const QString phj = WriteRunProject(
      "site.phj", {}, QStringLiteral("DocumentRoot=www\nServerAddress=127.0.0.1:%1\n").arg(port).toUtf8());
  TfrmMain& w = StartRunning({phj});
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(w.WebServer()->IsRunning()) << dialogs.Texts("Error").join("|").toStdString();
  THttpGet get;
  get.Start(port, "/index.php");
  EXPECT_EQ(NextEvent(), "stop index.php:2");
  w.RunAction(w.atnDebugGo);
  EXPECT_EQ(NextEvent(), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return get.Done; }, kWait));
  EXPECT_TRUE(get.Answer.endsWith("<p>Ada</p>")) << get.Answer.constData();
}

TEST_F(RunTest, TheWebServerStopsFromTheMenuAndWithTheWindow) {
  const quint16 port = FreePort();
  WriteFile("index.php", "<?php echo 'hi';\n");
  const QString phj =
      WriteRunProject("site.phj", {}, QStringLiteral("ServerAddress=127.0.0.1:%1\n").arg(port).toUtf8());
  TfrmMain& w = StartRunning({phj});
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(w.WebServer()->IsRunning());
  EXPECT_EQ(urls.Urls, QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});
  w.RunAction(w.atnStopServer);
  EXPECT_FALSE(w.WebServer()->IsRunning());
  EXPECT_TRUE(WaitOutput("Process finished")) << OutputText().toStdString();
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(w.WebServer()->IsRunning());
  w.close();
  EXPECT_FALSE(w.WebServer()->IsRunning());
}
