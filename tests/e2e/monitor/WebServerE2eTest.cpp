// vantrel.so in the two web servers PHP brings, configured alike: php-fpm
// (Debian's php8.2-fpm behind a FastCGI client of the test's own) and the
// built-in server (php -S). Both load the monitor and one configuration
// file from a php.ini of the test's own; a request that matches a line is
// debugged by the test peer on the debug port, stops at a breakpoint of an
// included file and, after GO, answers with the whole page; a request that
// matches none runs undebugged and answers with the same page.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

#include "IdePeer.h"
#include "WebClients.h"
#include "WebServers.h"

namespace vantrel::e2e {
namespace {

constexpr int kWaitMs = IdePeer::kTimeoutMs;
// Every request carries the trigger (the configuration names no token, so
// any value triggers).
constexpr const char* kTriggerCookie = "KESTRIN_DEBUG=1";

// A folder of the test's own with the site, the php.ini and the monitor's
// configuration file; removed with everything in it.
class Workspace {
 public:
  Workspace() {
    char name[] = "/tmp/vantrel-web-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp");
    char* real = ::realpath(name, nullptr);
    dir = real;
    std::free(real);
    for (const char* sub : {"/site", "/site/debug", "/site/plain", "/site/lib"})
      ::mkdir((dir + sub).c_str(), 0755);
    // The same page twice: under debug/ (the configuration's prefix) and plain/.
    const std::string page =
        "<?php\n"
        "require __DIR__ . '/../lib/total.php';\n"
        "$total = total([3, 4.5, 6.09]);\n"
        "echo \"<html><body><p id=\\\"total\\\">Total: $total</p>\\n\";\n"
        "echo '<p>', str_repeat('row ', 300), \"</p></body></html>\\n\";\n";
    writeFile(dir + "/site/debug/page.php", page);
    writeFile(dir + "/site/plain/page.php", page);
    writeFile(dir + "/site/lib/total.php",
              "<?php\n"
              "function total(array $prices) {\n"
              "    $sum = 0;\n"
              "    foreach ($prices as $p) {\n"
              "        $sum += $p;\n"
              "    }\n"
              "    return $sum;\n"
              "}\n");
    // client address, path prefix, IDE host, switch
    writeFile(dir + "/vantrel-web.conf", "127.0.0.1," + dir + "/site/debug/,127.0.0.1,Yes\n");
    // The two keys a server's php.ini gets for the monitor, after OPcache
    // as Debian's php-fpm loads it (here caching files written a moment ago).
    std::string ini;
    if (std::string(OPCACHE_PATH).size())
      ini += std::string("zend_extension=") + OPCACHE_PATH +
             "\nopcache.enable=1\nopcache.file_update_protection=0\n";
    ini += std::string("zend_extension=") + VANTREL_PATH + "\nmorvane_config=" + dir + "/vantrel-web.conf\n";
    writeFile(dir + "/php.ini", ini);
  }
  ~Workspace() { std::system(("rm -rf '" + dir + "'").c_str()); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string site() const { return dir + "/site"; }
  std::string dir;
};

// One of the two servers, serving the workspace's site.
class Server {
 public:
  virtual ~Server() = default;
  // Empty when it runs; else why not.
  virtual std::string start(const Workspace& ws) = 0;
  // Sends GET of `uri` (below the site) from `client`.
  virtual WebRequest request(const Workspace& ws, const std::string& uri, const std::string& client) = 0;
  // The server name the request's HELO carries.
  virtual std::string serverName() const = 0;
  virtual bool choosesClient() const = 0;
  std::string log;
};

class FpmServer : public Server {
 public:
  std::string start(const Workspace& ws) override {
    if (std::string(PHP_FPM_EXECUTABLE).empty()) return "php-fpm is not installed (Debian's php8.2-fpm)";
    port_ = freePort();
    log = ws.dir + "/fpm.log";
    // A pool of one worker on loopback, no system service, a request ended
    // after a minute at the latest.
    writeFile(ws.dir + "/fpm.conf",
              "[global]\n"
              "pid = " +
                  ws.dir +
                  "/fpm.pid\n"
                  "error_log = " +
                  log +
                  "\n"
                  "daemonize = no\n"
                  "process_control_timeout = 5\n"
                  "[kestrin-test]\n"
                  "listen = 127.0.0.1:" +
                  std::to_string(port_) +
                  "\n"
                  "pm = static\n"
                  "pm.max_children = 1\n"
                  "request_terminate_timeout = 60\n"
                  "catch_workers_output = yes\n"
                  "clear_env = yes\n");
    std::vector<std::string> args = {PHP_FPM_EXECUTABLE,   "--nodaemonize", "--fpm-config",
                                     ws.dir + "/fpm.conf", "--php-ini",     ws.dir + "/php.ini",
                                     "--prefix",           ws.dir};
    if (::geteuid() == 0) args.push_back("--allow-to-run-as-root");
    process_.start(args, ws.dir + "/fpm.out");
    if (!process_.waitListening(port_, kWaitMs))
      return "php-fpm did not start: " + readFile(ws.dir + "/fpm.out") + readFile(log);
    return {};
  }
  WebRequest request(const Workspace& ws, const std::string& uri, const std::string& client) override {
    const std::string script = ws.site() + uri;
    return WebRequest::fastCgi(port_, {{"GATEWAY_INTERFACE", "CGI/1.1"},
                                       {"SERVER_SOFTWARE", "kestrin-test"},
                                       {"REQUEST_METHOD", "GET"},
                                       {"QUERY_STRING", ""},
                                       {"REQUEST_URI", uri},
                                       {"SCRIPT_NAME", uri},
                                       {"SCRIPT_FILENAME", script},
                                       {"DOCUMENT_ROOT", ws.site()},
                                       {"SERVER_PROTOCOL", "HTTP/1.1"},
                                       {"SERVER_NAME", "shop.test"},
                                       {"SERVER_ADDR", "127.0.0.1"},
                                       {"SERVER_PORT", "80"},
                                       {"REMOTE_ADDR", client},
                                       {"REMOTE_PORT", "40000"},
                                       {"HTTP_HOST", "shop.test"},
                                       {"HTTP_COOKIE", kTriggerCookie}});
  }
  std::string serverName() const override { return "shop.test"; }
  bool choosesClient() const override { return true; }

