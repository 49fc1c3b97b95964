// The installed packages, run from the throwaway Debian root whose path
// KESTRIN_INSTALLED_ROOT gives (tools/check-packages): the IDE as a user
// with an empty home starts it, the monitor as the IDE loads it, and the
// monitor's package as dpkg enables, disables and purges it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IdePeer.h"

namespace fs = std::filesystem;

namespace {

const char* const kMonitorName = "Morvane Debug Monitor";

std::string Root() {
  const char* root = std::getenv("KESTRIN_INSTALLED_ROOT");
  return root ? root : "";
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct TRun {
  int status = -1;
  std::string output;  // standard output and error
};

// A command inside the root, through the shell of the host.
TRun InRoot(const std::string& command) {
  TRun run;
  const std::string line = "chroot " + Quoted(Root()) + " sh -c " + Quoted(command) + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstalledE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Root().empty()) GTEST_SKIP() << "KESTRIN_INSTALLED_ROOT names no root (tools/check-packages sets it)";
  }
};

TEST_F(InstalledE2E, KestrinAnswersVersionAndHelpWithoutADisplay) {
  const TRun version = InRoot("env -u DISPLAY kestrin --version");
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_EQ(version.output.rfind("Kestrin Development Studio 1.", 0), 0u) << version.output;
  const TRun help = InRoot("env -u DISPLAY HOME=/nonexistent kestrin --help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_NE(help.output.find("Settings: /nonexistent/.config/Kestrin/Kestrin.ini"), std::string::npos)
      << help.output;
  // A wrong option is found once the application object has taken Qt's own.
  EXPECT_EQ(InRoot("QT_QPA_PLATFORM=offscreen kestrin --no-such-option").status, 2);
}

// Waits for the process to end, at most `limit`: its wait status, or -1
// (it is then killed).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  pollfd p{fd, POLLIN, 0};
  const bool ended = fd >= 0 && ::poll(&p, 1, int(limit.count())) == 1;
  if (fd >= 0) ::close(fd);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ended ? status : -1;
}

