// readConfig over temporary files and environments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "Config.h"

namespace vantrel {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  ~ConfigTest() override {
    if (!path.empty()) ::unlink(path.c_str());
  }

  void writeFile(const std::string& content) {
    char name[] = "/tmp/vantrel-config-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    path = name;
    ini = path;
  }

  bool read() {
    iniRead = false;
    return readConfig(
        [this](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        [this]() {
          iniRead = true;
          return ini;
        },
        host, token);
  }

  void webRequest() {
    env["REMOTE_ADDR"] = "10.0.0.7";
    env["PATH_TRANSLATED"] = "/var/www/site/index.php";
  }

  std::map<std::string, std::string> env;
  std::optional<std::string> ini;
  bool iniRead = false;
  std::string path;
  std::string host = "unset";
  std::string token = "unset";
};

TEST_F(ConfigTest, CommandLineRunIsDebuggedLocallyWithoutTheIni) {
  env["REMOTE_ADDR"] = "10.0.0.7";  // PATH_TRANSLATED missing: not a web request
  ini = "/nonexistent";
  EXPECT_TRUE(read());
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(token, "");
  EXPECT_FALSE(iniRead);
}

TEST_F(ConfigTest, WebRequestWithoutConfigIsNotDebugged) {
  webRequest();
  EXPECT_FALSE(read());
  EXPECT_TRUE(iniRead);
  ini = "";
  EXPECT_FALSE(read());
  ini = "/nonexistent/morvane.cfg";
  EXPECT_FALSE(read());
  EXPECT_EQ(host, "unset");
}

struct FileCase {
  const char* name;
  std::string content;
  bool debugged;
  std::string host;
  std::string token = "";  // the fifth field of the matching line
};

class ConfigFileTest : public ConfigTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ConfigFileTest, MatchesItsLines) {
  webRequest();
  writeFile(GetParam().content);
  EXPECT_EQ(read(), GetParam().debugged);
  EXPECT_EQ(host, GetParam().host);
  EXPECT_EQ(token, GetParam().token);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFileTest,
    ::testing::Values(
        FileCase{"Match", "10.0.0.7,/var/www,192.168.1.5,Yes\n", true, "192.168.1.5"},
        FileCase{"LastLineWithoutLineFeed", "10.0.0.7,/var/www,192.168.1.5,Yes", true, "192.168.1.5"},
        FileCase{"CarriageReturnLineFeed", "10.0.0.7,/var/www,192.168.1.5,Yes\r\n", true, "192.168.1.5"},
        FileCase{"CommaAfterTheSwitch", "10.0.0.7,/var/www,192.168.1.5,Yes,\n", true, "192.168.1.5"},
        FileCase{"FifthFieldIsTheToken", "10.0.0.7,/var/www,192.168.1.5,Yes,5e3c0ffee\n", true, "192.168.1.5",
                 "5e3c0ffee"},
        FileCase{"TokenBeforeCarriageReturnLineFeed", "10.0.0.7,/var/www,192.168.1.5,Yes,t0k\r\n", true,
                 "192.168.1.5", "t0k"},
        FileCase{"FieldsAfterTheFifthIgnored", "10.0.0.7,/var/www,192.168.1.5,Yes,more,x\n", true,
                 "192.168.1.5", "more"},
        FileCase{"TokenOfALineThatDoesNotMatchIsNotTaken",
                 "10.0.0.7,/var/www,1.1.1.1,No,s1\n10.0.0.8,/var,2.2.2.2,Yes,s2\n"
                 "10.0.0.7,/var,3.3.3.3,Yes\n",
                 true, "3.3.3.3", ""},
        FileCase{"RunsOfCommasAndEndCommas", ",,10.0.0.7,,,/var/www,192.168.1.5,,Yes,,\n", true,
                 "192.168.1.5"},
        FileCase{"SwitchNotYesDoesNotEndTheSearch",
                 "10.0.0.7,/var/www,1.1.1.1,No\n10.0.0.7,/var,2.2.2.2,Yes\n", true, "2.2.2.2"},
        FileCase{"FirstMatchingYesWins", "10.0.0.7,/var,1.1.1.1,Yes\n10.0.0.7,/var,2.2.2.2,Yes\n", true,
                 "1.1.1.1"},
        FileCase{"SwitchIsCaseSensitive", "10.0.0.7,/var/www,1.1.1.1,yes\n", false, "unset"},
        FileCase{"EmptyFieldShiftsTheFields", "10.0.0.7,,1.1.1.1,Yes\n", false, "unset"},
        FileCase{"OtherClient", "10.0.0.70,/var/www,1.1.1.1,Yes\n", false, "unset"},
        FileCase{"PrefixMustStartThePath", "10.0.0.7,/www,1.1.1.1,Yes\n", false, "unset"},
        FileCase{"PrefixIsCaseSensitive", "10.0.0.7,/VAR,1.1.1.1,Yes\n", false, "unset"},
        FileCase{"PrefixLongerThanThePath", "10.0.0.7,/var/www/site/index.php.bak,1.1.1.1,Yes\n", false,
                 "unset"},
        FileCase{"HostCutTo79", "10.0.0.7,/var," + std::string(100, 'h') + ",Yes\n", true,
                 std::string(79, 'h')},
        FileCase{"RestOfALongLineIsALineOfItsOwn", std::string(2047, 'x') + "10.0.0.7,/var,3.3.3.3,Yes\n",
                 true, "3.3.3.3"},
        FileCase{"EmptyFile", "", false, "unset"}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return param.param.name; });

TEST(ConfigFields, SplitsAtCommas) {
  EXPECT_EQ(configFields("a,b,,c,\r\n"), std::vector<std::string>({"a", "b", "c"}));
  EXPECT_EQ(configFields(",,,\n"), std::vector<std::string>());
  EXPECT_EQ(configFields("a b , c\r"), std::vector<std::string>({"a b ", " c\r"}));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(EvaluationLimit, SecondsFromTheIniKeyOrTheFallback) {
  using std::chrono::milliseconds;
  const milliseconds fallback(5000);
  const struct {
    std::optional<std::string> value;
    milliseconds limit;
  } cases[] = {
      {std::nullopt, fallback},
      {"2", milliseconds(2000)},
      {"0.25", milliseconds(250)},
      {"0.0001", milliseconds(1)},
      {"86400", milliseconds(86400000)},
      {"0", fallback},
      {"-1", fallback},
      {"", fallback},
      {"5 s", fallback},
      {"x", fallback},
      {"1e9", fallback},
      {"nan", fallback},
      {"inf", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<absent>"));
    EXPECT_EQ(evaluationLimit(c.value, fallback), c.limit);
  }
}

}  // namespace
}  // namespace vantrel