 private:
  std::uint16_t port_ = 0;
  ServerProcess process_;
};

class BuiltInServer : public Server {
 public:
  std::string start(const Workspace& ws) override {
    port_ = freePort();
    log = ws.dir + "/server.out";
    process_.start({PHP_EXECUTABLE, "-c", ws.dir + "/php.ini", "-S", "127.0.0.1:" + std::to_string(port_),
                    "-t", ws.site()},
                   log);
    if (!process_.waitListening(port_, kWaitMs)) return "php -S did not start: " + readFile(log);
    return {};
  }
  WebRequest request(const Workspace&, const std::string& uri, const std::string&) override {
    return WebRequest::http(port_, uri, std::string("Cookie: ") + kTriggerCookie + "\r\n");
  }
  std::string serverName() const override { return "127.0.0.1"; }
  bool choosesClient() const override { return false; }  // always the loopback address

 private:
  std::uint16_t port_ = 0;
  ServerProcess process_;
};

struct ServerCase {
  const char* name;
  std::function<std::unique_ptr<Server>()> make;
};

class WebServerE2E : public ::testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override {
    server = GetParam().make();
    const std::string why = server->start(ws);
    if (why.rfind("php-fpm is not installed", 0) == 0) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }

  // Plays the IDE for one debugged request: no breakpoints in the page,
  // line 5 in lib/total.php; GO at every stop. The lines of the stops.
  std::vector<std::string> debugSession(IdePeer& peer) {
    std::vector<std::string> stops;
    for (int guard = 0; guard < 200; ++guard) {
      const std::string l = peer.line();
      if (l == "<closed>") return stops;
      if (l == "<timeout>") {
        ADD_FAILURE() << "the monitor went silent";
        return stops;
      }
      if (l.rfind("FILE ", 0) == 0) {
        EXPECT_EQ(peer.line(), "REDY");
        peer.setb(peer.path == ws.site() + "/lib/total.php" ? "5" : "");
      } else if (l.rfind("STMT ", 0) == 0) {
        stops.push_back(peer.path.substr(ws.site().size()) + ":" + l.substr(5));
        const std::vector<std::string> rest = peer.until("REDY");
        EXPECT_EQ(rest.back(), "REDY");
        peer.send("GO");
      }
    }
    ADD_FAILURE() << "the session did not end";
    return stops;
  }

  // The page as it is served undebugged: the peer listens, nobody connects.
  std::string undebugged(IdePeer& peer, const std::string& uri, const std::string& client) {
    WebRequest r = server->request(ws, uri, client);
    EXPECT_TRUE(r.finish(kWaitMs)) << r.response() << readFile(server->log);
    EXPECT_FALSE(peer.connectionPending()) << uri << " from " << client;
    return r.body();
  }

  Workspace ws;
  std::unique_ptr<Server> server;
};

TEST_P(WebServerE2E, MatchingRequestIsDebuggedOthersRunUntouched) {
  IdePeer peer;
  // The page outside the configured prefix, and from another client, first:
  // OPcache keeps the scripts as these compiled them, without markers.
  const std::string plain = undebugged(peer, "/plain/page.php", "127.0.0.1");
  std::string otherClient;
  if (server->choosesClient()) {
    otherClient = undebugged(peer, "/debug/page.php", "10.20.30.40");
    // A file that is not there, below the prefix: php-fpm starts the
    // request without a script.
    EXPECT_EQ(undebugged(peer, "/debug/missing.php", "127.0.0.1"), "File not found.\n");
  }

  WebRequest page = server->request(ws, "/debug/page.php", "127.0.0.1");
  ASSERT_TRUE(peer.accept()) << readFile(server->log);
  EXPECT_EQ(peer.line(), "HELO " + server->serverName() + " " + phpVersion() + " 0.9.1");
  const std::vector<std::string> stops = debugSession(peer);
  // The first statement, then the breakpoint at each of the three prices.
  EXPECT_EQ(stops, (std::vector<std::string>{"/debug/page.php:2", "/lib/total.php:5", "/lib/total.php:5",
                                             "/lib/total.php:5"}));
  ASSERT_TRUE(page.finish(kWaitMs)) << page.response() << readFile(server->log);
  const std::string debugged = page.body();
  EXPECT_EQ(debugged.rfind("<html><body><p id=\"total\">Total: 13.59</p>\n", 0), 0u) << debugged;
  EXPECT_EQ(debugged.size(), debugged.find("</body></html>\n") + 15) << "the page is cut";

  EXPECT_EQ(plain, debugged);
  if (server->choosesClient()) {
    EXPECT_EQ(otherClient, debugged);
  }
  // And after it, not debugged again.
  EXPECT_EQ(undebugged(peer, "/plain/page.php", "127.0.0.1"), debugged);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WebServerE2E,
    ::testing::Values(ServerCase{"PhpFpm", [] { return std::unique_ptr<Server>(new FpmServer); }},
                      ServerCase{"BuiltInServer", [] { return std::unique_ptr<Server>(new BuiltInServer); }}),
    [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vantrel::e2e