// A user with an empty home opens the installed example project: Kestrin
// starts and reads its function list from /usr/share/kestrin; a SIGTERM
// closes it as File, Exit does, and it keeps the project as the last one in
// its configuration folder, nothing beside the executable.
TEST_F(InstalledE2E, InstalledKestrinWithAnEmptyHomeWritesItsSettingsInTheConfigurationFolder) {
  const fs::path root = Root();
  const fs::path home = root / "home/check";
  fs::remove_all(home);
  fs::create_directories(home);
  const fs::path functionList = root / "usr/share/kestrin/funclist.txt";
  ASSERT_TRUE(fs::is_regular_file(functionList));
  fs::copy(root / "usr/share/kestrin/examples", home / "shop", fs::copy_options::recursive);
  // Watched before the start, so its reading is not missed.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, functionList.c_str(), IN_CLOSE_NOWRITE), 0);
  const std::string command =
      "exec env -i HOME=/home/check PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "
      "XDG_RUNTIME_DIR=/tmp/check-runtime kestrin /home/check/shop/shop.phj >/tmp/kestrin-start.log 2>&1";
  fs::create_directories(root / "tmp/check-runtime");
  fs::permissions(root / "tmp/check-runtime", fs::perms::owner_all);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execlp("chroot", "chroot", root.c_str(), "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pollfd p{watch, POLLIN, 0};
  const bool read = ::poll(&p, 1, 60000) == 1;
  ::close(watch);
  if (read) ::kill(pid, SIGTERM);
  const int status = WaitForExit(pid, std::chrono::seconds(read ? 60 : 0));
  const std::string log = ReadText(root / "tmp/kestrin-start.log");
  ASSERT_TRUE(read) << "the function list was not read\n" << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
  const fs::path settings = home / ".config/Kestrin/Kestrin.ini";
  const std::string text = ReadText(settings);
  EXPECT_NE(text.find("[Defaults]"), std::string::npos) << text << log;
  EXPECT_NE(text.find("Project=/home/check/shop/shop.phj"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_regular_file(home / "shop/shop.dsk"));  // the project's desktop, saved at the close
  EXPECT_FALSE(fs::exists(root / "usr/bin/Kestrin.ini"));
  EXPECT_FALSE(fs::exists(home / "shop/Kestrin.ini"));
}

// The IDE's own way: php -n -z <installed monitor> script, stepped by a peer
// on the debug port.
TEST_F(InstalledE2E, InstalledMonitorDebugsAScript) {
  const fs::path script = vantrel::e2e::scriptPath("installed.php");
  const fs::path inRoot = fs::path(Root()) / script.relative_path();
  fs::create_directories(inRoot.parent_path());
  fs::copy_file(script, inRoot, fs::copy_options::overwrite_existing);
  const TRun version = InRoot("php -n -r 'echo PHP_VERSION;'");
  ASSERT_EQ(version.status, 0) << version.output;

  vantrel::e2e::IdePeer peer;
  peer.launcher = {"/usr/sbin/chroot", Root()};
  peer.start(script.string());
  ASSERT_TRUE(peer.accept()) << peer.errors();
  EXPECT_EQ(peer.line(), "HELO localhost " + version.output + " 0.9.1");
  const std::string file = peer.line();  // sets the key
  EXPECT_EQ(file, "FILE " + peer.key + " " + script.string());
  EXPECT_EQ(peer.line(), "REDY");
  peer.setb();
  EXPECT_EQ(peer.stop().front(), "STMT 2");
  peer.send("STEP");
  const std::vector<std::string> second = peer.stop();
  EXPECT_EQ(second.front(), "STMT 3");
  EXPECT_NE(std::find(second.begin(), second.end(), "AUTO - $greeting \"installed\""), second.end())
      << ::testing::PrintToString(second);
  peer.send("GO");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), "installed 9\n");
}

// Enabled for the web server SAPIs, not the command line; disabled on
// removal, its states forgotten on purge. Runs last: it removes the package.
TEST_F(InstalledE2E, MonitorPackageEnablesTheWebServerSapisOnlyAndCleansUp) {
  const std::string version = KESTRIN_PHP_VERSION;
  const std::string fpm = "php-fpm" + version + " -m";
  TRun run = InRoot(fpm);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(kMonitorName), std::string::npos) << run.output;
  run = InRoot("php -m");
  EXPECT_EQ(run.output.find(kMonitorName), std::string::npos) << run.output;
  EXPECT_EQ(InRoot("phpquery -v " + version + " -s fpm -m vantrel").status, 0);
  EXPECT_EQ(InRoot("phpquery -v " + version + " -s cli -m vantrel").status, 32);  // as the administrator's

  run = InRoot(std::string("dpkg -r ") + KESTRIN_MONITOR_PACKAGE);
  ASSERT_EQ(run.status, 0) << run.output;
  run = InRoot(fpm);
  EXPECT_EQ(run.output.find(kMonitorName), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(fs::path(Root()) / ("etc/php/" + version + "/fpm/conf.d/20-vantrel.ini")));
  EXPECT_TRUE(
      fs::exists(fs::path(Root()) / ("etc/php/" + version + "/mods-available/vantrel.ini")));  // conffile

  run = InRoot(std::string("dpkg --purge ") + KESTRIN_MONITOR_PACKAGE);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(fs::path(Root()) / ("etc/php/" + version + "/mods-available/vantrel.ini")));
  EXPECT_EQ(InRoot("phpquery -v " + version + " -s cli -m vantrel").status, 1) << "state left after purge";
  EXPECT_FALSE(fs::exists(fs::path(Root()) / ("var/lib/php/modules/" + version + "/registry/vantrel")));
}

}  // namespace
