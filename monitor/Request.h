// Where one request's values are found. Each server programming interface
// (SAPI) of PHP keeps them in its own place:
// - the command line ("cli"): the process environment; its $_SERVER is a
//   copy of it;
// - FastCGI under php-fpm ("fpm-fcgi", also "cgi-fcgi"): the request's
//   FastCGI parameters, which the SAPI's environment answers from;
// - the built-in web server ("cli-server"): only $_SERVER, which it fills
//   from the connection and the request line; it has no environment of its
//   own.
// Every SAPI names the script it runs in its request information (the
// command line's script, php-fpm's SCRIPT_FILENAME after its path fixing,
// the built-in server's file under the document root), so that is the
// value the configuration's path prefix is compared with, under the name
// PATH_TRANSLATED.
#pragma once

#include <optional>
#include <string>

#include "Config.h"

namespace vantrel {

// The places of one request, filled by the Zend adapter. An empty lookup
// stands for a place that cannot be read (yet).
struct RequestSources {
  std::string sapi;                   // the SAPI's name: "cli", "cli-server", "fpm-fcgi", ...
  std::optional<std::string> script;  // the script of the request information
  EnvLookup serverEnvironment;        // the SAPI's environment of the request
  EnvLookup serverVariables;          // $_SERVER as the SAPI fills it
  EnvLookup processEnvironment;       // the process environment
};

// The request's values by name, as readConfig and the greeting ask for
// them. PATH_TRANSLATED is the script of the request information; without
// one, the SAPI's SCRIPT_FILENAME (the built-in server's router script),
// then its PATH_TRANSLATED; a server's request without any of them (a file
// that is not there) has the empty path, which no prefix matches. Any
// other name is looked up in the SAPI's environment, then $_SERVER (not on
// the command line, where it would only repeat the environment), then the
// process environment.
EnvLookup requestValues(RequestSources sources);

}  // namespace vantrel
