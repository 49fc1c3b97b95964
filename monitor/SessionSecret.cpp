#include "SessionSecret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdlib>

#include "Connection.h"
#include "Lines.h"
#include "Protocol.h"

namespace vantrel {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // HMAC reads a null key as the empty one only with a zero length.
  static const unsigned char empty = 0;
  const void* k = key.empty() ? static_cast<const void*>(&empty) : key.data();
  const unsigned char* m = message.empty() ? &empty : reinterpret_cast<const unsigned char*>(message.data());
  if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), m, message.size(), digest, &size)) return {};
  return hex(digest, size);
}

std::string randomChallenge() {
  unsigned char bytes[proto::kSecretBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  return hex(bytes, sizeof bytes);
}

bool provesToken(std::string_view token, std::string_view challenge, std::string_view proof) {
  if (challenge.empty()) return false;
  const std::string expected = hmacSha256Hex(token, challenge);
  // The length is no secret: every right proof has the digest's length.
  if (expected.empty() || proof.size() != expected.size()) return false;
  return CRYPTO_memcmp(expected.data(), proof.data(), expected.size()) == 0;
}

std::optional<std::string> takeEnvironmentToken() {
  const char* value = std::getenv(proto::kSessionTokenVariable);
  if (!value) return std::nullopt;
  std::string token(value);
  ::unsetenv(proto::kSessionTokenVariable);
  if (token.empty()) return std::nullopt;
  return token;
}

namespace {

// Reads lines until `take` accepts one, for at most waitMs.
template <typename Take>
bool awaitLine(IdeConnection& connection, int waitMs, Take take) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  std::string line;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return false;
    if (connection.readCommandWithin(line, static_cast<int>(left.count())) != ReadResult::Line) return false;
    if (take(proto::readCommand(line))) return true;
  }
}

}  // namespace

std::optional<proto::FastOffer> awaitFastOffer(IdeConnection& connection, int waitMs) {
  proto::FastOffer offer;
  const bool came = awaitLine(connection, waitMs, [&](const proto::Command& c) {
    if (c.kind == proto::Command::Kind::Fast) offer = proto::readFastOffer(c.argument);
    return offer.valid;
  });
  if (!came) return std::nullopt;
  return offer;
}

std::optional<std::string> awaitAuthProof(IdeConnection& connection, int waitMs) {
  std::string proof;
  const bool came = awaitLine(connection, waitMs, [&](const proto::Command& c) {
    if (c.kind != proto::Command::Kind::Auth) return false;
    proof = proto::readAuthProof(c.argument);
    return true;
  });
  if (!came) return std::nullopt;
  return proof;
}

}  // namespace vantrel
