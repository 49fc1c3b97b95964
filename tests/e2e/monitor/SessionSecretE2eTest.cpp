// The session secret with vantrel.so inside the real interpreter: a peer
// that proves the token gets the session; impostors that answer wrong,
// late or not at all are left, and the script runs undebugged with the
// output it has without any IDE, none of their commands obeyed. The script
// never sees the token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "IdePeer.h"
#include "Lines.h"
#include "Protocol.h"
#include "SessionSecret.h"

namespace vantrel::e2e {
namespace {

const std::string kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// What secret.php prints, debugged or not: the token is nowhere to be seen.
const std::string kOutput = "getenv:false\nserver:unset\nenv:unset\nchild:none\na=3\nenviron:clean\n";
const std::string kChallenge = std::string(64, 'c');

std::string tokenVariable(const std::string& token) {
  return std::string(proto::kSessionTokenVariable) + "=" + token;
}

class SessionSecretE2E : public ::testing::Test {
 protected:
  ~SessionSecretE2E() override {
    ::unlink(marker.c_str());
    if (!config.empty()) ::unlink(config.c_str());
  }

  // Starts secret.php with the token in its environment and takes HELO.
  void begin(const std::vector<std::string>& phpArgs = {},
             std::vector<std::string> env = {tokenVariable(kToken)}) {
    peer.start(scriptPath("secret.php"), phpArgs, env);
    ASSERT_TRUE(peer.accept()) << peer.errors();
    ASSERT_EQ(peer.line().rfind("HELO ", 0), 0u);
  }

  // Offers the fast path with a challenge; returns the monitor's answer.
  proto::MonitorLine offer() {
    peer.send(proto::fastOfferLine(kChallenge));
    return proto::readMonitorLine(peer.line());
  }

  // An evaluation that leaves a trace on disk if the monitor ever obeys it.
  std::string trap() const { return "SETW file_put_contents('" + marker + "', 'obeyed')"; }
  bool obeyed() const { return ::access(marker.c_str(), F_OK) == 0; }

  // The monitor left: no further line, the script ran to its end undebugged.
  void expectLeftUndebugged() {
    EXPECT_TRUE(peer.closes());
    EXPECT_EQ(peer.wait(), 0) << peer.errors();
    EXPECT_EQ(peer.output(), kOutput);
    EXPECT_FALSE(obeyed());
  }

  std::vector<std::string> webConfig(const std::string& fifth) {
    char name[] = "/tmp/vantrel-e2e-secret-XXXXXX";
    const int fd = ::mkstemp(name);
    const std::string line = "10.1.2.3,/,127.0.0.1,Yes" + fifth + "\n";
    EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
    config = name;
    return {"-d", "morvane_config=" + config};
  }
  std::vector<std::string> webEnv() {
    return {"REMOTE_ADDR=10.1.2.3", "PATH_TRANSLATED=" + scriptPath("secret.php")};
  }

  IdePeer peer;
  std::string marker = "/tmp/vantrel-e2e-obeyed-" + std::to_string(::getpid());
  std::string config;
};

TEST_F(SessionSecretE2E, APeerThatProvesTheTokenGetsTheSession) {
  begin();
  const proto::MonitorLine answer = offer();
  ASSERT_EQ(answer.kind, proto::MonitorLine::Kind::Fast);
  EXPECT_EQ(answer.proof, hmacSha256Hex(kToken, kChallenge));
  ASSERT_EQ(answer.challenge.size(), 64u);
  peer.send(proto::authLine(hmacSha256Hex(kToken, answer.challenge)));
  EXPECT_EQ(peer.line().rfind("FILE ", 0), 0u);
  EXPECT_EQ(peer.line(), "REDY");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("STEP");
  EXPECT_EQ(peer.stop()[0], "STMT 3");
  peer.send("SETW $a * 2");
  EXPECT_EQ(peer.until("REDY"), (std::vector<std::string>{"WTCH - \"$a * 2\" 6", "ENDW", "REDY"}));
  peer.send("GO");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), kOutput);
}

// Impostors: what a peer that does not hold the token does after HELO.
struct ImpostorCase {
  const char* name;
  enum class Does {
    ReflectsTheProof,
    GuessesAToken,
    SendsNoProof,
    ProvesLate,
    OffersNoChallenge,
    SpeaksTheOriginalProtocol,
    CommandsAtOnce
  } does;
};

