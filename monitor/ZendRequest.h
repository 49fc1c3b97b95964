// The places where the running SAPI keeps the request's values (see
// Request.h), read through the engine.
#pragma once

#include "Request.h"
#include "Trigger.h"

namespace vantrel::zend {

// `variablesRegistered`: the SAPI has registered the request's variables
// (the modules' request start has come), so $_SERVER can be read; it is
// built then if it is made on first use (auto_globals_jit).
RequestSources requestSources(bool variablesRegistered);

// Where a trigger is looked for: the request's GET, POST and cookie values
// (once the variables are registered) and its environment (the SAPI's,
// then the process's). Text values only.
PlaceLookup triggerPlaces(bool variablesRegistered);

}  // namespace vantrel::zend
