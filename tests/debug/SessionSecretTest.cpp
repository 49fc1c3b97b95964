// The session secret on the IDE's side: HMAC-SHA256 against the known
// answers of RFC 4231, the constant-time comparison, the tokens accepted,
// and the verdict on a monitor's answer: right, wrong, late and missing
// proofs.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <memory>

#include "../support/Rfc4231Vectors.h"
#include "Protocol.h"
#include "SessionSecret.h"

namespace {

class IdeHmacVectors : public ::testing::TestWithParam<rfc4231::Case> {};

TEST_P(IdeHmacVectors, MatchTheKnownAnswer) {
  const rfc4231::Case& c = GetParam();
  EXPECT_EQ(SessionSecret::Proof(QByteArray::fromStdString(c.key), QByteArray::fromStdString(c.message))
                .toStdString(),
            c.digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc4231, IdeHmacVectors, ::testing::ValuesIn(rfc4231::Cases()),
                         [](const ::testing::TestParamInfo<rfc4231::Case>& param) {
                           return param.param.name;
                         });

TEST(IdeSessionSecret, TokensAreFreshLowerCaseHex) {
  const QByteArray a = SessionSecret::NewToken();
  EXPECT_EQ(a.size(), qsizetype(2 * proto::kSecretBytes));
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a.toStdString();
  EXPECT_NE(a, SessionSecret::NewToken());
}

TEST(IdeSessionSecret, SameProofComparesWhole) {
  EXPECT_TRUE(SessionSecret::SameProof("abc", "abc"));
  EXPECT_FALSE(SessionSecret::SameProof("abc", "abd"));
  EXPECT_FALSE(SessionSecret::SameProof("abc", "ab"));
  EXPECT_FALSE(SessionSecret::SameProof("", "a"));
  EXPECT_TRUE(SessionSecret::SameProof("", ""));
}

TEST(IdeSessionSecret, TokensAreAcceptedWhileTheirOwnersLive) {
  TSessionTokens tokens;
  EXPECT_TRUE(tokens.Accepted(true).isEmpty());
  auto run = std::make_unique<QObject>();
  QObject server;
  const QByteArray first = tokens.Issue(run.get());
  const QByteArray web = tokens.Issue(&server);
  tokens.SetListenToken("listen");
  EXPECT_EQ(tokens.Accepted(false), (QList<QByteArray>{first, web}));
  EXPECT_EQ(tokens.Accepted(true), (QList<QByteArray>{first, web, "listen"}));
  const QByteArray again = tokens.Issue(run.get());  // replaces the run's first token
  EXPECT_NE(again, first);
  EXPECT_EQ(tokens.Accepted(false), (QList<QByteArray>{web, again}));
  run.reset();
  EXPECT_EQ(tokens.Accepted(false), (QList<QByteArray>{web}));
  tokens.Revoke(&server);
  tokens.SetListenToken("");
  EXPECT_TRUE(tokens.Accepted(true).isEmpty());
}

// A monitor's answer to the IDE's offer, and what the IDE makes of it.
struct AnswerCase {
  const char* name;
  enum class Proof { Right, OtherToken, Reflected, Missing, Truncated } proof = Proof::Right;
  QByteArray monitorChallenge = "m0n170r";
  int delayMs = 0;
  TSessionOpening::TVerdict verdict = TSessionOpening::TVerdict::Proved;
};

class OpeningVerdict : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(OpeningVerdict, OnlyTheRightProofInTimeOpens) {
  using P = AnswerCase::Proof;
  const AnswerCase& c = GetParam();
  const QByteArray token = SessionSecret::NewToken();
  TSessionOpening opening;
  EXPECT_FALSE(opening.Offered());
  const QByteArray challenge = opening.Offer({"another run's token", token});
  EXPECT_TRUE(opening.Offered());
  ASSERT_EQ(challenge.size(), qsizetype(2 * proto::kSecretBytes));
  QByteArray proof;
  switch (c.proof) {
    case P::Right: proof = SessionSecret::Proof(token, challenge); break;
    case P::OtherToken: proof = SessionSecret::Proof(SessionSecret::NewToken(), challenge); break;
    case P::Reflected: proof = SessionSecret::Proof(token, c.monitorChallenge); break;
    case P::Missing: break;
    case P::Truncated: proof = SessionSecret::Proof(token, challenge).left(32); break;
  }
  if (c.delayMs) QThread::msleep(c.delayMs);
  QByteArray auth = "stale";
  EXPECT_EQ(opening.Answer(c.monitorChallenge, proof, auth), c.verdict);
  const bool answers = c.verdict == TSessionOpening::TVerdict::Proved && !c.monitorChallenge.isEmpty();
  EXPECT_EQ(auth, answers ? SessionSecret::Proof(token, c.monitorChallenge) : QByteArray());
  // One answer per offer: a second FAST is refused.
  EXPECT_EQ(opening.Answer(c.monitorChallenge, proof, auth), TSessionOpening::TVerdict::Refused);
}

using V = TSessionOpening::TVerdict;
using P = AnswerCase::Proof;
INSTANTIATE_TEST_SUITE_P(
    Table, OpeningVerdict,
    ::testing::Values(AnswerCase{"RightProof", P::Right, "m0n170r", 0, V::Proved},
                      AnswerCase{"RightProofNoChallengeNoAuth", P::Right, "", 0, V::Proved},
                      AnswerCase{"ProofUnderAnotherToken", P::OtherToken, "m0n170r", 0, V::Refused},
                      AnswerCase{"ProofOfItsOwnChallenge", P::Reflected, "m0n170r", 0, V::Refused},
                      AnswerCase{"MissingProof", P::Missing, "m0n170r", 0, V::Refused},
                      AnswerCase{"TruncatedProof", P::Truncated, "m0n170r", 0, V::Refused},
                      AnswerCase{"LateProof", P::Right, "m0n170r", TSessionOpening::kProofWaitMs + 100,
                                 V::Refused}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

TEST(IdeSessionOpening, WithoutTokensTheOfferHasNoChallengeAndAnyAnswerOpens) {
  TSessionOpening opening;
  EXPECT_TRUE(opening.Offer({}).isEmpty());
  QByteArray auth;
  EXPECT_EQ(opening.Answer("m0n170r", "", auth), TSessionOpening::TVerdict::Open);
  EXPECT_TRUE(auth.isEmpty());
}

TEST(IdeSessionOpening, AnAnswerWithoutAnOfferIsRefused) {
  TSessionOpening opening;
  QByteArray auth;
  EXPECT_EQ(opening.Answer("m0n170r", "", auth), TSessionOpening::TVerdict::Refused);
}

}  // namespace
