// The close query: the debugging question comes first, the project question
// only when it lets the close go on.
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include "MainWindowTestSupport.h"
#include "dmDebug.h"

namespace {

class CloseQueryTest : public MainWindowTest {
 protected:
  void SetUp() override {
    debug.InterpreterPath = QStringLiteral("/bin/true");
    WriteSetting("Paths", "PHP_CGI", "/bin/true");
    Create();
    window->SetDebug(&debug);
    window->show();
    script = WriteFile("s.php", "<?php\n");
    // A monitor connected to a session.
    debug.StartDebugRun(script);
    // Once the interpreter has ended its token is no longer accepted: the
    // monitor plays one without a token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.findChildren<QProcess*>().isEmpty(); }, 5000));
    monitor.connectToHost(QStringLiteral("127.0.0.1"), proto::kPort);
    ASSERT_TRUE(monitor.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug.IsConnected(); }, 5000));
    // Something to save: a new file typed into.
    window->RunAction(window->atnNew);
    Type(QStringLiteral("<?php\n"));
  }
  void TearDown() override {
    monitor.abort();
    window.reset();
  }
  QByteArray Received() {
    (void)QTest::qWaitFor([&] { return monitor.bytesAvailable() > 0; }, 2000);
    return monitor.readAll();
  }

  TdmdDebug debug;
  QTcpSocket monitor;
  QString script;
};

const QString kDebugging = QStringLiteral("You are currently debugging.  Do you wish to abort?");

TEST_F(CloseQueryTest, NoToTheDebuggingQuestionKeepsTheWindowOpen) {
  for (TMsgButton answer : {TMsgButton::No, TMsgButton::Cancel}) {
    dialogs.Log.clear();
    dialogs.Answers = {answer};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{kDebugging});  // no project question
    EXPECT_EQ(dialogs.Log[0].Buttons, TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
    EXPECT_TRUE(debug.IsConnected());
  }
  EXPECT_FALSE(ReadIni("Defaults", "Project") != "<absent>");
}

TEST_F(CloseQueryTest, YesStopsTheScriptThenAsksAboutTheProject) {
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::Cancel};
  EXPECT_FALSE(window->close());
  EXPECT_EQ(
      dialogs.Texts("Confirm"),
      (QStringList{kDebugging,
                   QStringLiteral("Save changes to the unnamed project?\rModified files: untitled1.php")}));
  EXPECT_EQ(Received(), "STOP\n");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(CloseQueryTest, ClosesWhenBothQuestionsLetItGoOn) {
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::No};
  EXPECT_TRUE(window->close());
  EXPECT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_EQ(ReadIni("Defaults", "Project"), "");
}

TEST_F(CloseQueryTest, YesToTheProjectQuestionThenACancelledSaveKeepsTheWindowOpen) {
  // The new file's save dialog is cancelled: its text would be lost, so the
  // close stops, and nothing says an error.
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::Yes};
  EXPECT_FALSE(window->close());
  EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save untitled1 as..."});
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{});
  EXPECT_TRUE(window->isVisible());
}

TEST_F(CloseQueryTest, CloseAllAsksTheSameWay) {
  dialogs.Answers = {TMsgButton::No};
  window->RunAction(window->atnCloseAll);
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{kDebugging});
  EXPECT_EQ(window->TabCount(), 1);
}

}  // namespace
