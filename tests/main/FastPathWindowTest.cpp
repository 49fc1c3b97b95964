// The main window with a scripted monitor: in the fast path the monitor gets
// every file's breakpoints by path, and each change at once (gutter, edits
// that move lines, the breakpoints window); a stop in another file still
// switches the tab, marks the line and names the file. A monitor of the
// original protocol gets SETB only, and the note about its 20 per file.
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

class FastPathWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    debug.InterpreterPath = QStringLiteral("/bin/true");
    WriteSetting("Paths", "PHP_CGI", "/bin/true");
    QByteArray six = "<?php\n";
    for (int i = 2; i <= 6; ++i) six += "$v = " + QByteArray::number(i) + ";\n";
    a = WriteFile("a.php", six);
    b = WriteFile("lib dir/b.php", six);
    c = WriteFile("c.php", six);
  }
  void TearDown() override {
    monitor.abort();
    window.reset();
  }
  // The window with the controller set, as the process start makes it.
  void StartWindow() {
    Create();
    window->SetDebug(&debug);
    window->show();
  }
  // The monitor connects once the interpreter has ended and its session
  // token is no longer accepted: it plays a monitor without one.
  void Connect() {
    debug.StartDebugRun(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.findChildren<QProcess*>().isEmpty(); }, 5000));
    monitor.connectToHost(QStringLiteral("127.0.0.1"), 2134);
    ASSERT_TRUE(monitor.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.IsConnected(); }, 5000));
  }
  void Send(const QByteArray& lines) {
    monitor.write(lines);
    monitor.flush();
  }
  // The lines the IDE has sent since the last call (a marker command sent
  // last tells when all have come).
  QStringList Sent() {
    Settle();
    debug.SendWatchRequest(QStringLiteral("marker-4711"));
    QStringList lines;
    QByteArray buffer;
    const bool marked = QTest::qWaitFor(
        [&] {
          buffer += monitor.readAll();
          return buffer.contains("SETW marker-4711\n");
        },
        5000);
    EXPECT_TRUE(marked);
    for (const QByteArray& line : buffer.split('\n'))
      if (!line.isEmpty() && line != "SETW marker-4711") lines << QString::fromUtf8(line);
    return lines;
  }
  // Sends a stop and waits until the window has shown it.
  void StopAt(const QByteArray& lines) {
    const int before = stops;
    Send(lines + "BEGA\nENDA\nREDY\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops > before; }, 5000));
    Settle();
  }
  void CountStops() {
    auto endAuto = debug.OnEndAuto;
    debug.OnEndAuto = [this, endAuto] {
      if (endAuto) endAuto();
      ++stops;
    };
  }
  QStringList Messages() const {
    TfrmMessages* messages = window ? window->ToolWindows().Messages() : nullptr;
    return messages ? messages->Lines() : QStringList{};
  }

  TdmdDebug debug;
  QTcpSocket monitor;
  QString a, b, c;
  int stops = 0;
};

TEST_F(FastPathWindowTest, TheMonitorHoldsEveryFilesBreakpointsAndGetsEachChange) {
  StartWindow();
  window->OpenFile(b, true);
  window->memMainGutterClick(2);  // b.php line 3
  window->OpenFile(a, true);
  window->memMainGutterClick(1);  // a.php line 2; b.php is parked now
  TIDEBreakpoint parked;
  parked.Line = 4;
  window->Desktop()->Breakpoints.Set(c, parked);  // a file not open
  window->RunAction(window->atnNew);
  Type("<?php\n");
  window->memMainGutterClick(0);  // never saved: the interpreter cannot know it
  window->SelectTab(1);
  ASSERT_EQ(CurrentName(), "a.php");
  Connect();
  CountStops();

  Send("HELO localhost 8.2.7 0.9.1\n");
  EXPECT_EQ(Sent(), QStringList{"FAST 4 -"});
  Send("FILE 1a " + a.toUtf8() + "\nREDY\nFAST 1 - -\n");
  EXPECT_EQ(Sent(), (QStringList{"SETB 1A 2", "BRKF 2 " + a, "BRKF 4 " + c, "BRKF 3 " + b}));
  ASSERT_TRUE(debug.IsFastPath());
  StopAt("STMT 2\n");
  window->RunAction(window->atnDebugGo);
  EXPECT_EQ(Sent(), QStringList{"GO"});

  // While it runs: the gutter, an edit that moves the lines below it, the
  // breakpoints window's switch.
  window->memMainGutterClick(4);
  EXPECT_EQ(Sent(), QStringList{"BRKF 2,5 " + a});
  window->memMain->SetCaretLine(1);
  Type("// a new first line\n");
  EXPECT_EQ(Sent(), QStringList{"BRKF 3,6 " + a});
  window->SetBreakpointEnabled(b, 3, false);
  EXPECT_EQ(Sent(), QStringList{"BRKF - " + b});
  window->RemoveBreakpoint(c, 4);
  EXPECT_EQ(Sent(), QStringList{"BRKF - " + c});

  // A stop in another file: FILE and its SETB, the tab, the mark, the message.
  Send("FILE 2b " + b.toUtf8() + "\nREDY\n");
  StopAt("STMT 4\n");
  EXPECT_EQ(Sent(), QStringList{"SETB 2B "});
  EXPECT_EQ(CurrentName(), "b.php");
  EXPECT_EQ(window->memMain->Document().ExecutionLine(), 3);
  EXPECT_EQ(Messages().filter("] File: "),
            (QStringList{"[localhost] File: " + a + " (1A)", "[localhost] File: " + b + " (2B)"}));
  EXPECT_TRUE(Messages().filter("Breakpoints beyond").isEmpty());
}

