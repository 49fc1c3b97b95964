// The session secret on the monitor's side. The IDE gives every run it
// starts a token; each side proves that it holds the token by answering the
// other's random challenge with HMAC-SHA256(key = the token's text, message
// = the challenge's text), so the token itself never travels. OpenSSL's
// libcrypto does the hashing, the random bytes and the constant-time
// comparison.
//
// The opening, for a monitor that holds a token, right after its HELO (see
// Monitor::handshake): awaitFastOffer() waits at most kOpeningWaitMs for
// the IDE's FAST, the monitor answers it with the proof of the IDE's
// challenge and a challenge of its own, and awaitAuthProof() waits at most
// as long for AUTH. Lines other than FAST and AUTH that come meanwhile are
// dropped unobeyed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Lines.h"

namespace vantrel {

class IdeConnection;

// Lower-case hexadecimal of HMAC-SHA256(key, message).
std::string hmacSha256Hex(std::string_view key, std::string_view message);
// kSecretBytes random bytes as lower-case hexadecimal; empty when the
// system has no randomness to give.
std::string randomChallenge();
// True when `proof` is the proof of `challenge` under `token`, compared in
// constant time.
bool provesToken(std::string_view token, std::string_view challenge, std::string_view proof);

// The token of the environment variable, taken out of the process's
// environment so that the script and its children never see it; nullopt
// when it is unset or empty. Called once, before any script runs. The C
// library's copy is wiped and removed, and so is the entry in the block
// the process started with, which /proc/self/environ shows whatever the
// C library does (`scrubbed` says whether that went; it fails only where
// /proc is missing or closed to the process).
std::optional<std::string> takeEnvironmentToken(bool* scrubbed = nullptr);

// The initial environment block's first and last address from the text of
// /proc/self/stat (its 50th and 51st fields); nullopt when they are not
// there (a kernel before 3.5, or no access).
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> environmentBlock(std::string_view statText);

// How long each step of the opening waits, in milliseconds.
inline constexpr int kOpeningWaitMs = 1000;

// The IDE's FAST offer; nullopt when none came within waitMs (or the
// connection closed).
std::optional<proto::FastOffer> awaitFastOffer(IdeConnection& connection, int waitMs);
// AUTH's proof; nullopt when none came within waitMs.
std::optional<std::string> awaitAuthProof(IdeConnection& connection, int waitMs);

}  // namespace vantrel
