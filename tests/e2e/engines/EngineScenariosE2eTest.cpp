// One table of debugging scenarios through the main window, run against
// each debug engine with its real peer: Vantrel over the line protocol
// (e2e_engine_vantrel, on the debug port under its lock), Xdebug over DBGp
// (e2e_engine_xdebug, on a port of its own), and, where Vantrel speaks
// DBGp, the DBGp engine with Vantrel loaded in Xdebug's place
// (e2e_engine_vantrel_dbgp). The window is the one
// the process start makes: both engines set, the preference naming the one
// under test. A scenario that needs what an engine lacks says so and is
// skipped for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "BreakpointsWnd.h"
#include "DbgpEngine.h"
#include "DebugPresenter.h"
#include "Evaluate.h"
#include "LocalVars.h"
#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "OutputWnd.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

constexpr int kWait = 20000;         // ms: bound of every wait for the interpreter
constexpr int kBrowserWait = 60000;  // ms a page may take, its stops included

constexpr bool kXdebug = KESTRIN_ENGINE_XDEBUG != 0;

// Takes the addresses the IDE hands to the user's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
  ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
  QStringList Urls;

 public slots:
  void Open(const QUrl& url) { Urls << url.toString(); }
};

struct TScenario;

class EngineScenarioTest : public MainWindowTest, public ::testing::WithParamInterface<const TScenario*> {
 public:
  // The scenarios are functions of the table: what they use of the window.
  using MainWindowTest::CurrentName;
  using MainWindowTest::dialogs;
  using MainWindowTest::Path;
  using MainWindowTest::Settle;
  using MainWindowTest::TabCaptions;
  using MainWindowTest::window;
  using MainWindowTest::WriteFile;
  using MainWindowTest::WriteProject;
  using MainWindowTest::WriteSetting;

  EngineScenarioTest() {
    for (const char* name : {"SERVER_NAME", "REMOTE_ADDR", "PATH_TRANSLATED"}) qunsetenv(name);
    WriteSetting("Paths", "PHP_CGI", QStringLiteral(KESTRIN_PHP));
    WriteSetting("Paths", "PHP_Debugger", QStringLiteral(KESTRIN_MONITOR));
    WriteSetting("Paths", "Xdebug", QStringLiteral(KESTRIN_XDEBUG));
    WriteSetting("Preferences", "DebugEngine", kXdebug ? "Xdebug" : "Vantrel");
    // Any free port: never 9003, which a user's IDE may hold.
    WriteSetting("Preferences", "XdebugPort", "0");
    oldCurrent = QDir::currentPath();
  }

  void TearDown() override {
    // The engines go first: they end their interpreters and raise nothing
    // more; then the window that handled their events.
    xdebug.reset();
    vantrel.reset();
    window.reset();
    QDir::setCurrent(oldCurrent);
  }

  // The engine under test.
  TDebugEngine& Engine() const { return *window->Debug(); }
  bool Ended() const {
    const TDebugPhase p = Engine().Phase();
    return p == TDebugPhase::Idle || p == TDebugPhase::Listening;
  }

  // The window as the process start makes it; every complete stop
  // ("stop name:line") and session end ("end") is queued for NextEvent.
  // `chosen`: the engine under test is in use from the start.
  TfrmMain& StartWindow(const QStringList& arguments, bool chosen = true) {
    Create(arguments);
    window->SetDebugEngines(vantrel.get(), xdebug.get());
    window->show();
    if (chosen) Follow();
    return *window;
  }
  // Hooks the events of the engine in use, which is the one under test.
  void Follow() {
    TDebugEngine& engine = Engine();
    EXPECT_EQ(&engine, kXdebug ? static_cast<TDebugEngine*>(xdebug.get()) : vantrel.get());
    auto endAuto = engine.OnEndAuto;
    engine.OnEndAuto = [this, endAuto] {
      if (endAuto) endAuto();
      events << QStringLiteral("stop %1:%2")
                    .arg(QFileInfo(Engine().DebugFileName()).fileName())
                    .arg(window->memMain->Document().ExecutionLine() + 1);
    };
    auto ended = engine.OnDisconnect;
    engine.OnDisconnect = [this, ended] {
      if (ended) ended();
      events << QStringLiteral("end");
    };
  }

