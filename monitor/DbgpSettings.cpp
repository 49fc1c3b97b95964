#include "DbgpSettings.h"

#include <algorithm>
#include <charconv>

namespace vantrel::dbgp {

namespace {

constexpr std::string_view kXdebugPrefix = "xdebug.";
constexpr std::string_view kOwnPrefix = "vantrel.";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> commaList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view item = trim(text.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return out;
}

bool truthy(std::string_view v) {
  v = trim(v);
  return v == "1" || v == "on" || v == "On" || v == "yes" || v == "true";
}

std::optional<int> number(std::string_view v) {
  v = trim(v);
  int out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

// One setting by its short name ("mode"): the monitor's own name first.
std::optional<std::string> setting(const SettingsSources& s, std::string_view name) {
  if (!s.ini) return std::nullopt;
  if (auto v = s.ini(std::string(kOwnPrefix) + std::string(name))) return v;
  return s.ini(std::string(kXdebugPrefix) + std::string(name));
}

void apply(Settings& out, std::string_view name, std::string_view value) {
  if (name == "mode") {
    const std::vector<std::string> modes = commaList(value);
    out.debugMode = std::find(modes.begin(), modes.end(), "debug") != modes.end();
  } else if (name == "start_with_request") {
    // PHP's ini reader turns a bare yes, on or true into "1", and no, off,
    // false or none into "".
    const std::string_view v = trim(value);
    if (v == "yes" || v == "1") {
      out.start = StartWith::Request;
    } else if (v == "no" || v == "0" || v.empty()) {
      out.start = StartWith::Never;
    } else if (v == "trigger" || v == "default") {
      out.start = StartWith::Trigger;
    } else {
      out.ignored.push_back("start_with_request=" + std::string(value));
    }
  } else if (name == "client_host") {
    if (!trim(value).empty()) out.clientHost = std::string(trim(value));
  } else if (name == "client_port") {
    const std::optional<int> port = number(value);
    if (port && *port > 0 && *port < 65536) {
      out.clientPort = static_cast<unsigned short>(*port);
    } else {
      out.ignored.push_back("client_port=" + std::string(value));
    }
  } else if (name == "idekey") {
    out.idekey = std::string(trim(value));
  } else if (name == "trigger_value") {
    out.triggerValues = commaList(value);
  } else if (name == "discover_client_host") {
    out.discoverClientHost = truthy(value);
  } else if (name == "client_discovery_header") {
    out.discoveryHeaders = commaList(value);
  } else if (name == "start_upon_error") {
    const std::string_view v = trim(value);
    if (v == "yes" || v == "1") {
      out.startUponError = true;
    } else if (v == "no" || v == "0" || v == "default" || v.empty()) {
      out.startUponError = false;
    } else {
      out.ignored.push_back("start_upon_error=" + std::string(value));
    }
  } else if (name == "connect_timeout_ms") {
    const std::optional<int> ms = number(value);
    if (ms && *ms >= 0) {
      out.connectTimeoutMs = *ms;
    } else {
      out.ignored.push_back("connect_timeout_ms=" + std::string(value));
    }
  }
}

constexpr std::string_view kNames[] = {"mode",
                                       "start_with_request",
                                       "client_host",
                                       "client_port",
                                       "idekey",
                                       "trigger_value",
                                       "discover_client_host",
                                       "client_discovery_header",
                                       "connect_timeout_ms",
                                       "start_upon_error"};

// A trigger's value, where the request has one: the environment, then the
// request's ENV, GET, POST and cookie values.
std::optional<std::string> findTrigger(const SettingsSources& s, std::string_view name) {
  if (s.environment) {
    if (auto v = s.environment(name)) return v;
  }
  if (!s.request) return std::nullopt;
  for (std::string_view table : {"ENV", "GET", "POST", "COOKIE"}) {
    if (auto v = s.request(table, name)) return v;
  }
  return std::nullopt;
}

// The trigger's value when a trigger is present and matches.
std::optional<std::string> matchedTrigger(const Settings& settings, const SettingsSources& s,
                                          std::string& why) {
  std::optional<std::string> value = findTrigger(s, "XDEBUG_TRIGGER");
  std::string_view name = "XDEBUG_TRIGGER";
  if (!value) {
    value = findTrigger(s, "XDEBUG_SESSION");
    name = "XDEBUG_SESSION";
  }
  if (!value) {
    why = "no trigger (XDEBUG_TRIGGER, XDEBUG_SESSION)";
    return std::nullopt;
  }
  const std::string trimmed(trim(*value));
  if (settings.triggerValues.empty()) {
    why = "the trigger " + std::string(name);
    return trimmed;
  }
  for (const std::string& v : settings.triggerValues) {
    if (v == trimmed) {
      why = "the trigger " + std::string(name) + " matched trigger_value";
      return trimmed;
    }
  }
  why = "the trigger " + std::string(name) + " \"" + trimmed + "\" matched no trigger_value";
  return std::nullopt;
}

std::vector<Address> targets(const Settings& settings, const SettingsSources& s) {
  std::vector<Address> out;
  if (settings.discoverClientHost && s.request) {
    std::vector<std::string> headers = settings.discoveryHeaders;
    if (headers.empty()) headers = {"HTTP_X_FORWARDED_FOR", "REMOTE_ADDR"};
    for (const std::string& h : headers) {
      std::optional<std::string> v = s.request("SERVER", h);
      if (!v) continue;
      const std::string_view first = trim(std::string_view(*v).substr(0, v->find(',')));
      if (first.empty()) continue;
      out.push_back(addressOf(first, settings.clientPort));
      break;
    }
  }
  out.push_back(addressOf(settings.clientHost, settings.clientPort));
  return out;
}

}  // namespace

Address addressOf(std::string_view host, unsigned short port) {
  Address a;
  constexpr std::string_view kUnix = "unix://";
  if (host.substr(0, kUnix.size()) == kUnix) {
    a.unixPath = std::string(host.substr(kUnix.size()));
  } else {
    a.host = std::string(host);
    a.port = port;
  }
  return a;
}

Settings readSettings(const SettingsSources& sources) {
  Settings out;
  for (std::string_view name : kNames) {
    if (auto v = setting(sources, name)) apply(out, name, *v);
  }
  if (sources.environment) {
    if (auto mode = sources.environment("XDEBUG_MODE")) apply(out, "mode", *mode);
    // XDEBUG_CONFIG: "name=value name=value", the names without "xdebug.".
    if (auto config = sources.environment("XDEBUG_CONFIG")) {
      std::string_view rest = *config;
      while (!rest.empty()) {
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view item = rest.substr(0, space);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && eq > 0) {
          std::string_view key = item.substr(0, eq);
          if (key.substr(0, kXdebugPrefix.size()) == kXdebugPrefix) key.remove_prefix(kXdebugPrefix.size());
          if (key == "remote_host") key = "client_host";
          if (key == "remote_port") key = "client_port";
          apply(out, key, item.substr(eq + 1));
        }
        rest.remove_prefix(std::min(space + 1, rest.size()));
      }
    }
    if (out.idekey.empty()) {
      if (auto key = sources.environment("DBGP_IDEKEY")) out.idekey = *key;
    }
  }
  return out;
}

Decision decideAtStart(const Settings& settings, const SettingsSources& s) {
  Decision d;
  d.idekey = settings.idekey;
  if (s.request && (s.request("GET", "XDEBUG_SESSION_STOP") || s.request("POST", "XDEBUG_SESSION_STOP"))) {
    d.clearCookie = true;
  }
  if (!settings.debugMode) {
    d.why = "the mode is not debug";
    return d;
  }
  d.targets = targets(settings, s);
  if (settings.start == StartWith::Request) {
    d.connect = true;
    d.why = "start_with_request=yes";
    return d;
  }
  if (settings.start == StartWith::Never) {
    d.why = "start_with_request=no";
    return d;
  }
  // The legacy start: XDEBUG_SESSION_START (which sets the session
  // cookie), or XDEBUG_CONFIG naming an idekey; off with a trigger_value.
  if (settings.triggerValues.empty()) {
    std::optional<std::string> start;
    if (s.request) {
      for (std::string_view table : {"ENV", "GET", "POST"}) {
        if ((start = s.request(table, "XDEBUG_SESSION_START"))) break;
      }
    }
    if (!start && s.environment) start = s.environment("XDEBUG_SESSION_START");
    if (start) {
      d.connect = true;
      d.idekey = *start;
      d.cookie = *start;
      d.clearCookie = false;
      d.why = "XDEBUG_SESSION_START";
      return d;
    }
    if (s.environment && s.environment("XDEBUG_CONFIG") && !settings.idekey.empty()) {
      d.connect = true;
      d.cookie = settings.idekey;
      d.why = "XDEBUG_CONFIG with an idekey";
      return d;
    }
  }
  std::string why;
  if (std::optional<std::string> value = matchedTrigger(settings, s, why)) {
    d.connect = true;
    d.idekey = *value;
  } else {
    d.onBreak = true;
  }
  d.why = why;
  return d;
}

Decision decideAtBreak(const Settings& settings, const SettingsSources& s) {
  Decision d;
  d.idekey = settings.idekey;
  if (!settings.debugMode || settings.start == StartWith::Never) {
    d.why = settings.debugMode ? "start_with_request=no" : "the mode is not debug";
    return d;
  }
  d.targets = targets(settings, s);
  d.connect = true;
  d.why = "xdebug_break()";
  std::string why;
  if (std::optional<std::string> value = matchedTrigger(settings, s, why)) d.idekey = *value;
  return d;
}

}  // namespace vantrel::dbgp
