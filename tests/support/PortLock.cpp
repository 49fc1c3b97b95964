// Test binaries whose cases use the fixed debug port take this lock file
// while their tests run, so test runs of several checkouts on one machine
// wait for one another. The lock is taken when tests run, never when ctest
// lists them, so building and test discovery never wait for the port.
// A binary started under `flock <lock file>` by hand finds the lock held by
// its own parent and runs on under it instead of waiting for itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// This process's ancestors, from /proc.
std::set<long> Ancestors() {
  std::set<long> result;
  for (long pid = ::getppid(); pid > 1 && result.insert(pid).second;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid ...: the name may hold spaces and brackets.
    const auto close = text.rfind(')');
    if (close == std::string::npos) break;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    rest >> state >> pid;
  }
  return result;
}

// Whether an ancestor holds the flock on the open file fd (/proc/locks
// names the holder's pid and the file's device and inode).
bool HeldByAncestor(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  const std::set<long> ancestors = Ancestors();
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos || line.find(" FLOCK ") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    fields >> number >> kind >> mode >> access >> pid >> where;
    if (where == id && ancestors.count(std::stol(pid))) return true;
  }
  return false;
}

class PortLockEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    fd_ = ::open(KESTRIN_PORT_LOCK_FILE, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;  // no lock file: the ctest resource lock still holds
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (HeldByAncestor(fd_)) {
      std::fprintf(stderr, "%s is held by this test's caller: running under it\n", KESTRIN_PORT_LOCK_FILE);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[maybe_unused]] const testing::Environment* const portLock =
    testing::AddGlobalTestEnvironment(new PortLockEnvironment);

}  // namespace