  // The next stop or end, waited for; "<none>" when none came.
  QString NextEvent(int wait = kWait) {
    if (!QTest::qWaitFor([&] { return !events.isEmpty(); }, wait)) return QStringLiteral("<none>");
    Settle();
    return events.takeFirst();
  }
  QString Act(const std::function<void()>& act) {
    act();
    return NextEvent();
  }
  QString Run() {
    return Act([&] { window->RunAction(window->atnDebugGo); });
  }
  QString Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return Act([&] { QTest::keyClick(window->memMain, key, modifiers); });
  }
  // The session's end, and the phase after it.
  bool WaitEnded() {
    const QString event = NextEvent();
    return event == "end" && QTest::qWaitFor([&] { return Ended(); }, kWait);
  }

  QStringList Messages() const {
    return window->ToolWindows().Messages() ? window->ToolWindows().Messages()->Lines()
                                            : QStringList{QStringLiteral("<no window>")};
  }
  QString OutputText() const {
    TfrmOutput* output = window->ToolWindows().Output();
    return output ? output->Text() : QStringLiteral("<no window>");
  }

  // A variables window's tree, one "name = value" line per node, two spaces
  // of indent per level: every row with members opened as the user opens
  // it (its first page asked for and waited for), to a depth of four.
  static QStringList Tree(TfrmLocalVars* vars) {
    if (!vars) return {QStringLiteral("<no window>")};
    std::function<bool(QTreeWidgetItem*, int)> open = [&](QTreeWidgetItem* item, int depth) {
      bool opened = false;
      if (item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator && !item->isExpanded() &&
          item->text(0) != "...") {
        item->setExpanded(true);
        opened = true;
      }
      if (depth < 4)
        for (int i = 0; i < item->childCount(); ++i) opened = open(item->child(i), depth + 1) || opened;
      return opened;
    };
    for (int level = 0; level < 4; ++level) {
      bool opened = false;
      for (int i = 0; i < vars->tvwMain->topLevelItemCount(); ++i)
        opened = open(vars->tvwMain->topLevelItem(i), 0) || opened;
      if (!opened || !QTest::qWaitFor([&] { return vars->PagesAwaited() == 0; }, kWait)) break;
    }
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0) + " = " + item->text(1);
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < vars->tvwMain->topLevelItemCount(); ++i) walk(vars->tvwMain->topLevelItem(i), 0);
    return lines;
  }
  QStringList Locals() const { return Tree(window->ToolWindows().LocalVariables()); }
  QStringList Autos() const { return Tree(window->ToolWindows().AutoVariables()); }

  void ClickGutter(int line) {
    TSyntaxMemo* memo = window->memMain;
    const QPoint top = memo->PosFromChar(memo->Document().LineIndex(line - 1)) - memo->viewport()->pos();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, top.y() + memo->LineHeight() / 2));
    Settle();
  }
  void SelectTabNamed(const QString& name) {
    for (int i = 0; i < window->TabCount(); ++i)
      if (window->TabCaption(i) == name) window->SelectTab(i);
    Settle();
    ASSERT_EQ(CurrentName(), name);
  }

  // The evaluate dialog of the Debugger menu: each step types into it and
  // presses a button; the result box after each.
  struct TDialogStep {
    QString Expression;
    std::optional<QString> NewValue;  // Modify instead of Evaluate
  };
  QStringList InDialog(const QList<TDialogStep>& steps) {
    QStringList results;
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TfrmEvaluate*>(QApplication::activeModalWidget());
      if (!dialog || done) return;
      done = true;
      poll.stop();
      for (const TDialogStep& step : steps) {
        dialog->cbxExpression->setEditText(step.Expression);
        if (step.NewValue) {
          if (!dialog->btnModify) {
            results << "<no Modify>";
            continue;
          }
          dialog->edtNewValue->setText(*step.NewValue);
          dialog->btnModify->click();
        } else {
          dialog->btnEvaluate->click();
        }
        results << dialog->memResult->toPlainText();
      }
      dialog->reject();
    });
    poll.start();
    QTimer::singleShot(kWait, [&] {
      if (auto* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    window->RunAction(window->atnEvaluate);
    EXPECT_TRUE(done) << "the evaluate dialog did not show";
    return results;
  }

  // A copy of the example project, the current directory in it, its window
  // started.
  TfrmMain& StartExample() {
    const QString shop = Path("shop");
    QDir().mkpath(shop);
    for (const char* name : {"index.php", "lib.php", "page.php", "shop.phj"})
      EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/") + name, shop + "/" + name));
    EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRIN_EXAMPLES "/shop.dsk.in"), shop + "/shop.dsk"));
    EXPECT_TRUE(QDir::setCurrent(shop));
    TfrmMain& w = StartWindow({"shop.phj"});
    EXPECT_EQ(TabCaptions(), (QStringList{"index.php", "lib.php", "page.php"}));
    return w;
  }
  QString Real(const QString& name) const { return QFileInfo(Path("shop/" + name)).canonicalFilePath(); }

  // A loopback port nobody listens on now.
  static quint16 FreePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
  }

  // What the engine's peer calls itself in the attach message.
  static QString DebuggerVersion() {
    if (KESTRIN_DBGP_PEER_VANTREL) return QStringLiteral("Vantrel ");
    return kXdebug ? QStringLiteral("Xdebug 3.") : QStringLiteral("0.9.1");
  }

  std::unique_ptr<TdmdDebug> vantrel = std::make_unique<TdmdDebug>();
  std::unique_ptr<TDbgpEngine> xdebug = std::make_unique<TDbgpEngine>();
  QStringList events;
  QString oldCurrent;
  TUrlCatcher urls;
};

