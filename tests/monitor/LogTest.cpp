// The monitor's log: off unless opened, its levels, one line per entry,
// the failures it is told of (a swallowed exception, a command watch
// without its pipe), and what the line protocol's front end writes there
// (the commands it drops, the peer's going).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LineFrontEnd.h"
#include "Log.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"
#include "SocketWatch.h"

namespace vantrel {
namespace {

using test::PeerSocket;
using Lines = std::vector<std::string>;

class LogTest : public ::testing::Test {
 protected:
  Lines written() const { return file.written(); }
  Lines texts() const { return file.texts(); }

  test::TempLogFile file;
  const std::string& path = file.path;
};

TEST_F(LogTest, WritesTheEntriesUpToItsLevel) {
  const LogLevel levels[] = {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug};
  for (LogLevel configured : levels) {
    SCOPED_TRACE(std::string(logLevelName(configured)));
    ::truncate(path.c_str(), 0);
    Log log;
    ASSERT_TRUE(log.open(path, configured));
    for (LogLevel entry : levels) log.write(entry, {std::string(logLevelName(entry))});
    Lines expected;
    for (LogLevel entry : levels) {
      if (entry <= configured) expected.push_back(std::string(logLevelName(entry)));
    }
    EXPECT_EQ(texts(), expected);
  }
}

TEST_F(LogTest, IsOffUntilOpenedAndWhenItsPathIsEmpty) {
  Log log;
  EXPECT_FALSE(log.enabled(LogLevel::Error));
  log.write(LogLevel::Error, {"nowhere"});
  EXPECT_FALSE(Log::none().enabled(LogLevel::Error));
  ASSERT_TRUE(log.open(path, LogLevel::Debug));
  EXPECT_TRUE(log.enabled(LogLevel::Debug));
  ASSERT_TRUE(log.open("", LogLevel::Debug));
  EXPECT_FALSE(log.enabled(LogLevel::Error));
  log.write(LogLevel::Error, {"nowhere"});
  EXPECT_TRUE(written().empty());
}

TEST_F(LogTest, AFileThatCannotBeOpenedLeavesTheLogOffWithTheReason) {
  Log log;
  std::string error;
  EXPECT_FALSE(log.open("/nonexistent-vantrel-dir/monitor.log", LogLevel::Info, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(log.enabled(LogLevel::Error));
}

TEST_F(LogTest, EachEntryIsOneLineWithTimeProcessAndLevel) {
  Log log;
  ASSERT_TRUE(log.open(path, LogLevel::Info));
  log.write(LogLevel::Warning, {"two\nlines", " and\r", " a\x1b[2Jpart"});
  const Lines lines = written();
  ASSERT_EQ(lines.size(), 1u);
  const std::regex entry(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[(\d+)\] warning: two lines and  a \[2Jpart)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, entry)) << lines[0];
  EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
}

TEST_F(LogTest, ALevelIsNamedAsTheIniGivesIt) {
  struct Case {
    const char* name;
    std::optional<LogLevel> level;
  };
  for (const Case& c : {Case{"error", LogLevel::Error}, Case{"warning", LogLevel::Warning},
                        Case{"info", LogLevel::Info}, Case{"debug", LogLevel::Debug},
                        Case{"Info", std::nullopt}, Case{"verbose", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(logLevelNamed(c.name), c.level) << c.name;
  }
}

TEST_F(LogTest, ASwallowedFailureIsLoggedWithWhatWasThrown) {
  Log log;
  ASSERT_TRUE(log.open(path, LogLevel::Error));
  try {
    throw std::runtime_error("out of room");
  } catch (...) {
    log.passedOver("the statement hook");
  }
  try {
    throw 42;
  } catch (...) {
    log.passedOver("the error hook");
  }
  EXPECT_EQ(texts(), Lines({"a failure in the statement hook was passed over: out of room",
                            "a failure in the error hook was passed over: an exception of unknown type"}));
}

TEST_F(LogTest, TheFrontEndLogsTheCommandsItDropsAndThePeersGoing) {
  Log log;
  ASSERT_TRUE(log.open(path, LogLevel::Info));
  test::LineSession s(log);
  Monitor& monitor = s.monitor;
  PeerSocket& peer = s.peer;
  peer.send("GO\nSETB 1A2B \n");
  ASSERT_EQ(monitor.enterFile("/tmp/main.php", 0x1a2b), Outcome::Continue);
  peer.send("RETN\nFAST x\nDASM\nxyzzy " + std::string(100, 'y') + "\n");
  ASSERT_TRUE(monitor.moveTo(StepStatus::Stopped));
  peer.endSending();
  EXPECT_EQ(s.protocol.commandLoop(), Outcome::EndScript);
  EXPECT_EQ(texts(), Lines({"dropped GO: only at a stop (while waiting for the answer to FILE)",
                            "dropped RETN: only in the fast path (at a stop)", "dropped FAST: no version",
                            "dropped DASM: no effect (at a stop)", "dropped xyzzy: unknown (at a stop)",
                            "the IDE closed the connection: the script ends"}));
}

TEST_F(LogTest, AWatchWithoutItsPipeSaysSo) {
  PeerSocket peer;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child: no descriptors left for the wake pipe.
    Log log;
    if (!log.open(path, LogLevel::Error)) std::_Exit(2);
    SocketWatch watch(log);
    // A first call before the limit: the checked build's type check of a
    // call needs descriptors of its own the first time it meets a type.
    if (watch.evaluationExpired()) std::_Exit(4);
    const int lowest = ::dup(0);
    ::close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(3);
    watch.start(peer.takeMonitorEnd(), nullptr);
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(texts(), Lines({"no command watch: the wake pipe failed (Too many open files); commands sent "
                            "while the script runs wait for its next stop"}));
}

}  // namespace
}  // namespace vantrel
