// The session secret of listen mode in the main window: the token of the
// settings made once, the settings file then closed to others, the line
// the monitors' configuration files need shown when the user turns
// listening on; and the warning of a listener that other hosts can reach.
#include <QFile>
#include <QTest>

#include "MainWindowTestSupport.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

class ListenSecretTest : public MainWindowTest {
 protected:
  void TearDown() override {
    if (window) window->SetListening(false);
    window.reset();
  }
  void StartWindow() {
    Create();
    window->SetDebug(&debug);
    window->show();
  }
  // Turns listening on as the user does.
  void TurnListeningOn() {
    window->atnDebugListen->setChecked(true);
    window->atnDebugListenExecute();
    ASSERT_TRUE(debug.ListenMode());
  }

  QStringList Messages() const {
    TfrmMessages* messages = window ? window->ToolWindows().Messages() : nullptr;
    return messages ? messages->Lines() : QStringList{};
  }

  TdmdDebug debug;
};

constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

}  // namespace

TEST_F(ListenSecretTest, TheTokenIsMadeOnceKeptPrivateAndShownWhereItIsNeeded) {
  QFile::setPermissions(Ini(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  StartWindow();
  EXPECT_EQ(ReadIni("Preferences", "DebugSessionToken"), "<absent>");  // none until it is needed
  TurnListeningOn();
  const QString token = ReadIni("Preferences", "DebugSessionToken");
  ASSERT_EQ(token.size(), 64);
  EXPECT_EQ(QFile::permissions(Ini()) & kOthers, QFile::Permissions());
  EXPECT_EQ(debug.SessionTokens().Accepted(true), QList<QByteArray>{token.toLatin1()});
  EXPECT_EQ(Messages().filter(",Yes," + token).size(), 1) << Messages().join("\n").toStdString();

  // Later writes keep the file private, and the token stays what it was.
  window->SetListening(false);
  WriteSetting("Preferences", "Other", "1");
  TurnListeningOn();
  EXPECT_EQ(ReadIni("Preferences", "DebugSessionToken"), token);
  EXPECT_EQ(QFile::permissions(Ini()) & kOthers, QFile::Permissions());
}

// Run in browser turns listening on too: the line with the token is shown
// then, once, as the Listen action shows it.
TEST_F(ListenSecretTest, RunInBrowserShowsTheLineWhenItTurnsListeningOn) {
  debug.InterpreterPath = Path("no-such-php");  // the server's start fails after listening is on
  StartWindow();
  ASSERT_FALSE(debug.ListenMode());
  TfrmMain::Guard([&] { window->RunAction(window->atnRunInBrowser); });
  ASSERT_TRUE(debug.ListenMode());
  const QString token = ReadIni("Preferences", "DebugSessionToken");
  ASSERT_EQ(token.size(), 64);
  EXPECT_EQ(Messages().filter(",Yes," + token).size(), 1) << Messages().join("\n").toStdString();
  TfrmMain::Guard([&] { window->RunAction(window->atnRunInBrowser); });
  EXPECT_EQ(Messages().filter(",Yes," + token).size(), 1) << "said again while already listening";
}

TEST_F(ListenSecretTest, AnEmptyTokenMeansNone) {
  WriteSetting("Preferences", "DebugSessionToken", "");
  StartWindow();
  TurnListeningOn();
  EXPECT_EQ(ReadIni("Preferences", "DebugSessionToken"), "");
  EXPECT_TRUE(debug.SessionTokens().Accepted(true).isEmpty());
  EXPECT_TRUE(Messages().filter(",Yes,").isEmpty());
}

TEST_F(ListenSecretTest, AListenAddressBeyondLoopbackWarnsWhenListeningStarts) {
  WriteSetting("Preferences", "DebugListenAddress", "0.0.0.0");
  StartWindow();
  TurnListeningOn();
  EXPECT_EQ(Messages().filter("Warning: the debugger listens on 0.0.0.0 port 2134").size(), 1)
      << Messages().join("\n").toStdString();
}

TEST_F(ListenSecretTest, ALoopbackListenAddressDoesNotWarn) {
  WriteSetting("Preferences", "DebugListenAddress", "127.0.0.1");
  StartWindow();
  TurnListeningOn();
  EXPECT_TRUE(Messages().filter("Warning: the debugger listens").isEmpty());
}