struct TScenario {
  const char* Name;
  // What the engine must have for it; none: every engine.
  std::optional<TDebugCapability> Needs;
  std::function<void(EngineScenarioTest&)> Body;
};

// ---- The scenarios ------------------------------------------------------------------

// The example project through two files: the first stop, F8 over the
// include, the automatic watches, F7 into the other file with $this and
// the locals, and Run to the end with the warning reported.
void TwoFilesStepped(EngineScenarioTest& t) {
  TfrmMain& w = t.StartExample();
  ASSERT_EQ(t.Run(), "stop index.php:4");
  const QStringList first = t.Messages().filter("] ");
  ASSERT_GE(first.size(), 2) << t.Messages().join("\n").toStdString();
  EXPECT_TRUE(first[0].startsWith("[localhost] PHP version (8.") &&
              first[0].contains(") Debugger version (" + EngineScenarioTest::DebuggerVersion()) &&
              first[0].endsWith(") attached"))
      << first[0].toStdString();
  EXPECT_TRUE(first[1].startsWith("[localhost] File: " + t.Real("index.php"))) << first[1].toStdString();
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:6");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:7");
  const QStringList autos = t.Autos();
  EXPECT_TRUE(autos.contains("fruit = Array (3 elements)")) << autos.join("\n").toStdString();
  EXPECT_TRUE(autos.contains("  \"pear\" = 0.95")) << autos.join("\n").toStdString();
  // Top-level code's variables, without the superglobals.
  const QStringList topLevel = t.Locals();
  EXPECT_TRUE(topLevel.contains("fruit = Array (3 elements)")) << topLevel.join("\n").toStdString();
  EXPECT_TRUE(topLevel.filter(QRegularExpression("^(_SERVER|_GET|GLOBALS) = ")).isEmpty())
      << topLevel.join("\n").toStdString();
  EXPECT_EQ(t.Key(Qt::Key_F7), "stop lib.php:22");
  EXPECT_EQ(t.CurrentName(), "lib.php");
  EXPECT_EQ(w.TabCount(), 3);
  EXPECT_EQ(t.Locals(),
            (QStringList{"owner = \"Ada\"", "this = Object (Cart)", "  items = Array (0 elements)"}));
  EXPECT_EQ(t.Run(), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.Ended(); }, kWait));
  const QStringList all = t.Messages();
  EXPECT_TRUE(all.contains("[localhost] Warning on line 16: Undefined array key \"banana\""))
      << all.join("\n").toStdString();
  EXPECT_EQ(all.last(), "[localhost] ***** Debug session ends *****");
  EXPECT_EQ(w.memMain->Document().ExecutionLine(), -1);
  EXPECT_FALSE(w.atnDebugStep->isEnabled());
}

