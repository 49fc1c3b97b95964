// Another local user for the scope of a test, without Qt: made with
// useradd, its commands run with runuser, removed again with userdel.
// Needs root and those programs; otherwise skipReason() says why (the test
// is skipped with it).
#pragma once

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestrin::testing {

class SecondUser {
 public:
  SecondUser() {
    if (::geteuid() != 0) {
      skip_ = "a second user can only be made by root";
      return;
    }
    name_ = "kestrin-u" + std::to_string(::getpid());
    if (run({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name_}) != 0) {
      skip_ = "useradd " + name_ + " failed";
      return;
    }
    made_ = true;
    if (const passwd* pw = ::getpwnam(name_.c_str())) {
      uid_ = pw->pw_uid;
    } else {
      skip_ = "the new user " + name_ + " cannot be found";
    }
  }
  ~SecondUser() {
    if (made_) run({"/usr/sbin/userdel", name_});
  }
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  const std::string& skipReason() const { return skip_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  // What runs a command as this user: put it before the command.
  std::vector<std::string> runAs() const { return {"/usr/sbin/runuser", "-u", name_, "--"}; }

  // Runs `command` and waits for it: its exit status, or -1.
  static int run(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  std::string name_;
  std::string skip_;
  bool made_ = false;
  uid_t uid_ = 0;
};

}  // namespace kestrin::testing
