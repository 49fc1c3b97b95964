// The main window under a hostile monitor: files that are no files or too
// large to show, line numbers at the ends of the integer range, a stop in
// one new file after another.
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

class HostilePeerTest : public MainWindowTest {
 protected:
  void SetUp() override {
    debug.InterpreterPath = QStringLiteral("/bin/true");
    WriteSetting("Paths", "PHP_CGI", "/bin/true");
  }
  void TearDown() override {
    monitor.abort();
    window.reset();
  }
  // Starts the window and a session with a monitor connected.
  void Connect() {
    Create();
    window->SetDebug(&debug);
    window->show();
    debug.StartDebugRun(WriteFile("s.php", "<?php\n"));
    // Once the interpreter has ended its token is no longer accepted: the
    // monitor plays one without a token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.findChildren<QProcess*>().isEmpty(); }, 5000));
    monitor.connectToHost(QStringLiteral("127.0.0.1"), 2134);
    ASSERT_TRUE(monitor.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.IsConnected(); }, 5000));
  }
  // Sends lines and waits until the IDE has answered the last FILE with its
  // breakpoints, or for a short while.
  void Send(const QByteArray& lines) {
    monitor.write(lines);
    monitor.flush();
    (void)QTest::qWaitFor([&] { return monitor.bytesAvailable() > 0; }, 2000);
    monitor.readAll();
    QTest::qWait(50);
    Settle();
  }
  QStringList Messages() const {
    TfrmMessages* messages = window ? window->ToolWindows().Messages() : nullptr;
    return messages ? messages->Lines() : QStringList{};
  }

  TdmdDebug debug;
  QTcpSocket monitor;
};

TEST_F(HostilePeerTest, FilesThatAreNoRegularFilesAreNotOpened) {
  const QString fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    QString why;
  } cases[] = {
      {"/proc/self/pagemap", ""},  // whatever the kernel says about reading it whole
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
  };
  Connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    Send("FILE 78 " + c.path.toUtf8() + "\nSTMT 1\n");
    EXPECT_EQ(TabCaptions(), QStringList{}) << TabCaptions().join(",").toStdString();
    const QString refusal = "[] Could not open \"" + c.path + "\": " + c.why;
    EXPECT_TRUE(c.why.isEmpty() ? Messages().last().startsWith(refusal) : Messages().contains(refusal))
        << Messages().join("\n").toStdString();
  }
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty()) << dialogs.Texts("Error").join("\n").toStdString();
  EXPECT_TRUE(debug.IsConnected());
}

TEST_F(HostilePeerTest, AFileBeyondTheSizeLimitIsOpenedOnlyWhenTheUserAgrees) {
  WriteSetting("Preferences", "DebugFileSizeLimit", "1");
  const QString big = WriteFile("big.php", "<?php\n" + QByteArray(3 << 20, 'a') + "\n");
  Connect();
  dialogs.Answers = {TMsgButton::No, TMsgButton::Yes};
  Send("FILE 1 " + big.toUtf8() + "\nSTMT 1\n");
  EXPECT_EQ(TabCaptions(), QStringList{});
  Send("FILE 1 " + big.toUtf8() + "\nSTMT 2\n");
  EXPECT_EQ(TabCaptions(), QStringList{"big.php"});
  EXPECT_EQ(window->memMain->length(), (3 << 20) + 7);
  ASSERT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_EQ(dialogs.Texts("Confirm")[0], "\"" + big + "\" is 3 MB, larger than 1 MB.\rOpen it anyway?");
}

TEST_F(HostilePeerTest, LineNumbersAtTheEndsOfTheIntegerRangeStayInTheFile) {
  const QString script = WriteFile("three.php", "<?php\n$a = 1;\n$b = 2;\n");
  Connect();
  const struct {
    QByteArray stmt;
    int executionLine;  // 0-based, as the editor marks it; -1 none
  } cases[] = {
      {"2", 1},
      {"-2147483648", -1},  // read as 0: no line to mark
      {"0", -1},
      {"2147483647", -1},  // beyond the text: no line to mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stmt.toStdString());
    Send("FILE 5 " + script.toUtf8() + "\nSTMT " + c.stmt + "\n");
    EXPECT_EQ(window->memMain->Document().ExecutionLine(), c.executionLine);
    EXPECT_GE(window->memMain->CaretLine(), 1);
  }
  Send("RERR 2 -2147483648 \"odd\"\nRERR 2 2147483647 \"odd\"\n");
  EXPECT_TRUE(Messages().contains("[] Warning on line 0: odd")) << Messages().join("\n").toStdString();
  EXPECT_TRUE(debug.IsConnected());
}

TEST_F(HostilePeerTest, TheTabsTheDebuggerOpensAreBounded) {
  const QString own = WriteFile("own.php", "<?php\n$own = 1;\n");
  QStringList files;
  for (int i = 0; i < 40; ++i) files << WriteFile(QStringLiteral("f%1.php").arg(i), "<?php\n$a = 1;\n");
  Connect();
  window->OpenFile(own, true);
  Settle();
  const auto stopIn = [&](const QString& path) {
    monitor.write("FILE 1 " + path.toUtf8() + "\nSTMT 2\n");
    monitor.flush();
    return QTest::qWaitFor([&] { return window->CurrentFile() && window->CurrentFile()->FileName() == path; },
                           5000);
  };
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(stopIn(files[i]));
    if (i == 1) Type("// changed\n");  // a file the user changed stays open
    if (i == 20) {
      ASSERT_TRUE(stopIn(own));  // the user's own tab is not the debugger's
    }
  }
  const QStringList captions = TabCaptions();
  EXPECT_EQ(captions.size(), 1 + TfrmMain::kDebuggerTabs) << captions.join(",").toStdString();
  const auto open = [&](const QString& name) {
    return std::any_of(captions.begin(), captions.end(), [&](const QString& c) { return c.contains(name); });
  };
  EXPECT_TRUE(open("own.php"));
  EXPECT_TRUE(open("f1.php"));
  EXPECT_FALSE(open("f0.php"));
  EXPECT_FALSE(open("f2.php"));
  EXPECT_TRUE(open("f39.php"));
  EXPECT_EQ(CurrentName(), "f39.php");
  // A file closed this way opens again at the next stop in it.
  ASSERT_TRUE(stopIn(files[0]));
  EXPECT_EQ(window->TabCount(), captions.size());
  EXPECT_FALSE(window->CurrentFile()->IsModified());
}

}  // namespace