// A breakpoint with a condition in the file not shown: Run alone gets there,
// only when the condition holds; the Breakpoints window says where the
// debugger placed it, where the debugger tells.
void ConditionalBreakpoint(EngineScenarioTest& t) {
  TfrmMain& w = t.StartExample();
  t.SelectTabNamed("lib.php");
  t.ClickGutter(27);  // Cart::add
  TBreakpointList& list = w.Desktop()->Breakpoints;
  ASSERT_EQ(list.Files().size(), 1);
  TIDEBreakpoint bp = list.Of(list.Files().first()).first();
  bp.Condition = "$name == 'pear'";
  list.Set(list.Files().first(), bp);
  t.SelectTabNamed("index.php");
  ASSERT_EQ(t.Run(), "stop index.php:4");
  EXPECT_EQ(t.Run(), "stop lib.php:27");
  EXPECT_TRUE(t.Locals().contains("name = \"pear\"")) << t.Locals().join("\n").toStdString();
  if (kXdebug) {
    TfrmBreakpoints* window = w.ToolWindows().Breakpoints();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Resolution(t.Real("lib.php"), 27), "resolved");
  }
  EXPECT_EQ(t.Run(), "end");
}

// Run to cursor in another file stops there once: the later passes run on.
void RunToCursorInAnotherFile(EngineScenarioTest& t) {
  TfrmMain& w = t.StartExample();
  ASSERT_EQ(t.Run(), "stop index.php:4");
  t.SelectTabNamed("lib.php");
  w.memMain->SetCaretLine(7);  // price_with_tax's return: three passes
  EXPECT_EQ(t.Act([&] { w.RunAction(w.atnDebugRunToCursor); }), "stop lib.php:7");
  EXPECT_EQ(t.Engine().Evaluate("$net"), "1.2");
  EXPECT_EQ(t.Run(), "end");
}

// Step out of a function back into its caller.
void StepOut(EngineScenarioTest& t) {
  TfrmMain& w = t.StartExample();
  ASSERT_EQ(t.Run(), "stop index.php:4");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:6");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:7");
  EXPECT_EQ(t.Key(Qt::Key_F7), "stop lib.php:22");
  const QString back = t.Act([&] { w.RunAction(w.atnDebugStepOut); });
  EXPECT_TRUE(back == "stop index.php:7" || back == "stop index.php:8") << back.toStdString();
  EXPECT_EQ(t.CurrentName(), "index.php");
  t.Act([&] { w.RunAction(w.atnDebugReset); });
}

