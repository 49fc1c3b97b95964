#include "Config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vantrel {

std::chrono::milliseconds evaluationLimit(const std::optional<std::string>& seconds,
                                          std::chrono::milliseconds fallback) {
  if (!seconds) return fallback;
  const std::string& text = *seconds;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 86400) {
    return fallback;
  }
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000)));
}

std::vector<std::string> configFields(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) comma = line.size();
    if (comma > pos) fields.emplace_back(line.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return fields;
}

bool isWebRequest(const EnvLookup& env) { return env("REMOTE_ADDR") && env("PATH_TRANSLATED"); }

bool readConfig(const EnvLookup& env, const IniLookup& ini, std::string& host, std::string& token) {
  token.clear();
  std::optional<std::string> remoteAddr = env("REMOTE_ADDR");
  std::optional<std::string> pathTranslated = env("PATH_TRANSLATED");
  if (!remoteAddr || !pathTranslated) {
    host = kLocalHost;
    return true;
  }
  std::optional<std::string> path = ini();
  if (!path || path->empty()) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path->c_str(), "r"), &std::fclose);
  if (!file) return false;
  char buf[kConfigLineLimit + 1];
  while (std::fgets(buf, sizeof buf, file.get())) {
    std::vector<std::string> f = configFields(buf);
    if (f.size() < 4) continue;
    if (f[0] != *remoteAddr) continue;
    if (pathTranslated->compare(0, f[1].size(), f[1]) != 0) continue;
    if (f[3] == "Yes") {
      host = f[2].substr(0, kHostLimit);
      if (f.size() > 4) token = f[4];
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
