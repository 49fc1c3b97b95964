// What the monitor costs a web request when no IDE listens, in php-fpm
// (when installed) and in the built-in server: one small page served by
// three servers of a kind side by side, the order turning from round to
// round: without the monitor; with it and a configuration line that does
// not match (the file is read); with a matching line and nobody on
// 127.0.0.1:2134 (the file is read, one connect fails). OPcache is on in
// all three. Prints the time per request and "KIND nomatch/plain: RATIO"
// (goal <= 1.02: a server where nobody debugs pays nothing), "KIND
// match/plain: RATIO" (reference: one failed connect per request). Run it
// while nothing uses the debug port:
//   flock /tmp/kestrin-port2134.lock build/bin/bench_web_no_ide
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "DebugPortProbe.h"
#include "Figure.h"
#include "Protocol.h"
#include "WebClients.h"
#include "WebServers.h"

using namespace vantrel::e2e;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;
constexpr int kRequests = 300;
constexpr int kWaitMs = 10000;

using bench::Median;

struct Setup {
  std::string name;  // plain, nomatch, match
  std::string ini;
  std::uint16_t port = 0;
  std::unique_ptr<ServerProcess> process;
  std::vector<double> perRequestUs;
};

class Bench {
 public:
  Bench() {
    char name[] = "/tmp/vantrel-webbench-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp");
    dir_ = name;
    ::mkdir((dir_ + "/site").c_str(), 0755);
    writeFile(dir_ + "/site/page.php",
              "<?php\n$sum = 0;\nfor ($i = 0; $i < 2000; $i++) {\n    $sum += $i % 7;\n}\n"
              "echo \"<p>$sum</p>\\n\";\n");
    writeFile(dir_ + "/nomatch.conf", "10.255.255.1," + dir_ + "/site/,127.0.0.1,Yes\n");
    writeFile(dir_ + "/match.conf", "127.0.0.1," + dir_ + "/site/,127.0.0.1,Yes\n");
    const std::string opcache = std::string(OPCACHE_PATH).empty()
                                    ? std::string()
                                    : std::string("zend_extension=") + OPCACHE_PATH +
                                          "\nopcache.enable=1\nopcache.file_update_protection=0\n";
    const std::string monitor = std::string("zend_extension=") + VANTREL_PATH + "\nmorvane_config=" + dir_;
    writeFile(dir_ + "/plain.ini", opcache);
    writeFile(dir_ + "/nomatch.ini", opcache + monitor + "/nomatch.conf\n");
    writeFile(dir_ + "/match.ini", opcache + monitor + "/match.conf\n");
  }
  ~Bench() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void Run(const std::string& kind) {
    std::vector<Setup> setups;
    for (const char* name : {"plain", "nomatch", "match"}) {
      Setup s;
      s.name = name;
      s.ini = dir_ + "/" + name + ".ini";
      s.port = freePort();
      s.process = std::make_unique<ServerProcess>();
      Start(kind, s);
      setups.push_back(std::move(s));
    }
    for (int r = 0; r < kRounds; ++r) {
      for (std::size_t k = 0; k < setups.size(); ++k) {
        Setup& s = setups[(k + static_cast<std::size_t>(r)) % setups.size()];
        const auto t0 = Clock::now();
        for (int i = 0; i < kRequests; ++i) Request(kind, s);
        s.perRequestUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() /
                                 kRequests);
      }
    }
    const double plain = Median(setups[0].perRequestUs);
    std::printf(
        "  %s, median of %d rounds of %d requests: plain %.1f us, no matching line %.1f us, "
        "matching line without IDE %.1f us per request\n",
        kind.c_str(), kRounds, kRequests, plain, Median(setups[1].perRequestUs),
        Median(setups[2].perRequestUs));
    const double nomatch = Median(setups[1].perRequestUs) / plain;
    bench::PrintFigure(kind + " nomatch/plain", nomatch, 3, bench::AtMost(nomatch, 1.02));
    bench::PrintFigure(kind + " match/plain", Median(setups[2].perRequestUs) / plain, 3,
                       bench::Reference("one failed connect per request"));
  }

 private:
  void Start(const std::string& kind, Setup& s) {
    const std::string log = dir_ + "/" + kind + "-" + s.name + ".log";
    if (kind == "php-fpm") {
      const std::string conf = dir_ + "/" + s.name + ".fpm.conf";
      writeFile(conf, "[global]\npid = " + dir_ + "/" + s.name + ".pid\nerror_log = " + log +
                          "\ndaemonize = no\n[bench]\nlisten = 127.0.0.1:" + std::to_string(s.port) +
                          "\npm = static\npm.max_children = 1\n");
      std::vector<std::string> args = {PHP_FPM_EXECUTABLE, "--nodaemonize", "--fpm-config", conf,
                                       "--php-ini",        s.ini,           "--prefix",     dir_};
      if (::geteuid() == 0) args.push_back("--allow-to-run-as-root");
      s.process->start(args, log + ".out");
    } else {
      s.process->start(
          {PHP_EXECUTABLE, "-c", s.ini, "-S", "127.0.0.1:" + std::to_string(s.port), "-t", dir_ + "/site"},
          log);
    }
    if (!s.process->waitListening(s.port, kWaitMs))
      throw std::runtime_error(kind + " did not start: " + readFile(log));
  }

  void Request(const std::string& kind, Setup& s) {
    const std::string script = dir_ + "/site/page.php";
    WebRequest r = kind == "php-fpm" ? WebRequest::fastCgi(s.port, {{"REQUEST_METHOD", "GET"},
                                                                    {"SCRIPT_FILENAME", script},
                                                                    {"SCRIPT_NAME", "/page.php"},
                                                                    {"REQUEST_URI", "/page.php"},
                                                                    {"SERVER_NAME", "bench.test"},
                                                                    {"REMOTE_ADDR", "127.0.0.1"}})
                                     : WebRequest::http(s.port, "/page.php");
    if (!r.finish(kWaitMs) || r.body() != "<p>5995</p>\n")
      throw std::runtime_error(kind + " " + s.name + ": no page: " + r.response());
  }

  std::string dir_;
};

}  // namespace

int main() {
  if (SomeoneListensOnTheDebugPort()) {
    std::fprintf(stderr, "bench_web_no_ide: something listens on 127.0.0.1:%d; run this while nothing does\n",
                 proto::kPort);
    return 1;
  }
  try {
    Bench bench;
    if (!std::string(PHP_FPM_EXECUTABLE).empty()) {
      bench.Run("php-fpm");
    } else {
      std::printf(
          "php-fpm nomatch/plain: skipped (php-fpm is not installed; tools/install-deps installs it)\n");
      std::printf("php-fpm match/plain: skipped (php-fpm is not installed)\n");
    }
    bench.Run("php -S");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_web_no_ide: %s\n", e.what());
    return 1;
  }
  return 0;
}