// A 100,000-element local costs one row; opening it one page; the "..."
// row fetches the next.
void LargeArrayPaged(EngineScenarioTest& t) {
  const QString script = t.WriteFile("big.php",
                                     "<?php\n"
                                     "function f() {\n"
                                     "    $big = range(0, 99999);\n"
                                     "    return count($big);\n"  // 4
                                     "}\n"
                                     "echo f();\n");
  TfrmMain& w = t.StartWindow({script});
  t.ClickGutter(4);
  ASSERT_EQ(t.Run(), "stop big.php:6");
  ASSERT_EQ(t.Run(), "stop big.php:4");
  // One row until it is opened: the members come a page at a time (the
  // DBGp engine's pages are Xdebug's 32 children, the line protocol's 100).
  const int page = kXdebug ? 32 : 100;
  TfrmLocalVars* vars = w.ToolWindows().LocalVariables();
  ASSERT_EQ(vars->tvwMain->topLevelItemCount(), 1);
  QTreeWidgetItem* big = vars->tvwMain->topLevelItem(0);
  EXPECT_EQ(big->text(0) + " = " + big->text(1), "big = Array (100000 elements)");
  EXPECT_EQ(big->childCount(), 0);
  big->setExpanded(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return vars->PagesAwaited() == 0; }, kWait));
  ASSERT_EQ(big->childCount(), page + 1);
  EXPECT_EQ(big->child(page - 1)->text(0) + " = " + big->child(page - 1)->text(1),
            QStringLiteral("%1 = %1").arg(page - 1));
  QTreeWidgetItem* more = big->child(page);
  EXPECT_EQ(more->text(0) + " = " + more->text(1),
            QStringLiteral("... = (%1 more members)").arg(100000 - page));
  // The "..." row, opened as the user does: the next page.
  emit vars->tvwMain->itemActivated(more, 0);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return vars->PagesAwaited() == 0 && big->childCount() == 2 * page + 1; }, kWait))
      << big->childCount();
  EXPECT_EQ(big->child(2 * page - 1)->text(0), QString::number(2 * page - 1));
  EXPECT_EQ(big->child(2 * page)->text(1), QStringLiteral("(%1 more members)").arg(100000 - 2 * page));
  t.Act([&] { w.RunAction(w.atnDebugReset); });
}

// The evaluate dialog evaluates, and modifies where the engine can.
void EvaluateAndModify(EngineScenarioTest& t) {
  TfrmMain& w = t.StartExample();
  ASSERT_EQ(t.Run(), "stop index.php:4");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:6");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop index.php:7");
  EXPECT_EQ(t.InDialog({{"$fruit", {}}, {"$fruit['plum']", {}}, {"count($fruit)", {}}}),
            (QStringList{"Array", "0.4", "3"}));
  if (t.Engine().Supports(TDebugCapability::ModifyValues)) {
    EXPECT_EQ(t.InDialog({{"$fruit['plum']", QString("2.5")}, {"$fruit['plum'] * 2", {}}}),
              (QStringList{"2.5", "5"}));
  } else {
    EXPECT_EQ(t.InDialog({{"$fruit['plum']", QString("2.5")}}), QStringList{"<no Modify>"});
  }
  t.Act([&] { w.RunAction(w.atnDebugReset); });
}

// The script's output comes to the Output window.
void Output(EngineScenarioTest& t) {
  t.StartExample();
  ASSERT_EQ(t.Run(), "stop index.php:4");
  EXPECT_EQ(t.Run(), "end");
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.OutputText().contains("Done\n"); }, kWait))
      << t.OutputText().toStdString();
  EXPECT_TRUE(t.OutputText().contains("Total for Ada: ")) << t.OutputText().toStdString();
}

// An uncaught exception: the messages window names it with its line, which
// the editor shows in the error's colours.
void UncaughtException(EngineScenarioTest& t) {
  const QString script = t.WriteFile("boom.php",
                                     "<?php\n"
                                     "function fail() {\n"
                                     "    throw new RuntimeException('boom');\n"
                                     "}\n"
                                     "fail();\n");
  TfrmMain& w = t.StartWindow({script});
  ASSERT_EQ(t.Run(), "stop boom.php:5");
  EXPECT_EQ(t.Run(), "end");
  const QStringList fatal = t.Messages().filter("Fatal error on line");
  ASSERT_EQ(fatal.size(), 1) << t.Messages().join("\n").toStdString();
  EXPECT_TRUE(fatal[0].startsWith("[localhost] Fatal error on line 3: Uncaught RuntimeException: boom"))
      << fatal[0].toStdString();
  EXPECT_EQ(w.DebugPresenter().ErrorLine(), 3);
}

