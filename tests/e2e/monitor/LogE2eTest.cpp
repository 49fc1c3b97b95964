// The monitor's log inside the real interpreter, set with the php.ini's
// vantrel.log and vantrel.log_level: a connection nobody answers, a
// command the conversation drops and the step status of a session, and a
// log file that cannot be opened (the script runs as it would).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "IdePeer.h"

namespace vantrel::e2e {
namespace {

using Lines = std::vector<std::string>;

const std::string kOutput = "hello world 8\n";

class LogE2E : public ::testing::Test {
 protected:
  LogE2E() {
    char name[] = "/tmp/vantrel-e2e-log-XXXXXX";
    ::close(::mkstemp(name));
    log = name;
  }
  ~LogE2E() override { ::unlink(log.c_str()); }

  // The entries' texts after "level: " (with the level before them).
  Lines entries() const {
    std::ifstream in(log);
    Lines out;
    for (std::string line; std::getline(in, line);) {
      const std::size_t level = line.find("] ");
      out.push_back(level == std::string::npos ? line : line.substr(level + 2));
    }
    return out;
  }
  bool logged(const std::string& entry) const {
    for (const std::string& e : entries()) {
      if (e == entry) return true;
    }
    return false;
  }

  std::string log;
};

TEST_F(LogE2E, AConnectionNobodyAnswersIsLogged) {
  IdePeer peer(false);
  peer.start(scriptPath("steps.php"), {"-d", "vantrel.log=" + log});
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), kOutput);
  EXPECT_EQ(entries(),
            Lines({"info: no IDE at 127.0.0.1:2134 (Connection refused): the request runs undebugged"}));
}

TEST_F(LogE2E, ADroppedCommandAndTheStepStatusAreLogged) {
  IdePeer peer;
  peer.start(scriptPath("steps.php"), {"-d", "vantrel.log=" + log, "-d", "vantrel.log_level=debug"});
  ASSERT_TRUE(peer.accept()) << peer.errors();
  ASSERT_EQ(peer.line().rfind("HELO ", 0), 0u);
  ASSERT_EQ(peer.until("REDY").size(), 2u);  // FILE, REDY
  peer.setb();
  ASSERT_EQ(peer.stop().front(), "STMT 2");
  peer.send("RETN");  // a verb of the fast path, which this peer never opened
  peer.send("GO");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), kOutput);
  EXPECT_TRUE(logged("info: dropped RETN: only in the fast path (at a stop)"));
  EXPECT_TRUE(logged("debug: step status stepping -> stopped"));
  EXPECT_TRUE(logged("debug: step status stopped -> running"));
  EXPECT_FALSE(logged("debug: obeying RETN"));
  EXPECT_TRUE(logged("debug: obeying GO"));
}

TEST_F(LogE2E, TheLevelLeavesOutWhatIsBelowIt) {
  IdePeer peer;
  peer.start(scriptPath("steps.php"), {"-d", "vantrel.log=" + log, "-d", "vantrel.log_level=warning"});
  ASSERT_TRUE(peer.accept()) << peer.errors();
  ASSERT_EQ(peer.line().rfind("HELO ", 0), 0u);
  ASSERT_EQ(peer.until("REDY").size(), 2u);
  peer.setb();
  ASSERT_EQ(peer.stop().front(), "STMT 2");
  peer.send("RETN");
  peer.send("GO");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_TRUE(entries().empty());
}

TEST_F(LogE2E, ALogFileThatCannotBeOpenedIsSaidOnceAndTheScriptRunsOn) {
  IdePeer peer(false);
  peer.start(scriptPath("steps.php"), {"-d", "vantrel.log=/nonexistent-vantrel-dir/monitor.log"});
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), kOutput);
  const std::string said =
      "Vantrel: the log file /nonexistent-vantrel-dir/monitor.log cannot be opened: "
      "No such file or directory";
  const std::string errors = peer.errors();
  EXPECT_NE(errors.find(said), std::string::npos) << errors;
  EXPECT_EQ(errors.find(said), errors.rfind(said));
}

}  // namespace
}  // namespace vantrel::e2e
