// The session secret on the monitor's side: HMAC-SHA256 against the known
// answers of RFC 4231, the proof check, the token taken from the
// environment, and the opening with right, wrong, late and missing proofs
// against a peer in the IDE's place.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/Rfc4231Vectors.h"
#include "Connection.h"
#include "LineFrontEnd.h"
#include "Lines.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"
#include "Protocol.h"
#include "SessionSecret.h"

namespace vantrel {
namespace {

using test::PeerSocket;

class HmacVectors : public ::testing::TestWithParam<rfc4231::Case> {};

TEST_P(HmacVectors, MatchTheKnownAnswer) {
  EXPECT_EQ(hmacSha256Hex(GetParam().key, GetParam().message), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc4231, HmacVectors, ::testing::ValuesIn(rfc4231::Cases()),
                         [](const ::testing::TestParamInfo<rfc4231::Case>& param) {
                           return param.param.name;
                         });

TEST(SessionSecret, ChallengesAreFreshHex) {
  const std::string a = randomChallenge();
  const std::string b = randomChallenge();
  EXPECT_EQ(a.size(), 2 * proto::kSecretBytes);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(SessionSecret, ProofIsCheckedWhole) {
  const std::string token = "t0ken";
  const std::string challenge = randomChallenge();
  const std::string proof = hmacSha256Hex(token, challenge);
  EXPECT_TRUE(provesToken(token, challenge, proof));
  std::string flipped = proof;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  EXPECT_FALSE(provesToken(token, challenge, flipped));
  EXPECT_FALSE(provesToken(token, challenge, proof.substr(0, 32)));  // a prefix is no proof
  EXPECT_FALSE(provesToken(token, challenge, proof + "00"));
  EXPECT_FALSE(provesToken(token, challenge, ""));
  EXPECT_FALSE(provesToken("other", challenge, proof));
  EXPECT_FALSE(provesToken(token, "", hmacSha256Hex(token, "")));  // no challenge, nothing proved
}

TEST(SessionSecret, EnvironmentTokenIsTakenOutOfTheEnvironment) {
  ::setenv(proto::kSessionTokenVariable, "abc123", 1);
  EXPECT_EQ(takeEnvironmentToken(), std::optional<std::string>("abc123"));
  EXPECT_EQ(std::getenv(proto::kSessionTokenVariable), nullptr);
  EXPECT_EQ(takeEnvironmentToken(), std::nullopt);
  ::setenv(proto::kSessionTokenVariable, "", 1);
  EXPECT_EQ(takeEnvironmentToken(), std::nullopt);
  EXPECT_EQ(std::getenv(proto::kSessionTokenVariable), nullptr);
}

TEST(SessionSecret, TheEnvironmentBlockIsFoundInTheProcesssStatus) {
  // Fields 3 to 49 stand in as numbers; 50 and 51 are the block.
  auto stat = [](const std::string& name, const std::string& start, const std::string& end) {
    std::string text = "4242 (" + name + ") S";
    for (int field = 4; field <= 49; ++field) text += " " + std::to_string(field);
    return text + " " + start + " " + end + " 0\n";
  };
  using Block = std::optional<std::pair<std::uintptr_t, std::uintptr_t>>;
  const struct {
    const char* name;
    std::string text;
    Block expected;
  } cases[] = {
      {"a plain name", stat("php", "140737488343000", "140737488347000"),
       std::make_pair(std::uintptr_t(140737488343000), std::uintptr_t(140737488347000))},
      {"brackets and blanks in the name", stat("a) (b c) 7", "100", "200"),
       std::make_pair(std::uintptr_t(100), std::uintptr_t(200))},
      {"fields missing", "4242 (php) S 1 2 3\n", std::nullopt},
      {"no name", "4242 php S 1 2 3\n", std::nullopt},
      {"an empty block", stat("php", "100", "100"), std::nullopt},
      {"no access: zeros", stat("php", "0", "0"), std::nullopt},
      {"not a number", stat("php", "10x", "200"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(environmentBlock(c.text), c.expected);
  }
}

// Runs in a copy of this test binary that starts with the token in the
// environment it was given by the kernel: /proc/self/environ no longer
// shows it once it is taken.
TEST(SessionSecret, TheTokenLeavesTheEnvironmentTheProcessStartedWith) {
  constexpr const char* kChild = "VANTREL_TEST_TOKEN_CHILD";
  const std::string token = "5eb5eb5eb5eb5eb5";
  auto environ = [] {
    std::ifstream file("/proc/self/environ", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  if (std::getenv(kChild)) {
    ASSERT_NE(environ().find(token), std::string::npos);
    bool scrubbed = false;
    EXPECT_EQ(takeEnvironmentToken(&scrubbed), std::optional<std::string>(token));
    EXPECT_TRUE(scrubbed);
    const std::string after = environ();
    EXPECT_EQ(after.find(proto::kSessionTokenVariable), std::string::npos);
    EXPECT_EQ(after.find(token), std::string::npos);
    EXPECT_NE(after.find(kChild), std::string::npos);  // the others stay
    return;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> variables = {std::string(kChild) + "=1",
                                        std::string(proto::kSessionTokenVariable) + "=" + token};
  for (char** e = ::environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy of the test failed: see its output above";
}

// What the peer in the IDE's place does in the opening.
struct OpeningCase {
  const char* name;
  bool sendFast = true;
  std::string ideChallenge = "c0ffee";  // empty: "-"
  std::string before;                   // lines sent before FAST
  enum class Auth { Right, Wrong, OtherToken, Missing, None, Late, Close } auth = Auth::Right;
  bool opens = false;
};

class OpeningTest : public ::testing::TestWithParam<OpeningCase> {
 protected:
  static constexpr int kWaitMs = 150;
  const std::string token = "5ec7e7";

  OpeningTest() : monitor(engine, watch), protocol(monitor) {}

  // Lines the monitor sent, waiting up to a second for at least one.
  std::vector<std::string> awaitLines() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::vector<std::string> got;
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
      got = peer.lines();
      if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }

  test::TableEngine engine;
  test::ManualWatch watch;
  Monitor monitor;
  LineFrontEnd protocol;
  PeerSocket peer;
};

TEST_P(OpeningTest, OpensOnlyForTheRightProofInTime) {
  using A = OpeningCase::Auth;
  const OpeningCase& c = GetParam();
  protocol.reset(peer.takeMonitorEnd());
  protocol.setSessionToken(token, kWaitMs);
  auto opened = std::async(std::launch::async, [&] {
    protocol.sendHello("localhost", "8.2");
    return monitor.connected();
  });
  peer.send(c.before);
  if (c.sendFast) peer.send(proto::fastOfferLine(c.ideChallenge) + "\n");

  std::vector<std::string> sent;
  if (c.sendFast && !c.ideChallenge.empty()) {
    sent = awaitLines();
    if (sent.size() == 1) {  // HELO came alone
      const std::vector<std::string> more = awaitLines();
      sent.insert(sent.end(), more.begin(), more.end());
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("HELO ", 0), 0u);
    const proto::MonitorLine fast = proto::readMonitorLine(sent[1]);
    ASSERT_EQ(fast.kind, proto::MonitorLine::Kind::Fast);
    EXPECT_EQ(fast.fastVersion, proto::kFastVersion);
    EXPECT_EQ(fast.proof, hmacSha256Hex(token, c.ideChallenge));
    EXPECT_EQ(fast.challenge.size(), 2 * proto::kSecretBytes);
    switch (c.auth) {
      case A::Right: peer.send(proto::authLine(hmacSha256Hex(token, fast.challenge)) + "\n"); break;
      case A::Wrong: peer.send(proto::authLine(hmacSha256Hex(token, c.ideChallenge)) + "\n"); break;
      case A::OtherToken: peer.send(proto::authLine(hmacSha256Hex("guess", fast.challenge)) + "\n"); break;
      case A::Missing: peer.send(proto::authLine("") + "\n"); break;
      case A::None: break;
      case A::Late:
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs + 100));
        // The monitor has given up by now: the right proof comes too late.
        if (!peer.closed()) peer.send(proto::authLine(hmacSha256Hex(token, fast.challenge)) + "\n");
        break;
      case A::Close: peer.closeIde(); break;
    }
  }
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(opened.get(), c.opens);
  EXPECT_EQ(protocol.fastPath(), c.opens || (c.sendFast && !c.ideChallenge.empty()));
  if (!c.sendFast || c.ideChallenge.empty()) {
    const std::vector<std::string> said = awaitLines();
    ASSERT_EQ(said.size(), 1u);  // HELO, and then nothing
    EXPECT_EQ(said[0].rfind("HELO ", 0), 0u);
  }
  EXPECT_TRUE(peer.closed() != c.opens);  // a peer that did not prove is left
}

TEST(Opening, WithoutATokenTheMonitorWaitsForNothing) {
  test::TableEngine engine;
  test::ManualWatch watch;
  Monitor monitor(engine, watch);
  LineFrontEnd protocol(monitor);
  PeerSocket peer;
  protocol.reset(peer.takeMonitorEnd());
  protocol.sendHello("localhost", "8.2");  // returns at once
  EXPECT_TRUE(monitor.connected());
  EXPECT_FALSE(protocol.fastPath());
  EXPECT_EQ(peer.lines().size(), 1u);
}

using A = OpeningCase::Auth;
INSTANTIATE_TEST_SUITE_P(
    Table, OpeningTest,
    ::testing::Values(OpeningCase{"RightProof", true, "c0ffee", "", A::Right, true},
                      OpeningCase{"LinesBeforeFastAreDroppedUnobeyed", true, "c0ffee",
                                  "SETW system('id')\nSETB 1 2\n", A::Right, true},
                      OpeningCase{"WrongProof", true, "c0ffee", "", A::Wrong, false},
                      OpeningCase{"ProofUnderAnotherToken", true, "c0ffee", "", A::OtherToken, false},
                      OpeningCase{"MissingProof", true, "c0ffee", "", A::Missing, false},
                      OpeningCase{"NoAuth", true, "c0ffee", "", A::None, false},
                      OpeningCase{"LateAuth", true, "c0ffee", "", A::Late, false},
                      OpeningCase{"PeerClosesInsteadOfProving", true, "c0ffee", "", A::Close, false},
                      OpeningCase{"NoFast", false, "", "", A::None, false},
                      OpeningCase{"IdeWithoutChallenge", true, "", "", A::None, false}),
    [](const ::testing::TestParamInfo<OpeningCase>& param) { return param.param.name; });

TEST(ReadCommandWithin, WaitsAtMostItsTime) {
  PeerSocket peer;
  IdeConnection conn;
  conn.attach(peer.takeMonitorEnd());
  std::string line;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(conn.readCommandWithin(line, 50), ReadResult::Nothing);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  peer.send("FA");
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.send("ST 1 -\nGO\n");
  });
  EXPECT_EQ(conn.readCommandWithin(line, 2000), ReadResult::Line);
  later.join();
  EXPECT_EQ(line, "FAST 1 -");
  EXPECT_EQ(conn.readCommandWithin(line, 0), ReadResult::Line);
  EXPECT_EQ(line, "GO");
  peer.closeIde();
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_EQ(conn.readCommandWithin(line, 5000), ReadResult::Nothing);
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(2));  // no wait for a closed peer
}

}  // namespace
}  // namespace vantrel