// Reset ends the script where it stands: what it would print never comes.
void Reset(EngineScenarioTest& t) {
  const QString script = t.WriteFile("reset.php",
                                     "<?php\n"
                                     "echo \"before\\n\";\n"
                                     "echo \"after\\n\";\n");
  TfrmMain& w = t.StartWindow({script});
  ASSERT_EQ(t.Run(), "stop reset.php:2");
  EXPECT_EQ(t.Key(Qt::Key_F8), "stop reset.php:3");
  EXPECT_EQ(t.Act([&] { w.RunAction(w.atnDebugReset); }), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.Ended(); }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.OutputText().contains("Process finished"); }, kWait))
      << t.OutputText().toStdString();
  EXPECT_TRUE(t.OutputText().contains("before"));
  EXPECT_FALSE(t.OutputText().contains("after")) << t.OutputText().toStdString();
  EXPECT_TRUE(w.atnDebugGo->isEnabled());
}

// A request that the IDE did not start, through Listen for debug
// connections: PHP's built-in server with Xdebug in trigger mode, the
// request carrying the XDEBUG_SESSION cookie; its copy of the output in
// the Output window.
void WebRequestThroughListen(EngineScenarioTest& t) {
  const QString index = t.WriteFile("web/index.php",
                                    "<?php\n"
                                    "$who = 'Ada';\n"
                                    "echo \"<p>Hello $who</p>\";\n");
  if (!kXdebug)
    GTEST_SKIP()
        << "Vantrel's requests through Listen prove its token: MainDebug's and the web server's tests";
  TfrmMain& w = t.StartWindow({});
  w.atnDebugListen->setChecked(true);
  w.RunAction(w.atnDebugListen);
  ASSERT_TRUE(w.atnDebugListen->isChecked());
  ASSERT_EQ(t.Engine().Phase(), TDebugPhase::Listening);
  EXPECT_TRUE(t.Messages().filter("Listening for Xdebug on 127.0.0.1 port ").size() == 1)
      << t.Messages().join("\n").toStdString();
  auto* engine = qobject_cast<TDbgpEngine*>(&t.Engine());
  ASSERT_TRUE(engine);
  const quint16 http = EngineScenarioTest::FreePort();
  QProcess server;
  server.setProgram(QStringLiteral(KESTRIN_PHP));
  server.setArguments({"-n", "-d", QStringLiteral("zend_extension=%1").arg(KESTRIN_XDEBUG), "-d",
                       "xdebug.mode=debug", "-d", "xdebug.start_with_request=trigger", "-d",
                       QStringLiteral("xdebug.client_port=%1").arg(engine->ListenPort()), "-S",
                       QStringLiteral("127.0.0.1:%1").arg(http), "-t", QFileInfo(index).absolutePath()});
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start();
  ASSERT_TRUE(server.waitForStarted(kWait));
  // Served once it answers.
  ASSERT_TRUE(server.waitForReadyRead(kWait)) << "the web server did not start";
  struct TStop {
    QProcess& p;
    ~TStop() {
      p.kill();
      p.waitForFinished(kWait);
    }
  } stop{server};
  // A request without the cookie is not debugged.
  auto get = [&](const QByteArray& cookie, QByteArray& answer, bool& done) {
    auto* socket = new QTcpSocket(&server);
    QObject::connect(socket, &QTcpSocket::readyRead, [socket, &answer] { answer += socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, [&done] { done = true; });
    QObject::connect(socket, &QTcpSocket::connected, [socket, cookie] {
      socket->write("GET /index.php HTTP/1.0\r\nHost: 127.0.0.1\r\n" + cookie + "Connection: close\r\n\r\n");
    });
    socket->connectToHost(QHostAddress::LocalHost, http);
  };
  QByteArray plain;
  bool plainDone = false;
  get("", plain, plainDone);
  ASSERT_TRUE(QTest::qWaitFor([&] { return plainDone; }, kWait));
  EXPECT_TRUE(plain.contains("<p>Hello Ada</p>"));
  EXPECT_TRUE(t.events.isEmpty()) << t.events.join(",").toStdString();
  QByteArray page;
  bool done = false;
  get("Cookie: XDEBUG_SESSION=kestrin\r\n", page, done);
  EXPECT_EQ(t.NextEvent(), "stop index.php:2");
  EXPECT_EQ(t.Run(), "end");
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait));
  EXPECT_TRUE(page.contains("<p>Hello Ada</p>")) << page.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.OutputText().contains("<p>Hello Ada</p>"); }, kWait))
      << t.OutputText().toStdString();
  // Listening stays on after the session.
  EXPECT_EQ(t.Engine().Phase(), TDebugPhase::Listening);
}

