// The adapter's side of DBGp: where the settings and triggers are read
// (php.ini, the environment, the request's GET, POST, cookie and server
// values), the step debugger's functions of Xdebug that scripts call
// (xdebug_break, xdebug_is_debugger_active, xdebug_connect_to_client,
// xdebug_notify), registered for the request when Xdebug is not loaded,
// and the script's output copied to or redirected into the session.
#pragma once

#include "DbgpFrontEnd.h"
#include "DbgpSettings.h"

namespace vantrel::zend {

// The request's sources of DBGp settings. `variablesRegistered`: the
// request's GET, POST and cookie values can be read.
dbgp::SettingsSources dbgpSources(bool variablesRegistered);
// True when Xdebug is loaded in this process.
bool xdebugLoaded();

// Registers the functions for the request, while the engine activates the
// extensions (none when Xdebug is loaded or a function of that name
// exists); unregistered at the request's end.
void registerFunctions();
void unregisterFunctions();

// From the session's start to its end: the script's output passes the
// DBGp front end, which copies or redirects it as the IDE asked (stdout).
void watchOutput(dbgp::FrontEnd* frontEnd);

// How the functions reach the session: the request's DBGp front end, and
// opening a session later (xdebug_break() or xdebug_connect_to_client()
// in a request that has none, or its first error); true when one was opened.
struct DbgpHooks {
  dbgp::FrontEnd* frontEnd = nullptr;
  bool (*openSession)(bool atBreak) = nullptr;
  // At an error or a thrown exception, with start_upon_error=yes.
  bool (*openUponError)() = nullptr;
};
extern DbgpHooks dbgpHooks;

}  // namespace vantrel::zend
