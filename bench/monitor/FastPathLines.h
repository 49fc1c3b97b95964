// The fast-path lines the benchmark's peer sends and reads: protocol/'s
// constants and builders when it has them, else the same wire text built
// here (the IDE's offer without a session token, BRKF by path).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lines.h"
#include "Protocol.h"

namespace bench {

#if defined(BENCH_PROTOCOL_HAS_CONDITIONS)
// The condition of the breakpoint on `line` of the file sent last, no hit count.
inline std::string conditionLine(std::int32_t line, const std::string& condition) {
  return proto::conditionLine(line, {}, condition);
}
#endif

#if defined(BENCH_PROTOCOL_HAS_FAST_PATH)
inline constexpr std::string_view kFast = proto::kFast;
inline std::string fastOfferLine() { return proto::fastOfferLine({}); }
inline std::string brkfLine(const std::vector<std::int32_t>& lines, const std::string& path) {
  return proto::brkfLine(lines, path);
}
#else
inline constexpr std::string_view kFast = "FAST";
// "FAST 1 -": version 1, no challenge.
inline std::string fastOfferLine() { return std::string(kFast) + " 1 -"; }
// "BRKF 12,34 path", "-" for no lines.
inline std::string brkfLine(const std::vector<std::int32_t>& lines, const std::string& path) {
  std::string list;
  for (std::int32_t line : lines) {
    if (!list.empty()) list += ',';
    list += std::to_string(line);
  }
  return "BRKF " + (list.empty() ? std::string("-") : list) + ' ' + path;
}
#endif

}  // namespace bench