// Run in browser: the built-in web server with the engine's debugger, a
// headless Chromium loading the page, a breakpoint in an included file.
void RunInBrowser(EngineScenarioTest& t) {
  if (QStringLiteral(KESTRIN_CHROMIUM).isEmpty())
    GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  const quint16 port = EngineScenarioTest::FreePort();
  const QString cart = t.WriteFile("site/lib/cart.php",
                                   "<?php\n"
                                   "function cartRows($who) {\n"
                                   "  $rows = '';\n"
                                   "  for ($i = 1; $i <= 50; $i++) $rows .= \"<li>$who item $i</li>\";\n"
                                   "  return \"<ul id=cart>$rows</ul>\";\n"
                                   "}\n");
  const QString index =
      t.WriteFile("site/index.php",
                  "<?php\n"
                  "require __DIR__ . '/lib/cart.php';\n"
                  "echo '<html><body><h1>Cart</h1>', cartRows('Ada'), '<p id=end>end</p></body></html>';\n");
  const QString phj = t.WriteProject("site.phj", {index, cart});
  {
    QFile file(phj);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QStringLiteral("[Run]\nDocumentRoot=site\nServerAddress=127.0.0.1:%1\n").arg(port).toUtf8());
  }
  TfrmMain& w = t.StartWindow({phj});
  w.OpenFile(cart, true);
  t.ClickGutter(3);
  w.OpenFile(index, true);
  w.RunAction(w.atnRunInBrowser);
  ASSERT_TRUE(t.dialogs.Texts("Error").isEmpty()) << t.dialogs.Texts("Error").join("|").toStdString();
  ASSERT_EQ(t.urls.Urls, QStringList{QStringLiteral("http://127.0.0.1:%1/index.php").arg(port)});
  QTemporaryDir profile;
  QStringList args = {"--headless",
                      "--disable-gpu",
                      "--disable-quic",
                      "--no-first-run",
                      "--disable-background-networking",
                      "--disable-component-update",
                      "--disable-sync",
                      "--disable-dev-shm-usage",
                      "--proxy-server=direct://",
                      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                      "--user-data-dir=" + profile.path(),
                      "--dump-dom",
                      t.urls.Urls.first()};
  if (::geteuid() == 0) args.prepend("--no-sandbox");
  QProcess browser;
  browser.setStandardInputFile(QProcess::nullDevice());
  browser.setStandardErrorFile(QProcess::nullDevice());
  browser.start(QStringLiteral(KESTRIN_CHROMIUM), args);
  struct TKill {
    QProcess& p;
    ~TKill() {
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(kWait);
      }
    }
  } kill{browser};
  // The page's stops, each answered with Run, until the session ends.
  QStringList seen;
  for (QString event = t.NextEvent(kBrowserWait); event != "<none>"; event = t.NextEvent(kBrowserWait)) {
    seen << event;
    if (event == "end") break;
    w.RunAction(w.atnDebugGo);
  }
  EXPECT_EQ(seen, (QStringList{"stop index.php:2", "stop cart.php:3", "end"}));
  ASSERT_TRUE(browser.waitForFinished(kBrowserWait));
  const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
  EXPECT_TRUE(dom.contains("<li>Ada item 50</li>") && dom.contains("<p id=\"end\">end</p>"))
      << dom.left(300).toStdString();
}

