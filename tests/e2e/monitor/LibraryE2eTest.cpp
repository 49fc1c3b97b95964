// Real library code under the monitor: a driver over Debian's php-twig,
// stepped statement by statement through its autoloading, compiling and
// rendering, then run to a breakpoint inside the library and on to its
// end; and stepped over from its first statement to its last. The script
// must not notice: its output, error output and exit status are those of
// a run without the monitor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "IdePeer.h"

namespace vantrel::e2e {
namespace {

const std::string kTwigAutoload = "/usr/share/php/Twig/autoload.php";
const std::string kEnvironment = "/usr/share/php/Twig/Environment.php";
const std::vector<std::string> kPhpArgs = {"-d", "extension=ctype", "-d", "extension=mbstring"};

// The line of the first statement of Environment::render().
int renderLine() {
  std::ifstream in(kEnvironment);
  std::string text;
  bool inRender = false;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.find("public function render(") != std::string::npos) inRender = true;
    if (inRender && text.find(';') != std::string::npos) return n;
  }
  return 0;
}

class MonitorLibraryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kTwigAutoload.c_str(), R_OK) != 0) GTEST_SKIP() << "php-twig is not installed";
    plain.loadMonitor = false;
    plain.start(script, kPhpArgs);
    plainStatus = plain.wait();
    ASSERT_NE(plain.output().find("3 items"), std::string::npos) << plain.errors();
  }

  // The run under the monitor ended as the plain one did.
  void expectAsPlain() {
    EXPECT_EQ(peer.wait(), plainStatus);
    EXPECT_EQ(peer.output(), plain.output());
    EXPECT_EQ(peer.errors(), plain.errors());
  }

  const std::string script = scriptPath("library_twig.php");
  IdePeer plain{false};
  int plainStatus = -1;
  IdePeer peer;
};

TEST_F(MonitorLibraryE2E, TwigSteppedAndStoppedInsideRunsAsWithoutTheMonitor) {
  const int breakpoint = renderLine();
  ASSERT_GT(breakpoint, 0);

  peer.start(script, kPhpArgs);
  ASSERT_TRUE(peer.accept()) << peer.errors();
  const int kSteps = 300;
  int steps = 0;
  int breakpointStops = 0;
  std::vector<std::string> stoppedIn;  // the files of the stepped statements
  for (std::string l = peer.line(); l != "<closed>"; l = peer.line()) {
    ASSERT_NE(l, "<timeout>");
    if (l == "REDY") {
      // The FILE exchange: the breakpoint for Environment.php until it is
      // hit, none elsewhere.
      const bool armed = peer.path == kEnvironment && breakpointStops == 0;
      peer.setb(armed ? std::to_string(breakpoint) : "");
    } else if (l.rfind("STMT ", 0) == 0) {
      const std::vector<std::string> block = peer.until("REDY");
      ASSERT_EQ(block.back(), "REDY");
      if (steps <= kSteps) {
        // Each STEP ends at the next statement; the stop the last one ends
        // at runs on with GO.
        stoppedIn.push_back(peer.path);
        peer.send(steps++ < kSteps ? "STEP" : "GO");
      } else {
        EXPECT_EQ(peer.path, kEnvironment);
        EXPECT_EQ(l, "STMT " + std::to_string(breakpoint));
        ++breakpointStops;
        peer.setb();  // no more stops
        peer.send("GO");
      }
    }
    // HELO, and the FILE and RERR lines of errors, need no answer.
  }
  EXPECT_EQ(steps, kSteps + 1);
  EXPECT_EQ(breakpointStops, 1);
  // The stepping went through the library, not only the driver.
  auto inTwig = [](const std::string& p) { return p.rfind("/usr/share/php/Twig/", 0) == 0; };
  EXPECT_NE(std::count_if(stoppedIn.begin(), stoppedIn.end(), inTwig), 0);
  expectAsPlain();
}

// Autoloaders, magic methods and destructors that the engine calls for the
// driver's statements run deeper: a step over stops in the driver only.
TEST_F(MonitorLibraryE2E, TwigSteppedOverStopsOnlyInTheDriver) {
  peer.start(script, kPhpArgs);
  ASSERT_TRUE(peer.accept()) << peer.errors();
  std::vector<std::string> stops;
  for (std::string l = peer.line(); l != "<closed>" && stops.size() < 100; l = peer.line()) {
    ASSERT_NE(l, "<timeout>");
    if (l == "REDY") {
      peer.setb();
    } else if (l.rfind("STMT ", 0) == 0) {
      ASSERT_EQ(peer.until("REDY").back(), "REDY");
      stops.push_back(peer.path + ":" + l.substr(5));
      peer.send("OVER");
    }
  }
  const std::string at = script + ":";
  // Line 9 stops for the loop's start and for each test of its condition.
  EXPECT_EQ(stops, std::vector<std::string>({at + "3", at + "5", at + "9", at + "9", at + "10", at + "9",
                                             at + "10", at + "9", at + "10", at + "9"}));
  expectAsPlain();
}

}  // namespace
}  // namespace vantrel::e2e
