// A request's values where each SAPI keeps them, and one configuration file
// deciding alike for the same request under the built-in server and php-fpm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "Config.h"
#include "Request.h"

namespace vantrel {
namespace {

using Table = std::map<std::string, std::string>;

EnvLookup lookupIn(Table table) {
  return [table = std::move(table)](const char* name) -> std::optional<std::string> {
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

struct Place {
  const char* name;
  std::string sapi;
  std::optional<std::string> script;
  Table serverEnvironment;
  std::optional<Table> serverVariables;  // nullopt: $_SERVER cannot be read
  Table processEnvironment;
  // What the request's values are.
  std::optional<std::string> remoteAddr, pathTranslated, serverName;
};

RequestSources sourcesOf(const Place& p) {
  RequestSources s;
  s.sapi = p.sapi;
  s.script = p.script;
  s.serverEnvironment = lookupIn(p.serverEnvironment);
  if (p.serverVariables) s.serverVariables = lookupIn(*p.serverVariables);
  s.processEnvironment = lookupIn(p.processEnvironment);
  return s;
}

class RequestPlaces : public ::testing::TestWithParam<Place> {};

TEST_P(RequestPlaces, ValuesComeFromTheSapisOwnPlace) {
  const Place& p = GetParam();
  EnvLookup values = requestValues(sourcesOf(p));
  EXPECT_EQ(values("REMOTE_ADDR"), p.remoteAddr);
  EXPECT_EQ(values("PATH_TRANSLATED"), p.pathTranslated);
  EXPECT_EQ(values("SERVER_NAME"), p.serverName);
}

const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(Table, RequestPlaces,
                         ::testing::Values(
                             // A run from the command line: its $_SERVER repeats the environment,
                             // which is read directly; the script is the command line's.
                             Place{"CommandLine",
                                   "cli",
                                   "/w/a.php",
                                   {},
                                   Table{{"REMOTE_ADDR", "9.9.9.9"}},
                                   {},
                                   none,
                                   "/w/a.php",
                                   none},
                             Place{"CommandLineWithWebVariables",
                                   "cli",
                                   "/w/a.php",
                                   {},
                                   Table{},
                                   {{"REMOTE_ADDR", "10.1.2.3"},
                                    {"PATH_TRANSLATED", "/elsewhere.php"},
                                    {"SERVER_NAME", "web.example"}},
                                   "10.1.2.3",
                                   "/w/a.php",
                                   "web.example"},
                             // php-fpm: the FastCGI parameters. Its PATH_TRANSLATED is the
                             // document root plus the path info, not the script.
                             Place{"FastCgi",
                                   "fpm-fcgi",
                                   "/srv/site/index.php",
                                   {{"REMOTE_ADDR", "192.168.7.1"},
                                    {"SERVER_NAME", "shop.test"},
                                    {"PATH_TRANSLATED", "/srv/site/extra"}},
                                   Table{{"REMOTE_ADDR", "wrong"}},
                                   {{"REMOTE_ADDR", "wrong too"}},
                                   "192.168.7.1",
                                   "/srv/site/index.php",
                                   "shop.test"},
                             // The built-in server: $_SERVER alone, ahead of the environment the
                             // server was started with.
                             Place{"BuiltInServer",
                                   "cli-server",
                                   "/srv/site/index.php",
                                   {},
                                   Table{{"REMOTE_ADDR", "::1"}, {"SERVER_NAME", "localhost"}},
                                   {{"REMOTE_ADDR", "10.0.0.1"}, {"SERVER_NAME", "stale"}},
                                   "::1",
                                   "/srv/site/index.php",
                                   "localhost"},
                             // A router script serving an address that names no file.
                             Place{
                                 "BuiltInServerRouter",
                                 "cli-server",
                                 none,
                                 {},
                                 Table{{"REMOTE_ADDR", "127.0.0.1"}, {"SCRIPT_FILENAME", "/srv/router.php"}},
                                 {},
                                 "127.0.0.1",
                                 "/srv/router.php",
                                 none},
                             Place{"EmptyScriptIsNone",
                                   "fpm-fcgi",
                                   "",
                                   {{"REMOTE_ADDR", "127.0.0.1"}, {"SCRIPT_FILENAME", "/srv/site/a.php"}},
                                   Table{},
                                   {},
                                   "127.0.0.1",
                                   "/srv/site/a.php",
                                   none},
                             // php-fpm asked for a file that is not there: a web request still,
                             // with a path no prefix matches; on the command line no path.
                             Place{"FastCgiWithoutScript",
                                   "fpm-fcgi",
                                   none,
                                   {{"REMOTE_ADDR", "127.0.0.1"}},
                                   Table{},
                                   {},
                                   "127.0.0.1",
                                   "",
                                   none},
                             Place{"CommandLineWithoutScript",
                                   "cli",
                                   none,
                                   {},
                                   none,
                                   {{"REMOTE_ADDR", "127.0.0.1"}},
                                   "127.0.0.1",
                                   none,
                                   none},
                             // Before the request's variables are registered only the
                             // environments answer.
                             Place{"VariablesNotRegisteredYet",
                                   "cli-server",
                                   "/srv/a.php",
                                   {},
                                   none,
                                   {{"SERVER_NAME", "from the environment"}},
                                   none,
                                   "/srv/a.php",
                                   "from the environment"}),
                         [](const ::testing::TestParamInfo<Place>& param) { return param.param.name; });

// One configuration file for both servers: each request is decided by its
// client and script, wherever its SAPI keeps them.
TEST(RequestConfig, SameFileDecidesAlikeUnderBothServers) {
  char name[] = "/tmp/vantrel-request-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string content = "127.0.0.1,/srv/site/debug/,127.0.0.1,Yes\n::1,/srv/site/,127.0.0.2,Yes\n";
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
  const std::string path = name;
  auto ini = [&path]() -> std::optional<std::string> { return path; };

  struct Request {
    std::string client, script;
    bool debugged;
    std::string host;
  };
  for (const Request& r :
       {Request{"127.0.0.1", "/srv/site/debug/page.php", true, "127.0.0.1"},
        Request{"127.0.0.1", "/srv/site/plain/page.php", false, ""},
        Request{"::1", "/srv/site/plain/page.php", true, "127.0.0.2"},
        Request{"10.0.0.5", "/srv/site/debug/page.php", false, ""}, Request{"127.0.0.1", "", false, ""}}) {
    RequestSources builtIn{"cli-server", r.script, lookupIn({}), lookupIn({{"REMOTE_ADDR", r.client}}),
                           lookupIn({})};
    RequestSources fastCgi{"fpm-fcgi", r.script, lookupIn({{"REMOTE_ADDR", r.client}}), lookupIn({}),
                           lookupIn({})};
    for (const RequestSources& sources : {builtIn, fastCgi}) {
      std::string host;
      std::string token;
      EXPECT_EQ(readConfig(requestValues(sources), ini, host, token), r.debugged)
          << sources.sapi << " " << r.client << " " << r.script;
      EXPECT_EQ(host, r.host) << sources.sapi << " " << r.client << " " << r.script;
    }
  }
  ::unlink(name);
}

}  // namespace
}  // namespace vantrel