TEST_F(FastPathWindowTest, ManyBreakpointsAreNamedOnlyToAMonitorOfTheOriginalProtocol) {
  QByteArray text = "<?php\n";
  for (int l = 2; l <= 30; ++l) text += "$v = " + QByteArray::number(l) + ";\n";
  const QString many = WriteFile("many.php", text);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "original");
    StartWindow();
    window->OpenFile(many, true);
    for (int l = 3; l <= 24; ++l) window->memMainGutterClick(l - 1);
    Connect();
    CountStops();
    Send("HELO localhost 8.2.7 0.9.1\nFILE 1 " + many.toUtf8() + "\nREDY\n" + (fast ? "FAST 1 - -\n" : ""));
    StopAt("STMT 2\n");
    QStringList lines;
    for (int l = 3; l <= 24; ++l) lines << QString::number(l);
    QStringList expected{"FAST 4 -", "SETB 1 " + lines.join(' ')};
    if (fast) expected << "BRKF " + lines.join(',') + " " + many;
    EXPECT_EQ(Sent(), expected);
    const QStringList notes = Messages().filter("Breakpoints beyond");
    if (fast) {
      EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
    } else {
      EXPECT_EQ(notes, QStringList{"[localhost] Breakpoints beyond the 20th of " + many +
                                   " are not set by a debugger that holds only 20 per file: lines 23, 24"});
    }
    // A change reaches only the fast path's monitor at once.
    window->memMainGutterClick(25);
    EXPECT_EQ(Sent(), fast ? QStringList{"BRKF " + lines.join(',') + ",26 " + many} : QStringList{});
    monitor.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debug.IsConnected(); }, 5000));
    window.reset();
  }
}

// While the script runs the debugger actions it cannot take are off; their
// keys send nothing (a monitor drops them: F8 sent OVER into the void) and
// the status bar says why until the script stops again. Reset still reaches
// it.
TEST_F(FastPathWindowTest, KeysTheRunningScriptCannotTakeSendNothingAndSayWhy) {
  StartWindow();
  window->OpenFile(a, true);
  Connect();
  CountStops();
  Send("HELO localhost 8.2.7 0.9.1\nFILE 1a " + a.toUtf8() + "\nREDY\nFAST 1 - -\n");
  StopAt("STMT 2\n");
  Sent();
  const auto enabled = [&] {
    QStringList on;
    for (QAction* action : {window->atnDebugGo, window->atnDebugTrace, window->atnDebugStep,
                            window->atnDebugStepOut, window->atnDebugRunToCursor, window->atnDebugReset})
      if (action->isEnabled()) on << action->text();
    return on;
  };
  const QStringList all{"Run", "Trace into", "Step over", "Step out", "Run to cursor", "Reset execution"};
  EXPECT_EQ(enabled(), all);
  QTest::keyClick(window->memMain, Qt::Key_F9);
  EXPECT_EQ(Sent(), QStringList{"GO"});
  EXPECT_EQ(enabled(), QStringList{"Reset execution"});

  const QString running =
      QStringLiteral(" was not sent: the script is running; commands reach it when it stops");
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString status;
  } keys[] = {
      {Qt::Key_F8, Qt::NoModifier, "Step over" + running},
      {Qt::Key_F7, Qt::NoModifier, "Trace into" + running},
      {Qt::Key_F9, Qt::NoModifier, "Run" + running},
      {Qt::Key_F8, Qt::ShiftModifier, "Step out" + running},
      {Qt::Key_F4, Qt::NoModifier, "Run to cursor" + running},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.status.toStdString());
    QTest::keyClick(window->memMain, k.key, k.modifiers);
    EXPECT_EQ(Sent(), QStringList{});
    EXPECT_EQ(window->PanelText(3), k.status);
  }
  // The next stop takes the text away and the actions come back.
  StopAt("STMT 3\n");
  EXPECT_EQ(window->PanelText(3), "");
  EXPECT_EQ(enabled(), all);
  QTest::keyClick(window->memMain, Qt::Key_F8);
  EXPECT_EQ(Sent(), QStringList{"OVER"});
  QTest::keyClick(window->memMain, Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(Sent(), QStringList{"STOP"});
  EXPECT_EQ(enabled(), QStringList{"Reset execution"});
}

}  // namespace
