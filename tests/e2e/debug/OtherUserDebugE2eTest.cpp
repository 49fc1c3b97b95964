// Two real users on one machine: the controller, listening as root, and
// the real interpreter with the real monitor run as another user (made
// with useradd, run with runuser). That user's monitor is served only when
// it proves the listen token; otherwise it is closed without a word, said
// in the notices, and its script runs to its end undebugged.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "DebugTestSupport.h"
#include "SecondUser.h"
#include "SessionSecret.h"

namespace {

using kestrin::testing::SecondUser;

const char kScript[] =
    "<?php\n"                  // 1
    "$a = 1;\n"                // 2
    "echo \"done $a\\n\";\n";  // 3

struct OtherUserCase {
  const char* name;
  bool otherUser;                                 // the interpreter runs as the second user, else as root
  bool listenToken;                               // the controller has one
  enum class Token { None, Right, Wrong } given;  // in the interpreter's environment
  bool served;
  const char* notice;  // a part of it; none when served
};

class OtherUserDebugE2E : public DebugFixture, public ::testing::WithParamInterface<OtherUserCase> {
 protected:
  void SetUp() override {
    DebugFixture::SetUp();
    ctrl.OnNotice = [this](const QString& text) { notices << text; };
    ctrl.OnStopAtLine = [this](int line) { log << QStringLiteral("Stmt(%1)").arg(line); };
    for (const char* name : {"SERVER_NAME", "REMOTE_ADDR", "PATH_TRANSLATED"}) qunsetenv(name);
  }
  void TearDown() override {
    if (php.state() != QProcess::NotRunning) {
      php.kill();
      php.waitForFinished(kWait);
    }
  }

  SecondUser user;
  QStringList notices;
  QProcess php;
};

TEST_P(OtherUserDebugE2E, IsServedOnlyWhenItProvesTheToken) {
  const OtherUserCase& c = GetParam();
  if (c.otherUser && !user.skipReason().empty()) GTEST_SKIP() << user.skipReason();
  // A script the other user can read.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther);
  const QString script = dir.filePath("other.php");
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kScript);
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

  const QByteArray token = SessionSecret::NewToken();
  if (c.listenToken) ctrl.SessionTokens().SetListenToken(token);
  ctrl.SetListenMode(true);
  QStringList command;
  if (c.otherUser) {
    for (const std::string& part : user.runAs()) command << QString::fromStdString(part);
  }
  command << KESTRIN_PHP << "-n"
          << "-z" << KESTRIN_MONITOR << script;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (c.given != OtherUserCase::Token::None)
    env.insert(
        proto::kSessionTokenVariable,
        QString::fromLatin1(c.given == OtherUserCase::Token::Right ? token : SessionSecret::NewToken()));
  php.setProcessEnvironment(env);
  php.start(command.takeFirst(), command);
  ASSERT_TRUE(php.waitForStarted(kWait));

  if (c.served) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Stmt(2)"); }, kWait))
        << notices.join('\n').toStdString();
    EXPECT_TRUE(log.startsWith("Connect")) << log.join(',').toStdString();
    ctrl.SendGo();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return php.state() == QProcess::NotRunning; }, kWait));
  EXPECT_EQ(php.exitCode(), 0) << php.readAllStandardError().toStdString();
  EXPECT_EQ(php.readAllStandardOutput(), "done 1\n");
  if (c.served) {
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    return;
  }
  // Refused: nothing of it was shown, and the messages window says why.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWait));
  EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
  const QString expected = QString::fromUtf8(c.notice)
                               .replace("USER", QString::fromStdString(user.name()))
                               .replace("UID", QString::number(user.uid()));
  EXPECT_TRUE(notices[0].contains(expected)) << notices[0].toStdString();
}

using T = OtherUserCase::Token;
INSTANTIATE_TEST_SUITE_P(
    Table, OtherUserDebugE2E,
    ::testing::Values(
        OtherUserCase{"AnotherUsersScriptWithoutATokenIsRefused", true, false, T::None, false,
                      ": it belongs to user USER (uid UID), and without the session secret only "
                      "monitors of user root (uid 0)"},
        OtherUserCase{"AnotherUsersScriptThatProvesTheListenTokenIsServed", true, true, T::Right, true, ""},
        OtherUserCase{"AnotherUsersScriptWithAnotherTokenIsRefused", true, true, T::Wrong, false,
                      " of user USER (uid UID): it did not prove the session secret (its proof is "
                      "wrong)"},
        OtherUserCase{"AnotherUsersScriptWithoutTheListenTokenIsRefused", true, true, T::None, false,
                      " of user USER (uid UID): it did not prove the session secret"},
        OtherUserCase{"RootsOwnScriptIsServed", false, false, T::None, true, ""}),
    [](const ::testing::TestParamInfo<OtherUserCase>& param) { return param.param.name; });

}  // namespace