// The automatic choice: a monitor that does not load leaves Xdebug, and the
// messages window says so.
void AutomaticChoice(EngineScenarioTest& t) {
  if (!kXdebug || KESTRIN_DBGP_PEER_VANTREL) GTEST_SKIP() << "the choice of Xdebug is Xdebug's scenario";
  t.WriteSetting("Preferences", "DebugEngine", "Automatic");
  t.WriteSetting("Paths", "PHP_Debugger", t.WriteFile("not-a-monitor.so", "text"));
  const QString script = t.WriteFile("auto.php", "<?php\n$a = 1;\n");
  t.StartWindow({script}, false);
  // Until the first run the engine in use stays: the start asks PHP nothing.
  EXPECT_EQ(t.Messages().filter("Debugging with").size(), 0);
  t.window->RunAction(t.window->atnDebugGo);
  t.Follow();
  EXPECT_EQ(t.NextEvent(), "stop auto.php:2");
  EXPECT_EQ(t.Messages().filter("Debugging with").value(0),
            QStringLiteral("Debugging with Xdebug: the monitor %1 does not load into %2, Xdebug does")
                .arg(t.Path("not-a-monitor.so"), KESTRIN_PHP));
  EXPECT_EQ(t.Run(), "end");
}

const TScenario kScenarios[] = {
    {"TwoFilesStepped", std::nullopt, TwoFilesStepped},
    {"ConditionalBreakpoint", TDebugCapability::BreakpointConditions, ConditionalBreakpoint},
    {"RunToCursorInAnotherFile", TDebugCapability::RunToLine, RunToCursorInAnotherFile},
    {"StepOut", TDebugCapability::StepOut, StepOut},
    {"LargeArrayPaged", TDebugCapability::PagedValues, LargeArrayPaged},
    {"EvaluateAndModify", std::nullopt, EvaluateAndModify},
    {"Output", std::nullopt, Output},
    {"UncaughtException", std::nullopt, UncaughtException},
    {"Reset", std::nullopt, Reset},
    {"WebRequestThroughListen", std::nullopt, WebRequestThroughListen},
    {"RunInBrowser", std::nullopt, RunInBrowser},
    {"AutomaticChoice", std::nullopt, AutomaticChoice},
};

// What an engine can never do, whatever its peer answers: Vantrel's line
// protocol has no value changes and no pause.
bool EngineCan(TDebugCapability capability) {
  if (kXdebug)
    return capability != TDebugCapability::PauseWhileRunning &&
           capability != TDebugCapability::BreakpointsWhileRunning;
  return capability != TDebugCapability::ModifyValues && capability != TDebugCapability::PauseWhileRunning;
}

// Open faults of a peer, each with what goes wrong: the scenario is skipped
// with it rather than failing every run until the peer is mended.
const char* KnownFault(const char* scenario) {
  if (!KESTRIN_DBGP_PEER_VANTREL) return nullptr;
  constexpr const char* kStepOverInclude =
      "Vantrel's DBGp step over an include stops one line past the end of the included file, where "
      "Xdebug stops at the includer's next line";
  for (const char* name : {"TwoFilesStepped", "StepOut", "EvaluateAndModify"})
    if (std::string_view(scenario) == name) return kStepOverInclude;
  return nullptr;
}

TEST_P(EngineScenarioTest, Runs) {
  const TScenario& scenario = *GetParam();
  if (scenario.Needs && !EngineCan(*scenario.Needs)) GTEST_SKIP() << "the engine cannot do what this needs";
  if (const char* fault = KnownFault(scenario.Name)) GTEST_SKIP() << "open fault: " << fault;
  scenario.Body(*this);
}

std::vector<const TScenario*> AllScenarios() {
  std::vector<const TScenario*> all;
  for (const TScenario& s : kScenarios) all.push_back(&s);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineScenarioTest, ::testing::ValuesIn(AllScenarios()),
                         [](const ::testing::TestParamInfo<const TScenario*>& param) {
                           return std::string(param.param->Name);
                         });

}  // namespace

#include "EngineScenariosE2eTest.moc"
