#include "SessionSecret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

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

std::optional<std::pair<std::uintptr_t, std::uintptr_t>> environmentBlock(std::string_view statText) {
  // The command's name, field 2, is in brackets and may hold anything,
  // brackets and blanks included: the fields after it follow its last ")".
  const std::size_t close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = statText.substr(close + 1);
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  for (int field = 3; field <= 51; ++field) {
    const std::size_t from = rest.find_first_not_of(' ');
    if (from == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(from);
    const std::size_t to = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view text = rest.substr(0, to);
    rest.remove_prefix(to);
    if (field < 50) continue;
    std::uintptr_t& out = field == 50 ? start : end;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  }
  if (start == 0 || end <= start) return std::nullopt;
  return std::make_pair(start, end);
}

namespace {

std::optional<std::string> readWhole(const char* path, std::size_t limit) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < limit && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Wipes every entry "name=..." of the block the process started with. The
// block is read through /proc/self/environ and written through
// /proc/self/mem, so an address that is not what the kernel says it is can
// only fail, never fault.
bool scrubInitialEnvironment(std::string_view name) {
  const std::optional<std::string> stat = readWhole("/proc/self/stat", 4096);
  const auto block = stat ? environmentBlock(*stat) : std::nullopt;
  if (!block) return false;
  const std::optional<std::string> environ = readWhole("/proc/self/environ", block->second - block->first);
  if (!environ) return false;
  const int mem = ::open("/proc/self/mem", O_RDWR | O_CLOEXEC);
  if (mem < 0) return false;
  bool wiped = true;
  for (std::size_t at = 0; at < environ->size();) {
    const std::size_t nul = std::min(environ->find('\0', at), environ->size());
    const std::string_view entry(environ->data() + at, nul - at);
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      const std::string zeros(entry.size(), '\0');
      const auto address = static_cast<off_t>(block->first + at);
      if (::pwrite(mem, zeros.data(), zeros.size(), address) != static_cast<ssize_t>(zeros.size()))
        wiped = false;
    }
    at = nul + 1;
  }
  ::close(mem);
  return wiped;
}

}  // namespace

std::optional<std::string> takeEnvironmentToken(bool* scrubbed) {
  char* value = std::getenv(proto::kSessionTokenVariable);
  std::string token(value ? value : "");
  // The C library's copy (PHP's command line moves the environment away
  // from the initial block to make room for a process title).
  if (value) std::memset(value, 0, token.size());
  ::unsetenv(proto::kSessionTokenVariable);
  const bool wiped = scrubInitialEnvironment(proto::kSessionTokenVariable);
  if (scrubbed) *scrubbed = wiped;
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
