#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {

constexpr std::size_t kErrorOutputShown = 2000;

std::string readFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Child::Child(const std::vector<std::string>& args, const std::string& cwd, const std::string& outputPath,
             Clock::time_point deadline)
    : outputPath_(outputPath), deadline_(deadline) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errorPath = outputPath + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  start_ = Clock::now();
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    const int e = errno;
    kill();
    throw std::runtime_error(std::string("pidfd_open failed: ") + std::strerror(e));
  }
}

Child::~Child() {
  if (!ended_) kill();
  if (pidfd_ >= 0) ::close(pidfd_);
}

void Child::reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (!cut_) end_ = Clock::now();
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool Child::poll() {
  if (ended_) return true;
  pollfd p{pidfd_, POLLIN, 0};
  if (::poll(&p, 1, 0) == 1) reap();
  return ended_;
}

void Child::finish() {
  while (!ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
      kill();
      return;
    }
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count()) + 1) == 1) reap();
  }
}

void Child::kill() {
  if (ended_) return;
  end_ = Clock::now();
  cut_ = true;
  ::kill(pid_, SIGKILL);
  reap();
}

std::string Child::howEnded() const {
  return signal_ ? "signal " + std::to_string(signal_) : "exit status " + std::to_string(status_);
}

std::string Child::output() const { return readFile(outputPath_, std::string::npos); }

std::string Child::errorOutput() const { return readFile(outputPath_ + ".err", kErrorOutputShown); }

}  // namespace bench
