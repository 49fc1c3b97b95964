// Test binaries whose cases use the fixed debug port take this lock file
// while their tests run, so test runs of several checkouts on one machine
// wait for one another. The lock is taken when tests run, never when ctest
// lists them, so building and test discovery never wait for the port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace {

class PortLockEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    fd_ = ::open(KESTRIN_PORT_LOCK_FILE, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;  // no lock file: the ctest resource lock still holds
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
