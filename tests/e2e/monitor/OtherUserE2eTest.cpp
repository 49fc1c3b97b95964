// Two real users on one machine: a php with the monitor and no session
// token talks only to a listener of its own user or of root. Another
// user's listener, whether it accepts at once or later, hears nothing and
// has nothing obeyed; the script runs to its end undebugged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "IdePeer.h"
#include "SecondUser.h"

namespace vantrel::e2e {
namespace {

using kestrin::testing::SecondUser;

// listener.php, run under `launcher`, with pipes for its input and output.
class Listener {
 public:
  Listener(const std::vector<std::string>& launcher, const std::string& mode, const std::string& marker) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    std::vector<std::string> args = launcher;
    args.insert(args.end(), {PHP_EXECUTABLE, "-n", scriptPath("listener.php"), mode, marker});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Listener() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  // Reads its output until it holds `text` (true) or ends (false).
  bool waitFor(const std::string& text) {
    while (said_.find(text) == std::string::npos) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, IdePeer::kTimeoutMs) != 1) return false;
      char buffer[4096];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      said_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string said_;
};

struct OtherUserCase {
  const char* name;
  bool listenerIsOther;  // else root's
  bool phpIsOther;       // else root's
  const char* mode;      // when the listener accepts
  bool talks;            // the monitor says HELO to it
};

class OtherUserE2E : public ::testing::TestWithParam<OtherUserCase> {
 protected:
  ~OtherUserE2E() override { ::unlink(marker.c_str()); }
  SecondUser user;
  std::string marker = "/tmp/vantrel-e2e-other-obeyed-" + std::to_string(::getpid());
};

TEST_P(OtherUserE2E, AMonitorWithoutATokenTalksOnlyToItsOwnUserOrRoot) {
  if (!user.skipReason().empty()) GTEST_SKIP() << user.skipReason();
  const OtherUserCase& c = GetParam();
  Listener listener(c.listenerIsOther ? user.runAs() : std::vector<std::string>{}, c.mode, marker);
  ASSERT_TRUE(listener.waitFor("listening\n")) << listener.said();
  IdePeer php(false);  // the listener above is the IDE
  if (c.phpIsOther) php.launcher = user.runAs();
  php.start(scriptPath("to_the_end.php"));
  const int status = php.wait();
  listener.closeInput();
  if (c.talks) {
    EXPECT_TRUE(listener.waitFor("heard: HELO ")) << listener.said();
    return;
  }
  // The script ran as if nobody had listened.
  EXPECT_EQ(status, 0) << php.errors();
  EXPECT_EQ(php.output(), "ran to the end\n");
  EXPECT_TRUE(listener.waitFor("closed\n")) << listener.said();
  EXPECT_EQ(listener.said().find("heard:"), std::string::npos) << listener.said();
  EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "the other user's evaluation was obeyed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherUserE2E,
    ::testing::Values(OtherUserCase{"AnotherUsersListenerThatAcceptsAtOnce", true, false, "now", false},
                      OtherUserCase{"AnotherUsersListenerThatAcceptsLater", true, false, "late", false},
                      OtherUserCase{"RootsListener", false, false, "now", true},
                      OtherUserCase{"AnotherUsersScriptAndRootsListener", false, true, "now", true},
                      OtherUserCase{"AnotherUsersScriptAndItsOwnListener", true, true, "now", true}),
    [](const ::testing::TestParamInfo<OtherUserCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vantrel::e2e
