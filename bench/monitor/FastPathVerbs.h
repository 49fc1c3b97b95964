// The fast-path verbs the benchmark's peer speaks: protocol/'s constants
// when it names them, else the agreed wire text (four capital letters).
#pragma once

#include <string_view>

#include "Protocol.h"

namespace bench {

#if defined(BENCH_PROTOCOL_NAMES_FAST_PATH)
inline constexpr std::string_view kFast = proto::kFast;
inline constexpr std::string_view kBrkf = proto::kBrkf;
#else
inline constexpr std::string_view kFast = "FAST";
inline constexpr std::string_view kBrkf = "BRKF";
#endif
// The version of the fast path the peer opts in to, and the empty
// challenge of a peer that holds no session token.
inline constexpr std::string_view kFastVersion = "1";
inline constexpr std::string_view kNoChallenge = "-";
// BRKF's line field for a file without breakpoints.
inline constexpr std::string_view kNoLines = "-";

}  // namespace bench