class SessionSecretImpostor : public SessionSecretE2E, public ::testing::WithParamInterface<ImpostorCase> {};

TEST_P(SessionSecretImpostor, IsLeftAndTheScriptRunsUndebugged) {
  using D = ImpostorCase::Does;
  begin();
  switch (GetParam().does) {
    case D::ReflectsTheProof: {
      // Sends back the monitor's own proof, as if it were the answer.
      const proto::MonitorLine answer = offer();
      peer.send(proto::authLine(answer.proof));
      break;
    }
    case D::GuessesAToken:
      peer.send(proto::authLine(hmacSha256Hex(std::string(64, '0'), offer().challenge)));
      break;
    case D::SendsNoProof:
      offer();
      peer.send(proto::authLine(""));
      break;
    case D::ProvesLate: {
      const proto::MonitorLine answer = offer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      peer.trySend(proto::authLine(hmacSha256Hex(kToken, answer.challenge)));
      break;
    }
    case D::OffersNoChallenge: peer.send(proto::fastOfferLine("")); break;
    case D::SpeaksTheOriginalProtocol: break;  // waits for FILE, which never comes
    case D::CommandsAtOnce:
      peer.send(trap());
      peer.send("SETB 0 2 3");
      break;
  }
  peer.trySend(trap());
  expectLeftUndebugged();
}

using D = ImpostorCase::Does;
INSTANTIATE_TEST_SUITE_P(
    Table, SessionSecretImpostor,
    ::testing::Values(ImpostorCase{"ReflectsTheProof", D::ReflectsTheProof},
                      ImpostorCase{"GuessesAToken", D::GuessesAToken},
                      ImpostorCase{"SendsNoProof", D::SendsNoProof},
                      ImpostorCase{"ProvesLate", D::ProvesLate},
                      ImpostorCase{"OffersNoChallenge", D::OffersNoChallenge},
                      ImpostorCase{"SpeaksTheOriginalProtocol", D::SpeaksTheOriginalProtocol},
                      ImpostorCase{"CommandsAtOnce", D::CommandsAtOnce}),
    [](const ::testing::TestParamInfo<ImpostorCase>& param) { return param.param.name; });

TEST_F(SessionSecretE2E, WithoutATokenTheOriginalConversationIsUnchanged) {
  begin({}, {});
  const std::string file = peer.line();
  EXPECT_EQ(file, "FILE " + peer.key + " " + scriptPath("secret.php"));
  EXPECT_EQ(peer.line(), "REDY");
  peer.setb("7");
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("GO");
  EXPECT_EQ(peer.stop()[0], "STMT 7");
  peer.send("GO");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), kOutput);
}

TEST_F(SessionSecretE2E, AWebRequestTakesTheTokenOfItsConfigurationLine) {
  std::vector<std::string> env = webEnv();
  begin(webConfig("," + kToken), env);
  const proto::MonitorLine answer = offer();
  ASSERT_EQ(answer.kind, proto::MonitorLine::Kind::Fast);
  EXPECT_EQ(answer.proof, hmacSha256Hex(kToken, kChallenge));
  peer.send(proto::authLine(hmacSha256Hex(kToken, answer.challenge)));
  EXPECT_EQ(peer.line().rfind("FILE ", 0), 0u);
  EXPECT_EQ(peer.line(), "REDY");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

TEST_F(SessionSecretE2E, TheEnvironmentsTokenGoesBeforeTheConfigurationLines) {
  std::vector<std::string> env = webEnv();
  env.push_back(tokenVariable(kToken));
  begin(webConfig(",another-token"), env);
  EXPECT_EQ(offer().proof, hmacSha256Hex(kToken, kChallenge));
}

TEST_F(SessionSecretE2E, AWebRequestWhoseLineNamesATokenLeavesAPeerThatDoesNotProveIt) {
  std::vector<std::string> env = webEnv();
  begin(webConfig("," + kToken), env);
  peer.send(trap());  // an IDE of the original protocol never offers FAST
  expectLeftUndebugged();
}

}  // namespace
}  // namespace vantrel::e2e
