// Whether a request speaks DBGp, and to whom: the settings a user's
// php.ini, a Docker image or a front end's launch configuration give under
// Xdebug's names (xdebug.mode, xdebug.start_with_request, xdebug.client_host,
// ...), the same under the monitor's own names (vantrel.mode, ...; they win
// over Xdebug's), the XDEBUG_MODE and XDEBUG_CONFIG environment variables,
// and the triggers (XDEBUG_TRIGGER, then XDEBUG_SESSION, in the environment
// or the request's GET, POST and cookie values; XDEBUG_SESSION_START).
//
// Rules, as Xdebug has them:
// - DBGp only when the mode names "debug" (a comma-separated list).
// - start_with_request: "yes" connects at the start of every request; "no"
//   never does; "trigger" (and "default", which is "trigger" for debugging)
//   when a trigger is present or XDEBUG_SESSION_START (or XDEBUG_CONFIG
//   with an idekey) asks for a session, and otherwise at xdebug_break().
// - trigger_value: when set (a comma-separated list), the trigger's value,
//   trimmed, must be one of them; the legacy start (XDEBUG_SESSION_START,
//   XDEBUG_CONFIG) is then off.
// - The idekey: the trigger's value when one matched, else
//   XDEBUG_SESSION_START's value, else the idekey setting, else DBGP_IDEKEY.
// - discover_client_host: the host is taken from the request's
//   client_discovery_header names (HTTP_X_FORWARDED_FOR, then REMOTE_ADDR
//   by default; the first address of a comma-separated list), falling back
//   to client_host when nothing is found or the connect fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DbgpConnection.h"

namespace vantrel::dbgp {

inline constexpr unsigned short kDefaultPort = 9003;
inline constexpr int kDefaultConnectTimeoutMs = 200;

// Where a request's values are read.
struct SettingsSources {
  // A php.ini (or -d) setting by its full name; nothing when unset.
  std::function<std::optional<std::string>(std::string_view name)> ini;
  // The process environment.
  std::function<std::optional<std::string>(std::string_view name)> environment;
  // The request's values: table "GET", "POST", "COOKIE", "ENV" or "SERVER".
  std::function<std::optional<std::string>(std::string_view table, std::string_view name)> request;
};

enum class StartWith { Request, Trigger, Never };

struct Settings {
  bool debugMode = false;
  StartWith start = StartWith::Trigger;
  std::string clientHost = "localhost";
  unsigned short clientPort = kDefaultPort;
  std::string idekey;
  std::vector<std::string> triggerValues;  // empty: any value triggers
  bool discoverClientHost = false;
  std::vector<std::string> discoveryHeaders;
  int connectTimeoutMs = kDefaultConnectTimeoutMs;
  // start_upon_error=yes: a request without a session opens one at its
  // first error or thrown exception.
  bool startUponError = false;
  // Settings whose value could not be used, for the log ("xdebug.client_port=x").
  std::vector<std::string> ignored;
};

// The settings in force: the ini names, overridden by XDEBUG_MODE (the
// mode) and XDEBUG_CONFIG ("idekey=x client_host=y ...").
Settings readSettings(const SettingsSources& sources);

// What a request does about DBGp.
struct Decision {
  bool connect = false;          // a session now
  bool onBreak = false;          // no session now; xdebug_break() may start one
  std::vector<Address> targets;  // in the order to try
  std::string idekey;
  std::string cookie;        // XDEBUG_SESSION_START's value: the session cookie to set
  bool clearCookie = false;  // XDEBUG_SESSION_STOP
  std::string why;           // for the log
};

// At the start of a request.
Decision decideAtStart(const Settings& settings, const SettingsSources& sources);
// At xdebug_break() in a request that has no session.
Decision decideAtBreak(const Settings& settings, const SettingsSources& sources);

// The address that a client_host value names ("unix:///path", a name, an
// IPv4 or IPv6 address) with `port`.
Address addressOf(std::string_view host, unsigned short port);

}  // namespace vantrel::dbgp
